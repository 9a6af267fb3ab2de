/*
 * Feeds formats, paragraphs and text to DocTextStories in memory and checks the characters, runs
 * and property bytes that come out. Text goes in between BeginPage and EndPage, FinishText then
 * closes the stories, and the format pages and text bytes are built last. The same pattern is used
 * on the parts below it: the font table and the functions that turn formats into sprms. Sprm bytes
 * are mostly decoded by the docdecode helpers into a map from code to operand, or into a list
 * where order or repetition matters.
 */
#include "writers/DocTextStories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"

namespace {

using docdecode::SprmMap;

MSWordCharFormat Format(const char* face, int size) {
  MSWordCharFormat f;
  // The last byte of the array is not written, so the 100-letter name used further down relies on
  // the record's initial value for its terminator.
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = size;
  f.scale = 100;
  return f;
}

// A page is already open when a test begins. Tests that need a document without pages, or several
// documents, make their own object.
class DocTextStoriesTest : public testing::Test {
 protected:
  void SetUp() override { text.BeginPage(12240, 15840, 1440, 1440, 1440, 1440); }
  std::vector<CHPX> Runs() { return text.Story(0).CharRuns().All(); }

  DocTextStories text;
};

TEST_F(DocTextStoriesTest, EqualFormatsMergeIntoOneRun) {
  MSWordCharFormat f = Format("Arial", 24);
  text.SetCharFormat(&f);
  text.WriteText(u"ab");
  text.WriteText(u"cd");
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].startCp, 0);
  // The end is exclusive: four characters written in two calls give one run from 0 to 4.
  EXPECT_EQ(Runs()[0].endCp, 4);

  MSWordCharFormat g = Format("Arial", 28);
  text.SetCharFormat(&g);
  text.WriteText(u"ef");
  ASSERT_EQ(Runs().size(), 2u);
  EXPECT_EQ(SprmMap(Runs()[1].Sprms()).at(sprm::kCHps), 28u);
  // Empty text returns 0 and leaves the character count as it was.
  EXPECT_EQ(text.WriteText(u""), 0);
  EXPECT_EQ(text.Story(0).CharacterCount(), 6);
}

// The East Asian font of a format goes into the font table and is named by
// sprmCRgFtc1 between the other two font sprms; a format without one
// writes no such sprm.
TEST_F(DocTextStoriesTest, EastAsianFontHasASprmOfItsOwn) {
  MSWordCharFormat f = Format("Times New Roman", 24);
  std::strncpy(f.eastAsianFaceName, "SimSun", sizeof f.eastAsianFaceName - 1);
  text.SetCharFormat(&f);
  text.WriteText(u"\u4E2D");
  MSWordCharFormat g = Format("Times New Roman", 24);
  text.SetCharFormat(&g);
  text.WriteText(u"a");
  ASSERT_EQ(Runs().size(), 2u);
  std::vector<std::uint16_t> codes;
  // A map would lose the order, so the codes are listed in the order in which they were written.
  for (const auto& s : docdecode::ParseSprms(Runs()[0].Sprms())) codes.push_back(s.code);
  const auto ftc0 = std::find(codes.begin(), codes.end(), sprm::kCRgFtc0);
  ASSERT_NE(ftc0, codes.end());
  ASSERT_NE(ftc0 + 1, codes.end());
  EXPECT_EQ(*(ftc0 + 1), sprm::kCRgFtc1);
  EXPECT_EQ(*(ftc0 + 2), sprm::kCRgFtc2);
  const auto props = SprmMap(Runs()[0].Sprms());
  EXPECT_EQ(props.at(sprm::kCRgFtc0), 0u);  // Times New Roman, the first fixed font
  const std::vector<FFN>& fonts = text.Fonts().Fonts();
  // The sprm's operand is an index into the font table, so it is checked against the table's size
  // before it is used.
  ASSERT_LT(props.at(sprm::kCRgFtc1), fonts.size());
  EXPECT_EQ(fonts[props.at(sprm::kCRgFtc1)].name, u"SimSun");
  EXPECT_EQ(SprmMap(Runs()[1].Sprms()).count(sprm::kCRgFtc1), 0u);
}

TEST_F(DocTextStoriesTest, ParagraphMarkClosesTheRunButPagesJoinItAgain) {
  MSWordCharFormat f = Format("Arial", 24);
  text.SetCharFormat(&f);
  MSWordParaFormat p;
  text.BeginParagraph(p, true, false);
  text.WriteText(u"ab");
  // The arguments are, in order: continued, in a flow area, and in a text box. The fourth stays
  // false throughout these tests.
  text.EndParagraph(false, true, false, false);
  text.WriteText(u"cd");
  ASSERT_EQ(Runs().size(), 2u);
  EXPECT_TRUE(Runs()[0].closed);
  // The run takes in the paragraph mark, hence 3 and not 2. Being closed, it is not extended by
  // "cd" even though the format is the same.
  EXPECT_EQ(Runs()[0].endCp, 3);
  EXPECT_EQ(text.Story(0).Text(), u"ab\rcd");

  text.EndPage(true);
  text.FinishText();
  std::vector<std::uint8_t> data;
  const DocFormatPages pages = text.BuildFormatPages(1024, 2048, data);
  ASSERT_EQ(pages.CharBins().size(), 1u);
  std::vector<std::uint8_t> page(pages.Pages().begin(), pages.Pages().begin() + 512);
  const auto runs = docdecode::DecodeChpxFkp(page);
  ASSERT_EQ(runs.size(), 2u);  // the text and its mark, then the section's closing mark
  // Text starts at offset 1024 with two bytes a character. The runs "ab" with its mark and "cd"
  // are equal in format and become one in the page, ending at 1024 + 10 = 1034.
  EXPECT_EQ(runs[0].fcLim, 1024u + 2 * 5);
}

TEST_F(DocTextStoriesTest, ContinuedParagraphInFlowAreaWritesNoMark) {
  MSWordParaFormat p;
  text.BeginParagraph(p, true, false);
  text.WriteText(u"ab");
  // The mark is left out only for a continued paragraph in a flow area outside a text box. The
  // next two calls each change one of these conditions, and each writes a mark.
  text.EndParagraph(true, true, false, false);
  EXPECT_EQ(text.Story(0).CharacterCount(), 2);
  text.EndParagraph(true, true, true, false);  // in a text box: the mark is written
  EXPECT_EQ(text.Story(0).Text(), u"ab\r");
  text.EndParagraph(true, false, false, false);  // outside a flow area
  EXPECT_EQ(text.Story(0).Text(), u"ab\r\r");
}

TEST_F(DocTextStoriesTest, ControlCharactersOfTheCallerBecomeSpaces) {
  // Character 0x13 begins a field in a Word document, so passing it through would open a field the
  // caller never made. The letter z also ends the hex escape, since it is not a hex digit.
  text.WriteText(u"a\tb\x13z\x01");
  EXPECT_EQ(text.Story(0).Text(), u"a b z ");
  EXPECT_TRUE(text.MainFields().Entries().empty());
}

TEST_F(DocTextStoriesTest, LongTextSpansBlocksContiguously) {
  std::u16string s;
  for (int i = 0; i < 700; ++i) s.push_back(static_cast<char16_t>(u'A' + i % 26));
  text.WriteText(s.c_str());
  EXPECT_EQ(text.Story(0).Text(), s);
  const auto bytes = text.TextBytes();
  ASSERT_EQ(bytes.size(), 1400u);
  // Characters are two bytes, low byte first, so character 300 is at byte 600. 300 % 26 is 14, the
  // letter O.
  EXPECT_EQ(bytes[2 * 300], 'A' + 300 % 26);
  EXPECT_EQ(bytes[2 * 699], 'A' + 699 % 26);
}

TEST(DocFontTableTest, RegistersFacesByExactName) {
  DocFontTable fonts;
  struct Case {
    const char* face;
    std::uint16_t index;
    const char16_t* stored;
  };
  // The rows share one table and depend on their order. Times New Roman and Arial are there from
  // the start at 0 and 2; a new name takes the next free index, and a repeated one gets its old
  // index back. Case counts, so "arial" is a font of its own.
  const Case cases[] = {
      {"Arial", 2, u"Arial"},
      {"arial", 3, u"arial"},
      {"Times New Roman", 0, u"Times New Roman"},
      {"Wingdings 2", 4, u" Wingdings 2"},
      {"Courier New", 5, u"Courier New"},
      {"arial", 3, u"arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    MSWordCharFormat f = Format(c.face, 20);
    EXPECT_EQ(fonts.Register(f), c.index);
    EXPECT_EQ(fonts.Fonts()[c.index].name, c.stored);
  }
  const FFN& wing = fonts.Fonts()[4];
  EXPECT_EQ(wing.flags, 0x20);  // swiss
  EXPECT_EQ(wing.weight, 400);
  EXPECT_EQ(wing.signature.fsUsb[0], 3u);

  MSWordCharFormat w = Format("Wingdings", 20);
  w.fixedPitch = 1;
  // The two top bits are dropped when the font is registered, which leaves 1.
  w.fontSignature.fsCsb[0] = 0xC0000001u;
  fonts.Register(w);
  EXPECT_STREQ(w.faceName, " Wingdings");  // the caller's record is rewritten too
  EXPECT_EQ(fonts.Fonts().back().flags, 0x21);
  EXPECT_EQ(fonts.Fonts().back().signature.fsCsb[0], 1u);

  // SttbfFfn: count, cbExtra, then cbFfnM1 = 41 + 2 x name length.
  const auto bytes = fonts.Bytes();
  EXPECT_EQ(docdecode::Get16(bytes, 0), fonts.Fonts().size());
  // The table starts with 4 bytes of header. "Times New Roman" has 15 letters, so its length byte
  // is 41 + 30 = 71, and with that byte the entry takes 72. The next entry begins at 76.
  EXPECT_EQ(bytes[4], 41 + 2 * 15);
  EXPECT_EQ(bytes[5], 0x16);
  EXPECT_EQ(bytes[4 + 42 + 2 * 15], 41 + 2 * 6);  // "Symbol" follows

  // The temporary string lives until the end of this statement, long enough for Format to copy
  // from it.
  MSWordCharFormat longName = Format(std::string(100, 'x').c_str(), 20);
  const auto index = fonts.Register(longName);
  EXPECT_EQ(fonts.Fonts()[index].name.size(), FFN::kMaxNameLength);
}

TEST(DocSprmsTest, ColourIndexes) {
  struct Case {
    COLORREF color;
    int ico;
    bool exact;
  };
  // A COLORREF keeps red in the low byte, so 0x00FF0000 is blue. 0x3F3F3F still counts as black
  // but 0x404040 matches nothing and gives 0. The match is not the nearest one: 0xBFBFBF is one
  // step from 0xC0C0C0 (16) yet gives 15, whose 0x808080 is 0x3F away in each channel.
  const Case cases[] = {
      {0x00000000, 1, true},   {0x00FF0000, 2, true},  {0x00FE0000, 2, false}, {0x003F3F3F, 1, false},
      {0x00404040, 0, false},  {0x000000FF, 6, true},  {0x00C0C0C0, 16, true}, {0x00808080, 15, true},
      {0x00FFFFFF, 8, true},   {0x00BFBFBF, 15, false}, {0x00B0C8C0, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color);
    const IcoMatch m = MatchIco(c.color);
    EXPECT_EQ(m.ico, c.ico);
    EXPECT_EQ(m.exact, c.exact);
    DocGrpprl chpx(DocGrpprl::Kind::kChpx);
    MSWordCharFormat f = Format("Arial", 20);
    f.color = c.color;
    AddCharFormatSprms(chpx, f, 2);
    const auto props = SprmMap(chpx.Sprms());
    // A colour without an index writes no index sprm, while the full colour is written in either
    // case.
    EXPECT_EQ(props.count(sprm::kCIco), c.ico ? 1u : 0u);
    EXPECT_EQ(props.at(sprm::kCCv), c.color & 0xFFFFFF);
  }
}

TEST(DocSprmsTest, CharacterSprmsOfAFormatInOrder) {
  MSWordCharFormat f = Format("Arial", 22);
  f.bold = f.italic = 1;
  f.underline = 1;
  f.superscript = 1;
  f.raise = -4;
  f.spacing = 10;
  f.scale = 90;
  f.color = 0x000000FF;
  DocGrpprl chpx(DocGrpprl::Kind::kChpx);
  AddCharFormatSprms(chpx, f, 7);
  std::vector<std::uint16_t> codes;
  for (const auto& s : docdecode::ParseSprms(chpx.Sprms())) codes.push_back(s.code);
  // The order is part of the check. The colour index 0x2A42 comes well before the full colour
  // 0x6870, and no East Asian font sprm stands between 0x4A4F and 0x4A51 because the format names
  // no such font.
  const std::vector<std::uint16_t> expected = {0x0835, 0x0836, 0x2A3E, 0x8840, 0x2A42, 0x4A43, 0x4845, 0x2A48,
                                               0x085C, 0x085D, 0x4A61, 0x4A4F, 0x4A51, 0x4852, 0x6870};
  EXPECT_EQ(codes, expected);
  const auto props = SprmMap(chpx.Sprms());
  EXPECT_EQ(props.at(0x0835), 0x81u);
  // The raise of -4 is a 16-bit two's complement value: 0x10000 - 4 = 0xFFFC.
  EXPECT_EQ(props.at(0x4845), 0xFFFCu);
  EXPECT_EQ(props.at(0x2A48), 1u);
  // This is the font index given as the last argument of AddCharFormatSprms; the face name in the
  // format is not looked up there.
  EXPECT_EQ(props.at(0x4A4F), 7u);
  EXPECT_EQ(props.at(0x6870), 0xFFu);  // red, green, blue bytes, then 0

  MSWordCharFormat none;
  // This size stands for "not given", so the size sprm is left out instead of being written with a
  // made-up value.
  none.size = kCharFormatSizeNotGiven;
  none.scale = 100;
  DocGrpprl plain(DocGrpprl::Kind::kChpx);
  AddCharFormatSprms(plain, none, 0);
  EXPECT_EQ(SprmMap(plain.Sprms()).count(sprm::kCHps), 0u);
}

TEST_F(DocTextStoriesTest, ParagraphSprmsFlowFrameAndDefault) {
  MSWordParaFormat p;
  p.alignment = 3;
  p.leftIndent = 0x10000;  // positive but with zero low 16 bits: not written
  p.rightIndent = 200;
  p.firstIndent = -300;
  p.lineSpacing = 280;
  p.spaceBefore = 120;
  p.spaceAfter = 60;
  text.BeginParagraph(p, true, true);
  text.BeginParagraph(p, true, true);  // the in-table sprm only once
  // The properties are read while the paragraph is open; EndParagraph moves them into the
  // paragraph runs.
  auto props = SprmMap(text.Story(0).OpenParagraph()->bytes);
  EXPECT_EQ(props.at(sprm::kPJc80), 3u);
  EXPECT_EQ(props.count(sprm::kPDxaLeft80), 0u);
  EXPECT_EQ(props.at(sprm::kPDxaRight), 200u);
  // A negative first indent is kept as 16-bit two's complement: 0x10000 - 300 = 65236.
  EXPECT_EQ(props.at(sprm::kPDxaLeft1), 0x10000u - 300);
  EXPECT_EQ(props.at(sprm::kPDyaLine), 0x10000u - 280);  // exact: negative dyaLine, fMultLinespace 0
  EXPECT_EQ(props.at(sprm::kPDyaBefore), 120u);
  int inTable = 0;
  for (const auto& s : docdecode::ParseSprms(text.Story(0).OpenParagraph()->bytes)) inTable += s.code == sprm::kPFInTable;
  EXPECT_EQ(inTable, 1);
  text.EndParagraph(false, true, false, false);

  MSWordParaFormat frame;
  frame.left = -50;
  frame.top = 700;
  // Outside a flow area the paragraph becomes a frame at an absolute position.
  text.BeginParagraph(frame, false, false);
  props = SprmMap(text.Story(0).OpenParagraph()->bytes);
  // Positions are stored plus one. The left edge of -50 is raised to 0 first and gives 1; the top
  // of 700 gives 701.
  EXPECT_EQ(props.at(sprm::kPDxaAbs), 1u);
  EXPECT_EQ(props.at(sprm::kPDyaAbs), 701u);
  EXPECT_EQ(props.at(sprm::kPPc), 0x90u);
  EXPECT_EQ(props.at(sprm::kPDyaLine), 0x100F0u);  // 240, single
  text.EndParagraph(false, false, false, false);

  // No paragraph was begun here, so the mark must bring its own properties, or its run would have
  // none.
  text.EndParagraph(false, false, false, false);  // an empty paragraph gets the defaults
  props = SprmMap(text.Story(0).ParagraphRuns().Last()->bytes);
  EXPECT_EQ(props.size(), 6u);
  EXPECT_EQ(props.at(sprm::kPDyaLine), 0x100F0u);
  // Paragraph runs tile the text.
  std::int32_t cp = 0;
  // Each run must start where the one before it ended, and the last must reach the end of the
  // text, so no character is left without paragraph properties.
  for (const auto& r : text.Story(0).ParagraphRuns().All()) {
    EXPECT_EQ(r.startCp, cp);
    cp = r.endCp;
  }
  EXPECT_EQ(cp, text.Story(0).CharacterCount());
}

TEST_F(DocTextStoriesTest, CancelledPageStillEndsWithAParagraphMark) {
  text.WriteText(u"half a page");
  text.FinishText();  // no EndPage: a cancel in mid-page
  const DocWriterText& main = text.Story(0);
  EXPECT_EQ(main.At(main.CharacterCount() - 1), u'\r');
  ASSERT_EQ(main.SectionRuns().size(), 1u);
  // The section must reach past the mark that FinishText added, or that last character would
  // belong to no section.
  EXPECT_EQ(main.SectionRuns()[0]->endCp, main.CharacterCount());
  EXPECT_TRUE(text.Bookmarks().Writable());

  DocTextStories between;
  between.BeginPage(12240, 15840, 0, 0, 0, 0);
  between.WriteText(u"x");
  between.EndPage(false);  // cancelled before the next page began
  between.FinishText();
  // FinishText leaves a single paragraph mark at the end although EndPage had announced another
  // page.
  EXPECT_EQ(between.Story(0).Text(), u"x\r");
}

TEST(DocTextStoriesEmpty, DocumentWithoutPagesHoldsOneParagraphMark) {
  DocTextStories text;
  text.FinishText();
  // Even a document without pages needs one paragraph mark, and that mark alone fills one
  // character page and one paragraph page below. Sections and bookmarks come from pages, so their
  // tables are empty.
  EXPECT_EQ(text.Story(0).Text(), u"\r");
  EXPECT_EQ(text.TotalCharacters(), 1);
  EXPECT_TRUE(text.BuildSections(0).empty());
  EXPECT_TRUE(text.SectionTableBytes().empty());
  EXPECT_TRUE(text.SttbfBkmkBytes().empty());
  std::vector<std::uint8_t> data;
  const auto pages = text.BuildFormatPages(1024, 1536, data);
  EXPECT_EQ(pages.CharBins().size(), 1u);
  EXPECT_EQ(pages.ParaBins().size(), 1u);
}

TEST(DocTextStoriesTextBox, ClosingStoryCopiesTheLastParagraphAndStoriesMove) {
  DocTextStories text;
  text.BeginPage(12240, 15840, 0, 0, 0, 0);
  MSWordParaFormat p;
  p.alignment = 1;
  text.BeginParagraph(p, true, false);
  text.WriteText(u"main");
  text.EndParagraph(false, true, false, false);
  // Switching the story sends the following text to the text box story; the main story keeps its
  // place until it is made current again.
  text.SetCurrentStory(DocTextStories::kTextBoxStory);
  text.Current().BeginParagraphProperties();
  text.WriteText(u"box");
  text.SetCurrentStory(DocTextStories::kMainStory);
  text.EndPage(true);
  // The bytes are taken before FinishText so that the copy made for the closing story can be
  // compared with them.
  const auto lastMain = text.Story(0).ParagraphRuns().Last()->bytes;

  int calls = 0;
  // The callback runs once, while the text box story is current, so a caller can still add to that
  // story before it is closed.
  text.FinishText([&] {
    ++calls;
    EXPECT_EQ(text.CurrentStoryIndex(), DocTextStories::kTextBoxStory);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text.Story(5).Text(), u"box\r");
  EXPECT_EQ(text.Story(7).Text(), u"\r");
  EXPECT_EQ(text.Story(7).ParagraphRuns().Last()->bytes, lastMain);
  // The main story holds "main", its mark and a closing mark: 6 characters. The box story adds 4,
  // so story 7 starts at 10, and its single mark makes 11 in all, or 22 bytes.
  EXPECT_EQ(text.Story(5).CpBase(), 6);
  EXPECT_EQ(text.Story(7).CpBase(), 10);
  // FinishText moves the runs from positions within their story to positions in the whole
  // document, so this run now starts at 6 instead of 0.
  EXPECT_EQ(text.Story(5).CharRuns().All().front().startCp, 6);
  EXPECT_EQ(text.TotalCharacters(), 11);
  EXPECT_EQ(text.TextBytes().size(), 22u);
  // Only the main story has a section.
  EXPECT_EQ(text.Story(7).SectionRuns().size(), 0u);
}

}  // namespace
