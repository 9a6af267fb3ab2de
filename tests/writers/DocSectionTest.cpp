/*
 * Drives DocTextStories and DocBookmarks in memory and decodes what they produce with the
 * docdecode helpers, so section properties are checked as bytes. Pages are begun, filled and ended
 * in order, and FinishText precedes the building of the tables. BuildSections receives the file
 * offset of the section properties, and the offsets in the section table are read against that
 * same base. Bookmarks are tested through pages, which create them, and directly on DocBookmarks,
 * where an unfinished one holds back the tables.
 */
#include <gtest/gtest.h>

#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"
#include "writers/DocTextStories.h"

namespace {

using docdecode::DecodePlc;
using docdecode::Get16;
using docdecode::Get32;

TEST(DocSection, ThreePagesGiveThreeSectionsAndBookmarks) {
  DocTextStories text;
  for (int page = 0; page < 3; ++page) {
    // The four margins are left, top, right, bottom. The left one grows with the page, so a
    // section that took another page's properties would fail below.
    text.BeginPage(12240, 15840, 100 + page, 200, 300, 400);
    EXPECT_EQ(text.PageWidth(), 12240);
    text.WriteText(u"page");
    text.EndPage(page == 2);
    EXPECT_EQ(text.PageWidth(), 0);
  }
  text.FinishText();
  // Four letters and a page break take 5 characters, which puts the sections at 0, 5 and 10. The
  // last page ends with a paragraph mark instead of a break, and the text ends at 15.
  EXPECT_EQ(text.Story(0).Text(), u"page\fpage\fpage\r");
  EXPECT_EQ(text.PageCount(), 3);

  const auto sepx = text.BuildSections(3072);
  const auto sed = DecodePlc(text.SectionTableBytes(), 12);
  EXPECT_EQ(sed.cps, (std::vector<std::uint32_t>{0, 5, 10, 15}));
  ASSERT_EQ(sed.items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Get16(sed.items[i], 0), 5u);
    const std::uint32_t fc = Get32(sed.items[i], 2);
    EXPECT_EQ(Get32(sed.items[i], 8), 0xFFFFFFFFu);
    // The table holds absolute offsets, so the base given to BuildSections is taken off to index
    // into sepx. There a 16-bit length precedes the sprms.
    const std::size_t at = fc - 3072;
    const std::size_t n = Get16(sepx, at);
    const auto props = docdecode::SprmMap({sepx.begin() + at + 2, sepx.begin() + at + 2 + n});
    EXPECT_EQ(props.at(sprm::kSDmPaperReq), 1u);
    EXPECT_EQ(props.count(sprm::kSBOrientation), 0u);
    EXPECT_EQ(props.at(sprm::kSXaPage), 12240u);
    EXPECT_EQ(props.at(sprm::kSYaPage), 15840u);
    EXPECT_EQ(props.at(sprm::kSDxaLeft), 100u + i);
    EXPECT_EQ(props.at(sprm::kSDxaRight), 300u);
    EXPECT_EQ(props.at(sprm::kSDyaTop), 200u);
    EXPECT_EQ(props.at(sprm::kSDyaBottom), 400u);
    EXPECT_EQ(props.at(sprm::kSPgnStart97), 1u);
  }

  // Bookmarks bkmpage0..2, each spanning its page with its closing mark.
  const auto names = text.SttbfBkmkBytes();
  EXPECT_EQ(Get16(names, 0), 0xFFFFu);
  EXPECT_EQ(Get16(names, 2), 3u);
  EXPECT_EQ(Get16(names, 6), 8u);
  std::u16string first;
  for (int i = 0; i < 8; ++i) first.push_back(static_cast<char16_t>(Get16(names, 8 + 2 * i)));
  EXPECT_EQ(first, u"bkmpage0");
  const auto bkf = DecodePlc(text.PlcfBkfBytes(), 4);
  EXPECT_EQ(bkf.cps, (std::vector<std::uint32_t>{0, 5, 10, 15}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Get16(bkf.items[i], 0), i);
  const auto bkl = DecodePlc(text.PlcfBklBytes(), 0);
  EXPECT_EQ(bkl.cps, (std::vector<std::uint32_t>{5, 10, 15, 15}));
}

TEST(DocSection, PaperCodeAndOrientation) {
  struct Case {
    int width, height;
    int paper;  // -1: no paper sprm
    bool landscape;
    std::uint32_t xaPage;
  };
  const Case cases[] = {
      {12240, 15840, 1, false, 12240},
      {15840, 12240, 1, true, 15840},
      {11906, 16838, 9, false, 11906},  // the page's own size is written
      {30000, 40000, -1, false, 30000},
      {50000, 20000, -1, false, 31680},  // wider than Word's largest page
  };
  // Width above height is not enough for landscape: 50000 x 20000 matches no paper and expects no
  // orientation sprm.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    DocTextStories text;
    text.BeginPage(c.width, c.height, 0, 0, 0, 0);
    text.EndPage(true);
    ASSERT_EQ(text.Story(0).SectionRuns().size(), 1u);
    const auto& bytes = text.Story(0).SectionRuns()[0]->bytes;
    const auto props = docdecode::SprmMap(bytes);
    EXPECT_EQ(props.count(sprm::kSDmPaperReq), c.paper >= 0 ? 1u : 0u);
    if (c.paper >= 0) {
      EXPECT_EQ(props.at(sprm::kSDmPaperReq), static_cast<std::uint32_t>(c.paper));
    }
    EXPECT_EQ(props.count(sprm::kSBOrientation), c.landscape ? 1u : 0u);
    if (c.landscape) {
      EXPECT_EQ(props.at(sprm::kSBOrientation), 2u);
    }
    EXPECT_EQ(props.at(sprm::kSXaPage), c.xaPage);
    // The section starts with sprmSFEndnote 0 and ends with the gutter.
    EXPECT_EQ(Get16(bytes, 0), sprm::kSFEndnote);
    // The gutter sprm has a two-byte code and a two-byte operand, so its code starts four bytes
    // before the end.
    EXPECT_EQ(Get16(bytes, bytes.size() - 4), sprm::kSDzaGutter);
  }
}

TEST(DocSection, OpenBookmarkSuppressesTheTables) {
  DocBookmarks b;
  b.Add(u"one", 0);
  b.Add(u"one", 4);  // exists: ignored
  b.Add(u"two", 2);
  b.End(u"two", 6);
  b.End(u"two", 9);  // already ended: ignored
  b.End(u"missing", 9);
  EXPECT_FALSE(b.Writable());
  EXPECT_TRUE(b.SttbfBkmk().empty());
  EXPECT_TRUE(b.PlcfBkf(10).empty());
  b.End(u"one", 8);
  ASSERT_TRUE(b.Writable());
  // Starts keep the order of adding, ends are sorted by CP: "two" ends at 6 and "one" at 8, so
  // "one" points to end 1 and "two" to end 0.
  EXPECT_EQ(b.Entries()[0].ibkl, 1);
  EXPECT_EQ(b.Entries()[1].ibkl, 0);
  EXPECT_EQ(DecodePlc(b.PlcfBkl(10), 0).cps, (std::vector<std::uint32_t>{6, 8, 10}));

  DocBookmarks longNames;
  longNames.Add(std::u16string(200, u'n'), 0);
  // The name is cut to 127 characters when stored, yet End with all 200 must still find it, or the
  // bookmark would stay open.
  longNames.End(std::u16string(200, u'n'), 1);
  EXPECT_EQ(longNames.Entries()[0].name.size(), 127u);
  EXPECT_TRUE(longNames.Writable());
}

}  // namespace
