// Hyperlinks restored from the links file: the file's records, the maps the
// printer keeps, and the link annotations of the saved PDF as qpdf reads
// them.
#include <gtest/gtest.h>

#include <cstring>

#include "EmfFixtureSupport.h"
#include "PlaybackSupport.h"
#include "spl2pdf/LinksFile.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/QpdfJson.h"
#include "tests/support/TestFiles.h"

using spl2pdf::DOC_HYPERLINK_INFO;
using spl2pdf::LinkBox;

namespace {

// Builds the record of an external link. It starts zeroed and strncpy copies at most size - 1
// bytes, so the last byte of each string stays 0 and an overlong argument is cut instead of left
// unterminated. Colours have red in the low byte.
DOC_HYPERLINK_INFO Link(const char* text, const char* address, std::uint32_t original, std::uint32_t marker) {
  DOC_HYPERLINK_INFO l{};
  std::strncpy(l.text, text, sizeof l.text - 1);
  std::strncpy(l.address, address, sizeof l.address - 1);
  l.originalColor = original;
  l.markerColor = marker;
  l.pending = 1;
  return l;
}

// Extends Link with an empty address and the fixed original colour 0xFF0000, which a later check
// relies on. Such a record carries two marker colours: marker identifies the link's own text,
// targetMarker the text of the bookmark it leads to.
DOC_HYPERLINK_INFO Internal(const char* bookmark, std::uint32_t marker, std::uint32_t targetOriginal,
                            std::uint32_t targetMarker) {
  DOC_HYPERLINK_INFO l = Link("see there", "", 0xFF0000, marker);
  std::strncpy(l.subAddress, bookmark, sizeof l.subAddress - 1);
  l.internal = 1;
  l.targetOriginalColor = targetOriginal;
  l.targetMarkerColor = targetMarker;
  return l;
}

// A box in points as 16.16 values.
LinkBox Box(double left, double bottom, double right, double top) {
  // The casts cut toward zero but keep the fraction of a point: 72.9 becomes 4777574, not 72 *
  // 65536. Rounding to whole points is left to the printer.
  return {static_cast<std::int32_t>(left * 65536), static_cast<std::int32_t>(bottom * 65536),
          static_cast<std::int32_t>(right * 65536), static_cast<std::int32_t>(top * 65536)};
}

// Checks the raw bytes at fixed offsets before reading them back. A round trip alone would still
// pass if writer and reader changed together, while the offsets also catch a field that moved or
// changed its size.
TEST(Spl2PdfLinksFile, RecordsAsTheFileLaysThemOut) {
  testsupport::TempFolder dir{"spl2pdf-links"};
  const std::string path = (dir / "links.tmp").string();
  std::vector<DOC_HYPERLINK_INFO> links = {Link("Example", "https://example.org/", 0xFF0000, 0x123456),
                                           Internal("Chapter2", 0x234567, 0x000000, 0x345678)};
  ASSERT_TRUE(spl2pdf::WriteLinksFile(path, links));
  const std::string bytes = testsupport::ReadFile(path);
  // A 4-byte count and two records of 3024 bytes, 6052 bytes in all.
  ASSERT_EQ(bytes.size(), 4 + 2 * 3024u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(4 + 1000, 20), std::string("https://example.org/"));
  // Numbers are little-endian, so 0x123456 is stored as 56 34 12 00.
  EXPECT_EQ(bytes.substr(4 + 3004, 4), std::string("\x56\x34\x12\x00", 4));         // markerColor
  // The second record starts at 4 + 3024, and this colour fills its last four bytes.
  EXPECT_EQ(bytes.substr(4 + 3024 + 3020, 4), std::string("\x78\x56\x34\x00", 4));  // targetMarkerColor
  EXPECT_EQ(bytes.substr(4 + 3024 + 2000, 9), std::string("Chapter2\0", 9));        // subAddress

  const auto read = spl2pdf::ReadLinksFile(path);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_STREQ(read[0].text, "Example");
  EXPECT_EQ(read[1].internal, 1u);
  EXPECT_EQ(read[1].targetMarkerColor, 0x345678u);

  struct Case {
    const char* name;
    std::string content;
    size_t records;
  };
  // Keeps the first record alone, so the count has to drop from 2 to 1. The fill covers bytes 0 to
  // 2999 of the record, where the three strings lie, and leaves no zero byte in any of them.
  std::string unterminated = bytes.substr(0, 4 + 3024);
  unterminated[0] = 1;
  std::fill(unterminated.begin() + 4, unterminated.begin() + 4 + 3000, 'x');
  // The count is an upper limit on what is read: 9 with two whole records behind it gives 2, and 0
  // gives none although two follow. One record needs 4 + 3024 = 3028 bytes, so a file of 3000
  // yields nothing.
  const Case cases[] = {
      {"a count beyond the records there are", std::string("\x09\x00\x00\x00", 4) + bytes.substr(4), 2},
      {"a count of 0", std::string(4, '\0') + bytes.substr(4), 0},
      {"no whole record", bytes.substr(0, 3000), 0},
      {"empty", "", 0},
      {"strings without their terminator", unterminated, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(path, c.content);
    const auto got = spl2pdf::ReadLinksFile(path);
    EXPECT_EQ(got.size(), c.records);
    for (const auto& l : got) {
      // Holds only when the reader itself puts a terminator inside the field; otherwise strlen
      // would run on into the next string.
      EXPECT_LT(std::strlen(l.text), sizeof l.text);
      EXPECT_LT(std::strlen(l.address), sizeof l.address);
      EXPECT_LT(std::strlen(l.subAddress), sizeof l.subAddress);
    }
  }
  // A missing file reads like an empty one, as no records and not as an error.
  EXPECT_TRUE(spl2pdf::ReadLinksFile((dir / "missing").string()).empty());
}

// Gives each test a fresh printer with an open document. Tests first load records, then report
// text as drawn between BeginPage and EndPage, and save last to inspect the result.
class Spl2PdfLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
    printer.SetPagePause(false);
    printer.SetStaticId(true);
    ASSERT_TRUE(printer.CreateDocument());
  }
  // Runs before the members are destroyed, so the log no longer points into the folder when that
  // goes away.
  void TearDown() override { spl2pdf::SetSpl2PdfLogPath(""); }

  // Passes the records through a real file, so the printer gets them by the same reader as in a
  // conversion. A failed ASSERT here leaves this helper, not the calling test.
  void Load(const std::vector<DOC_HYPERLINK_INFO>& links) {
    const std::string path = (dir / "links.tmp").string();
    ASSERT_TRUE(spl2pdf::WriteLinksFile(path, links));
    printer.LoadLinksFile(path.c_str());
  }
  // Text drawn in colour on the current page at the box.
  void Text(std::uint32_t colour, const LinkBox& box) {
    // Puts no glyphs on the page: it looks the colour up and reports the box, the two steps that
    // create links and destinations. The target flag from FindLink tells the printer whether the
    // box belongs to a link or to a bookmark.
    bool target = false;
    std::uint32_t draw = 0;
    const DOC_HYPERLINK_INFO* link = printer.FindLink(colour, &target, &draw);
    ASSERT_NE(link, nullptr);
    printer.LinkTextDrawn(*link, target, box);
  }
  // Uses EXPECT because ASSERT macros need a function that returns void. After a failed save the
  // PDF is still opened, so callers check ok() where it matters.
  testsupport::QpdfJson Save() {
    const auto pdf = dir / "links.pdf";
    PrintPdfSettings settings;
    EXPECT_TRUE(printer.SaveDocument(pdf.c_str(), &settings, nullptr));
    return testsupport::QpdfJson(pdf);
  }

  testsupport::TempFolder dir{"spl2pdf-links"};
  spl2pdf::PDFPrinter printer;
};

// Marker colours are the lookup key. The records hold three different ones: 0x101011 twice,
// 0x202021 for the internal link and 0x303031 for its bookmark.
TEST_F(Spl2PdfLinks, MarkerColoursFindTheirRecords) {
  Load({Link("one", "https://a.example/", 0x0000FF, 0x101010 + 1),
        Internal("Mark", 0x202021, 0x00FF00, 0x303031),
        Link("again", "https://b.example/", 0x00FF00, 0x101010 + 1)});
  EXPECT_EQ(printer.links().size(), 3u);
  // Starts as true so that the false expected below must have been written by FindLink.
  bool target = true;
  std::uint32_t draw = 0;
  const DOC_HYPERLINK_INFO* l = printer.FindLink(0x101011, &target, &draw);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->address, "https://b.example/");  // the later record replaced the earlier
  EXPECT_FALSE(target);
  EXPECT_EQ(draw, 0x00FF00u);
  l = printer.FindLink(0x303031, &target, &draw);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(target);
  EXPECT_EQ(draw, 0x00FF00u);  // the bookmark text's own colour
  l = printer.FindLink(0x202021, &target, &draw);
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(target);
  // The original colour that Internal gives its link text, as opposed to the bookmark's 0x00FF00.
  EXPECT_EQ(draw, 0xFF0000u);
  // An unknown colour yields null, which is how ordinary text is told from marked text.
  EXPECT_EQ(printer.FindLink(0x444444, &target, &draw), nullptr);
}

// Covers both orders of link and bookmark. "Forward" is linked on page 1, drawn on page 3 and
// linked again on page 4; "Back" is drawn on page 2 and linked on page 5. The two "Forward"
// records share the target marker 0x333333, so one drawing has to serve both.
TEST_F(Spl2PdfLinks, AnnotationsAndDestinationsAcrossPages) {
  Load({Link("site", "https://example.org/x", 0xFF0000, 0x111111), Internal("Forward", 0x222222, 0, 0x333333),
        Internal("Back", 0x444444, 0, 0x555555), Internal("Forward", 0x666666, 0, 0x333333)});
  for (int page = 1; page <= 5; ++page) {
    ASSERT_TRUE(printer.BeginPage(612 * 65536, 792 * 65536));
    switch (page) {
      case 1:
        // A link to a bookmark drawn later, by three text records.
        for (int i = 0; i < 3; ++i) Text(0x222222, Box(72 + 30 * i, 700, 100 + 30 * i, 712));
        break;
      case 2:
        Text(0x111111, Box(72, 600, 200, 612));
        Text(0x555555, Box(72.9, 500, 150, 512.7));  // the "Back" bookmark
        break;
      case 3:
        // The destination becomes the top left corner of this box, 90 and 412, on page 3.
        Text(0x333333, Box(90, 400, 150, 412));   // the "Forward" bookmark
        Text(0x333333, Box(300, 100, 350, 112));  // drawn again: the destination stays
        break;
      case 4:
        Text(0x666666, Box(72, 300, 120, 312));  // a second link to "Forward"
        break;
      case 5:
        Text(0x444444, Box(72, 200, 120, 212));
        break;
    }
    ASSERT_TRUE(printer.EndPage());
  }
  // The page 1 links waited here until page 3 drew their bookmark; nothing may be left waiting
  // once all targets have been drawn.
  EXPECT_TRUE(printer.pendingLinks().empty());
  const testsupport::QpdfJson json = Save();
  ASSERT_TRUE(json.ok());
  const auto pages = json.PageRefs();
  ASSERT_EQ(pages.size(), 5u);
  // Takes a page index from 0 and follows the references, so the checks see the annotation
  // dictionaries themselves.
  auto annots = [&](size_t page) {
    std::vector<nlohmann::json> out;
    for (const auto& a : testsupport::QpdfJson::Key(json.Page(page), "/Annots"))
      out.push_back(json.Resolve(a));
    return out;
  };
  auto p1 = annots(0);
  // One annotation for each text record: the three pieces are not merged into one box.
  ASSERT_EQ(p1.size(), 3u);
  for (auto a : p1) {
    EXPECT_EQ(a["/Subtype"], "/Link");
    EXPECT_EQ(a["/BS"]["/W"], 0);
    EXPECT_FALSE(a.contains("/A"));
    // pages[2] is page 3. The final 0 leaves the reader's zoom as it is.
    EXPECT_EQ(a["/Dest"], nlohmann::json::array({pages[2], "/XYZ", 90, 412, 0}));
  }
  auto p2 = annots(1);
  ASSERT_EQ(p2.size(), 1u);  // the bookmark's text gets none
  EXPECT_EQ(p2[0]["/A"]["/S"], "/URI");
  // qpdf's JSON puts "u:" before text strings; it is not part of the address.
  EXPECT_EQ(p2[0]["/A"]["/URI"], "u:https://example.org/x");
  EXPECT_EQ(p2[0]["/Rect"], nlohmann::json::parse("[72, 600, 200, 612]"));
  EXPECT_TRUE(annots(2).empty());
  EXPECT_EQ(annots(3)[0]["/Dest"], nlohmann::json::array({pages[2], "/XYZ", 90, 412, 0}));
  // Known before the link: set at once; the corner truncated to whole points.
  EXPECT_EQ(annots(4)[0]["/Dest"], nlohmann::json::array({pages[1], "/XYZ", 72, 512, 0}));
}

// A bookmark that is never drawn does not stop the save: the link stays pending and its annotation
// is written without a /Dest.
TEST_F(Spl2PdfLinks, TargetNeverDrawnLeavesTheLinkWithoutDestination) {
  Load({Internal("Nowhere", 0x222222, 0, 0x333333)});
  ASSERT_TRUE(printer.BeginPage(612 * 65536, 792 * 65536));
  Text(0x222222, Box(72, 700, 100, 712));
  ASSERT_TRUE(printer.EndPage());
  EXPECT_EQ(printer.pendingLinks().size(), 1u);
  const testsupport::QpdfJson json = Save();
  nlohmann::json page = json.Page(0);
  auto a = json.Resolve(page["/Annots"][0]);
  EXPECT_EQ(a["/Subtype"], "/Link");
  EXPECT_FALSE(a.contains("/Dest"));
}

// Text records in marker colours: drawn in their original colours, with the
// link annotations over the text.
TEST(Spl2PdfLinkedText, MarkerColouredTextBecomesLinks) {
  emffixture::PlaybackPrinter p;
  const std::string links = (p.dir / "links.tmp").string();
  ASSERT_TRUE(spl2pdf::WriteLinksFile(links, {Link("site", "https://example.org/", 0x0000C0, 0x3A5B7C),
                                              Internal("Mark", 0x4B6C8D, 0x008000, 0x5C7D9E)}));
  p.printer.LoadLinksFile(links.c_str());
  p.Play(emffixture::ExtCreateFont(1, emffixture::Font{}));
  p.Play(37, {1});
  p.Play(22, {24});  // TA_BASELINE
  p.Play(18, {1});   // transparent background
  // Sets the text colour with record 24, then draws. The marker colour is the sole sign that ties
  // the text to its record.
  auto text = [&](std::uint32_t colour, std::int32_t x, std::int32_t y, const char16_t* s) {
    p.Play(24, {static_cast<std::int32_t>(colour)});
    emffixture::TextOut t;
    t.x = x;
    t.y = y;
    t.text = s;
    p.Play(emffixture::ExtTextOutW(t));
  };
  text(0x5C7D9E, 300, 100, u"Target");  // the bookmark first
  text(0x3A5B7C, 100, 200, u"Site");
  text(0x4B6C8D, 100, 300, u"See");
  text(0x00FF00, 100, 400, u"Plain");
  const std::string& c = p.content();
  // Colours as fill colours: the originals, never the markers.
  EXPECT_NE(c.find("0.7529 0 0 rg"), std::string::npos) << c;       // 0x0000C0: red 192
  EXPECT_NE(c.find("0 0.502 0 rg"), std::string::npos) << c;        // 0x008000
  // Red is the low byte: 0x7C = 124 gives 124 / 255 = 0.4863, then 0x5B gives 0.3569 and 0x3A
  // gives 0.2275.
  EXPECT_EQ(c.find("0.4863 0.3569 0.2275 rg"), std::string::npos);  // the marker 0x3A5B7C
  EXPECT_NE(c.find("0 1 0 rg"), std::string::npos);                 // 0x00FF00 is no marker
  ASSERT_TRUE(p.printer.EndPage());
  const auto pdf = p.dir / "text-links.pdf";
  PrintPdfSettings settings;
  ASSERT_TRUE(p.printer.SaveDocument(pdf.c_str(), &settings, nullptr));
  const testsupport::QpdfJson json(pdf);
  ASSERT_TRUE(json.ok());
  nlohmann::json page = json.Page(0);
  // Four texts but two annotations: the bookmark's text and the plain text get none. "Site" was
  // drawn before "See", so the external link comes first.
  ASSERT_EQ(page["/Annots"].size(), 2u);
  auto uri = json.Resolve(page["/Annots"][0]);
  auto internal = json.Resolve(page["/Annots"][1]);
  EXPECT_EQ(uri["/A"]["/URI"], "u:https://example.org/");
  // The box lies over the text: from x 100 on, around the baseline at
  // 792 - 200 points.
  const auto& r = uri["/Rect"];
  EXPECT_NEAR(r[0].get<double>(), 100, 0.5);
  EXPECT_GT(r[2].get<double>(), 110);
  EXPECT_LT(r[1].get<double>(), 592);
  EXPECT_GT(r[3].get<double>(), 592);
  EXPECT_EQ(internal["/Dest"][0], json.PageRefs()[0]);
  EXPECT_EQ(internal["/Dest"][1], "/XYZ");
  // The tolerance of 1 leaves room for cutting the corner to whole points.
  EXPECT_NEAR(internal["/Dest"][2].get<double>(), 300, 1);
}

// Runs the conversion with a links file holding one record without any terminator, then with one
// too short even for the count. Both must still convert, and the file must be gone afterwards in
// either case.
TEST(Spl2PdfLinksFileUse, TheConversionReadsAndDeletesIt) {
  testsupport::TempFolder dir{"spl2pdf-links"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  const std::string links = (dir / "Microsoft Word - __0000ABCD__.tmp").string();
  for (const std::string& content :
       {std::string("\x01\x00\x00\x00", 4) + std::string(3024, 'a'), std::string("xx")}) {
    // Written anew in each round, since the conversion before it has deleted the file.
    testsupport::WriteFile(links, content);
    const std::string spl = (dir / "in.spl").string(), pdf = (dir / "out.pdf").string();
    testsupport::WriteFile(spl,
                           emffixture::SpoolFile().Page(emffixture::EmfPage::Letter600().Finish()).bytes());
    PrintPdfSettings settings;
    EXPECT_TRUE(spl2pdf::CreatePdfFromSpool(spl.c_str(), pdf.c_str(), &settings, links.c_str(), nullptr));
    EXPECT_FALSE(std::filesystem::exists(links));
  }
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
