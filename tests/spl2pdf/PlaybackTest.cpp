// The record loop and its dispatch: what it logs, what it skips, and when a
// page must stop.
#include <gtest/gtest.h>

#include "PlaybackSupport.h"
#include "spl2pdf/EmfRecords.h"

using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::PlaybackPrinter;
using emffixture::Words;

namespace {

TEST(Spl2PdfPlayback, RecordNames) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "error"},
      {1, "EMR_HEADER"},
      {69, "error"},
      {70, "EMR_GDICOMMENT"},
      {84, "EMR_EXTTEXTOUTW"},
      {107, "EMR_STARTDOC"},
      {117, "EMR_TRANSPARENTDIB"},
      {119, "EMR_SETLINKEDUFIS"},
      {122, "EMR_CREATECOLORSPACEW"},
  };
  for (const auto& [type, name] : cases) EXPECT_STREQ(spl2pdf::EmrTypeName(type), name) << type;
}

TEST(Spl2PdfPlayback, UnsupportedRecordsAreLoggedPaddingIsSkipped) {
  PlaybackPrinter p;
  Bytes zero(4, '\0');
  const Bytes page = EmfPage::Letter600()
                         .Add(zero)                   // 4 bytes of padding
                         .Add(Words(130, {7}))        // beyond the named types
                         .Add(Words(70, {0}))         // EMR_GDICOMMENT
                         .Add(Words(119, {3}))        // EMR_SETLINKEDUFIS
                         .Add(Words(24, {0x0000FF}))  // EMR_SETTEXTCOLOR, handled
                         .Finish();                   // EMR_EOF: silent
  p.PlayPage(page);
  EXPECT_EQ(p.Log(),
            "EMF unsupported(0001): error (s=4)\n"
            "EMF unsupported(0002): 130 (s=12)\n"
            "EMF unsupported(0003): EMR_GDICOMMENT (s=12)\n"
            "LinkedUFIs:uNumLinkedUFI=3\n");
  EXPECT_EQ(p.printer.unsupportedCounts()[0], 1);
  EXPECT_EQ(p.printer.unsupportedCounts()[70], 1);
  EXPECT_EQ(p.printer.current()->textColor, 0x0000FFu);  // the record after the padding was found
}

TEST(Spl2PdfPlayback, BadRecordSizeStopsThePage) {
  struct Case {
    const char* name;
    std::uint32_t size;
  };
  const Case cases[] = {{"shorter than its header", 4}, {"past the page end", 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    Bytes bad;
    emffixture::PutU32(bad, 54);  // EMR_LINETO
    emffixture::PutU32(bad, c.size);
    emffixture::PutU32(bad, 100);
    emffixture::PutU32(bad, 100);
    p.PlayPage(EmfPage::Letter600().Add(bad).Rectangle(0, 0, 10, 10).Finish());
    EXPECT_EQ(p.content(), "");
    EXPECT_NE(p.Log().find("bad size"), std::string::npos) << p.Log();
  }
}

TEST(Spl2PdfPlayback, PathPaintersWaitForTheBracketToClose) {
  PlaybackPrinter p;
  p.Play(59, {});                                                  // EMR_BEGINPATH
  p.Play(emffixture::PolyRecord(3, {{0, 0}, {10, 0}, {10, 10}}));  // EMR_POLYGON into the path
  p.Play(62, {0, 0, 0, 0});                                        // EMR_FILLPATH inside: ignored
  EXPECT_EQ(p.content(), "");
  EXPECT_EQ(p.printer.current()->path.count(), 4);
  p.Play(60, {});  // EMR_ENDPATH
  EXPECT_FALSE(p.printer.pathBracket());
  p.Play(62, {0, 0, 0, 0});
  EXPECT_NE(p.content().find("f*\n"), std::string::npos) << p.content();
  EXPECT_EQ(p.printer.current()->path.count(), 0);
}

}  // namespace

namespace {

// Records of every type with arbitrary data words play without harm: no
// read outside a record, no unbounded growth, and the page still saves.
TEST(Spl2PdfPlayback, ArbitraryRecordsAreHarmless) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  PlaybackPrinter p;
  EmfPage page = EmfPage::Letter600();
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t type = 1 + next() % 122;
    if (type == 14) continue;  // EMR_EOF would end nothing, but keeps the page short
    Bytes data;
    const std::uint32_t words = next() % 12;
    for (std::uint32_t w = 0; w < words; ++w) {
      // Small values, large counts and negative numbers in turn.
      const std::uint32_t pick = next() % 4;
      emffixture::PutU32(data, pick == 0   ? next() % 16
                               : pick == 1 ? 0x7FFFFFFF
                               : pick == 2 ? 0x80000000u | next()
                                           : next());
    }
    page.Add(emffixture::Record(type, data));
  }
  p.PlayPage(page.Finish());
  EXPECT_TRUE(p.printer.EndPage());
  testsupport::TempFolder out{"spl2pdf-arbitrary"};
  EXPECT_TRUE(p.printer.SaveDocument((out / "out.pdf").c_str(), nullptr, nullptr));
}

}  // namespace
