/*
 * Links are written into the text stories of a document, and the tests check the field characters,
 * instruction text and recorded positions that result. One format object and one story container
 * are shared by the steps of a test: each write changes the link in the format, applies it, then
 * adds text, so consecutive writes decide where a field opens, continues or closes. The last test
 * checks the instruction builder alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"
#include "writers/DocTextStories.h"

namespace {

class DocFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(format.faceName, "Arial");
    format.size = 24;
    format.scale = 100;
    text.BeginPage(12240, 15840, 0, 0, 0, 0);
  }
  void Write(const char* link, const char16_t* s) {
    format.hyperlink = link;
    text.SetCharFormat(&format);
    text.WriteText(s);
  }
  // Field characters of the main story as (CP, char, value).
  std::vector<std::tuple<std::int32_t, int, int>> MainFields() const {
    std::vector<std::tuple<std::int32_t, int, int>> out;
    for (const auto& e : text.MainFields().Entries()) out.emplace_back(e.cp, e.fld[0], e.fld[1]);
    return out;
  }

  // Declared before text, so it is destroyed after it; text is handed this object's address.
  MSWordCharFormat format;
  DocTextStories text;
};

TEST_F(DocFieldTest, PageLinkBecomesHyperlinkFieldToTheBookmark) {
  // Earlier pages make the start position nonzero, so a position counted from the field instead of
  // the story would fail.
  for (int i = 0; i < 3; ++i) {
    text.WriteText(u"x");
    text.EndPage(false);
    text.BeginPage(12240, 15840, 0, 0, 0, 0);
  }
  const std::int32_t start = text.Story(0).CharacterCount();
  Write("bkm://bkmpage3", u"see page 4");
  text.EndParagraph(false, true, false, false);
  const std::u16string expected = u"\x13 HYPERLINK \\l \"bkmpage3\" \x14see page 4\x15\r";
  EXPECT_EQ(text.Story(0).Text().substr(static_cast<std::size_t>(start)), expected);
  const std::int32_t sep = start + 1 + 25;  // the instruction is 25 characters
  // One separator plus the ten characters of "see page 4".
  const std::int32_t end = sep + 11;
  EXPECT_EQ(MainFields(), (std::vector<std::tuple<std::int32_t, int, int>>{
                              {start, 0x13, 88}, {sep, 0x14, 255}, {end, 0x15, 0x8C}}));
  // Field characters carry sprmCFSpec; the instruction has no properties.
  bool sawSpec = false, sawInstruction = false;
  for (const auto& r : text.Story(0).CharRuns().All()) {
    if (r.startCp == start) sawSpec = docdecode::SprmMap(r.Sprms()).at(sprm::kCFSpec) == 1;
    // The run must end exactly at the separator, so the instruction cannot share a run with its
    // neighbours.
    if (r.startCp == start + 1) sawInstruction = r.Sprms().empty() && r.endCp == sep;
  }
  EXPECT_TRUE(sawSpec);
  EXPECT_TRUE(sawInstruction);

  text.EndPage(true);
  text.FinishText();
  // Three field characters with two-byte items give four positions, the last being the limit at
  // the end of all text.
  const auto plc = docdecode::DecodePlc(text.MainFieldBytes(), 2);
  EXPECT_EQ(plc.cps.size(), 4u);
  EXPECT_EQ(plc.cps.back(), static_cast<std::uint32_t>(text.TotalCharacters()));
  EXPECT_EQ(plc.items[0], (std::vector<std::uint8_t>{0x13, 88}));
}

TEST_F(DocFieldTest, TargetsEqualIgnoringCaseShareOneField) {
  Write("http://example.com/A", u"one ");
  // Continues the open field despite the different case; the null link then closes it, so two
  // fields give six entries.
  Write("HTTP://EXAMPLE.COM/a", u"two");
  Write(nullptr, u" plain ");
  Write("http://example.com/A", u"three");
  text.EndPage(true);
  const auto fields = MainFields();
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(std::get<1>(fields[2]), 0x15);
  EXPECT_EQ(std::get<1>(fields[3]), 0x13);
  const std::u16string s = text.Story(0).Text();
  EXPECT_NE(s.find(u"\x14one two\x15 plain \x13"), std::u16string::npos);
  EXPECT_NE(s.find(u" HYPERLINK \"http://example.com/A\" "), std::u16string::npos);
  // The page's end closed the second field.
  EXPECT_EQ(s.substr(s.size() - 2), u"\x15\r");
}

TEST_F(DocFieldTest, TextBoxLinksAreCountedInTheirOwnStory) {
  Write(nullptr, u"main text");
  text.SetCurrentStory(DocTextStories::kTextBoxStory);
  text.Current().BeginParagraphProperties();
  Write(nullptr, u"ab");
  Write("http://x.org", u"link");
  text.EndParagraph(false, true, true, false);
  text.SetCurrentStory(DocTextStories::kMainStory);
  EXPECT_TRUE(text.MainFields().Entries().empty());
  const auto& entries = text.TextBoxFields().Entries();
  ASSERT_EQ(entries.size(), 3u);
  // Positions count from the start of the text box story: "ab" takes 0 and 1, and the main text
  // adds nothing.
  EXPECT_EQ(entries[0].cp, 2);

  // Other stories write the text without a link.
  text.SetCurrentStory(3);
  Write("http://x.org", u"note");
  EXPECT_EQ(text.Story(3).Text(), u"note");
}

TEST(DocFieldInstruction, TargetCannotBreakOutOfItsArgument) {
  struct Case {
    std::u16string target;
    std::u16string instruction;
  };
  const Case cases[] = {
      {u"http://a.b/", u" HYPERLINK \"http://a.b/\" "},
      {u"bkm://bkmpage0", u" HYPERLINK \\l \"bkmpage0\" "},
      {u"http://a.b/\" \\o \"tip", u" HYPERLINK \"http://a.b/%22 \\\\o %22tip\" "},
      {u"http://a.b/\x14x\x15", u" HYPERLINK \"http://a.b/ x \" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target.begin(), c.target.end()));
    // A raw quote would end the argument, so it becomes %22; backslashes are doubled, and field
    // characters such as 0x14 become spaces.
    EXPECT_EQ(HyperlinkInstruction(c.target), c.instruction);
  }
}

}  // namespace
