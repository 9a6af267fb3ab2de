// The hyperlink marking on an in-memory word processor: marker colours, the
// bookmark targets, the records and the links file, failures and Cancel.
#include "app/DocHyperlinksManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/AppLog.h"
#include "app/PdfLibrary.h"
#include "platform/wordproc/Word.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MemoryWordSupport.h"

namespace {

using apptest::MemoryDoc;
using wordproc::wdColorAutomatic;

// Colours are stored with red in the lowest byte and blue in the highest of three, so 0xFF0000 is
// blue, not red.
constexpr int kBlue = 0xFF0000, kBlack = 0, kRed = 0x0000FF, kGreen = 0x008000;

// The test and the word processor made by the factory share doc_, so a test can look at colours,
// calls and the saved state after the manager is gone.
class DocHyperlinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCancelFlag() = false;
    ASSERT_TRUE(OpenAppLog((dir_ / "log.txt").c_str()));
  }
  void TearDown() override {
    CloseAppLog();
    GetCancelFlag() = false;
  }

  // Runs the marking on doc_; the marked copy's path.
  std::string Mark() {
    CDocHyperlinksManager manager(apptest::MemoryWordFactory(doc_));
    // The starting text shows that the manager clears the path itself when it makes no copy.
    std::string copy = "stale";
    manager.GetHyperlinksFromDoc(copy, "/work/report.doc");
    links_ = manager.GetHyperlinksInfo();
    // Links and count are copied out here because the manager ends with this function.
    count_ = manager.count;
    return copy;
  }
  std::string Log() { return apptest::ReadFile(dir_ / "log.txt"); }

  // A marker colour must be new: none of the document's colours, no grey,
  // not blue, white or the "undefined" value.
  void ExpectFresh(std::uint32_t marker, const std::vector<int>& documentColors) {
    EXPECT_NE(marker, 0xFFFFFFu);
    EXPECT_NE(marker, static_cast<std::uint32_t>(kBlue));
    EXPECT_NE(marker, static_cast<std::uint32_t>(wordproc::wdUndefined));
    // A grey has three equal colour bytes, such as 0x333333.
    EXPECT_FALSE((marker & 0xFF) == ((marker >> 8) & 0xFF) && (marker & 0xFF) == (marker >> 16)) << "a grey";
    // Document colours are signed values, so they are cut to their 24 colour bits before the
    // comparison.
    for (int c : documentColors) EXPECT_NE(marker, static_cast<std::uint32_t>(c) & 0xFFFFFF);
  }

  apptest::ScratchDir dir_;
  // Has to stay below dir_, whose path it uses: members are built in the order of declaration. It
  // sends the marked copy into the scratch folder, and the old value is back before that folder is
  // removed.
  apptest::ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
  std::shared_ptr<MemoryDoc> doc_ = std::make_shared<MemoryDoc>();
  std::vector<DOC_HYPERLINK_INFO> links_;
  // Starts at -1, so a count of 0 can only come from a finished run of Mark.
  int count_ = -1;
};

TEST_F(DocHyperlinksTest, DocumentWithoutLinksGivesNoCopy) {
  doc_->Append("Nothing to link here. ", kBlack);
  EXPECT_EQ(Mark(), "");
  EXPECT_EQ(count_, 0);
  EXPECT_TRUE(links_.empty());
  EXPECT_NE(Log().find("No hyperlinks in this DOC"), std::string::npos);
  // The early end without links still has to close the document and quit the word processor.
  EXPECT_TRUE(doc_->closed);
  EXPECT_TRUE(doc_->quit);
  EXPECT_EQ(doc_->savedAs, "");
  EXPECT_NE(std::find(doc_->calls.begin(), doc_->calls.end(), "Open read-only"), doc_->calls.end());
  EXPECT_EQ(doc_->openedPath, "/work/report.doc");
}

TEST_F(DocHyperlinksTest, BlueLinkInBlackText) {
  doc_->Append("Read the ", kBlack);
  doc_->AppendLink("manual", kBlue, "http://example.com/doc", "part2", "http://example.com/doc#part2");
  doc_->Append(" and a ", kBlack);
  doc_->Append("green", kGreen);
  doc_->Append(" word. ", kBlack);
  // Colours of shapes count as used too, so the marker has to avoid this one although no text has
  // it.
  doc_->shapeColors = {0x123456};
  // Taken before the run, because marking changes the colours of the document itself.
  const std::vector<int> before = doc_->colors;
  const std::string copy = Mark();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy, doc_->savedAs);
  EXPECT_EQ(std::filesystem::path(copy).parent_path(), dir_.path());
  EXPECT_EQ(std::filesystem::path(copy).extension(), ".doc");
  EXPECT_TRUE(doc_->closed && doc_->quit);

  ASSERT_EQ(links_.size(), 1u);
  const DOC_HYPERLINK_INFO& r = links_[0];
  EXPECT_STREQ(r.text, "manual");
  // The address and "part2" were given apart and come back joined with "#".
  EXPECT_STREQ(r.address, "http://example.com/doc#part2") << "the fragment stays with the address";
  EXPECT_STREQ(r.subAddress, "http://example.com/doc#part2");
  EXPECT_EQ(r.originalColor, static_cast<std::uint32_t>(kBlue));
  EXPECT_EQ(r.internal, 0u);
  EXPECT_EQ(r.pending, 1u);
  std::vector<int> docColors = before;
  docColors.push_back(0x123456);
  ExpectFresh(r.markerColor, docColors);
  // The link's characters carry the marker and a blue underline; nothing
  // else changed.
  const auto& l = doc_->links[0];
  // Goes through every character, so a marker that spills over either end of the link is found, as
  // is an underline outside it.
  for (int i = 0; i < static_cast<int>(doc_->text.size()); ++i) {
    const bool inLink = i >= l.start && i < l.end;
    EXPECT_EQ(doc_->savedColors[i], inLink ? static_cast<int>(r.markerColor) : before[i]) << i;
    EXPECT_EQ(doc_->underlineColors[i], inLink ? kBlue : -1) << i;
  }
}

TEST_F(DocHyperlinksTest, LinkOfTwoColoursGetsOneRecordPerCharacter) {
  // Append returns the position where its text starts, so adding the four characters of "See "
  // gives the start of the link.
  const int start = doc_->Append("See ", kBlack) + 4;
  doc_->AppendLink("abcd", kRed, "http://x.org/", "", "http://x.org/");
  // Makes "c" and "d" green while "a" and "b" stay red, so the link no longer has one colour.
  doc_->colors[start + 2] = doc_->colors[start + 3] = kGreen;
  Mark();
  // One record for each of the four characters, even though neighbours share a colour: each record
  // holds a single original colour, from which its character can be restored.
  ASSERT_EQ(links_.size(), 4u);
  std::vector<std::uint32_t> markers;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(links_[i].text, "abcd");
    EXPECT_STREQ(links_[i].address, "http://x.org/");
    EXPECT_EQ(links_[i].originalColor, static_cast<std::uint32_t>(i < 2 ? kRed : kGreen));
    EXPECT_EQ(doc_->savedColors[start + i], static_cast<int>(links_[i].markerColor));
    EXPECT_EQ(doc_->underlineColors[start + i], i < 2 ? kRed : kGreen);
    markers.push_back(links_[i].markerColor);
  }
  // Sorting comes first because std::unique finds only equal neighbours.
  std::sort(markers.begin(), markers.end());
  EXPECT_EQ(std::unique(markers.begin(), markers.end()), markers.end()) << "every character its own marker";
}

TEST_F(DocHyperlinksTest, LinksToBookmarksShareTheTargetMarker) {
  doc_->AppendLink("first", kBlue, "", "Chapter", "Chapter");
  doc_->Append(" and ", kBlack);
  doc_->AppendLink("second", kBlue, "", "chapter", "chapter");  // the name in another case
  doc_->Append(" and ", kBlack);
  doc_->AppendLink("lost", kBlue, "", "nowhere", "nowhere");
  doc_->Append(" and ", kBlack);
  doc_->AppendLink("empty", kBlue, "", "point", "point");
  doc_->Append(". ", kBlack);
  const int target = doc_->Append("Chapter two", kRed);
  // The bookmark covers the seven letters of "Chapter" and leaves " two" outside.
  doc_->AddBookmark("Chapter", target, target + 7);
  // Start and end are equal, so this bookmark has a place but no characters.
  doc_->AddBookmark("point", target + 3, target + 3);
  const std::vector<int> before = doc_->colors;
  ASSERT_FALSE(Mark().empty());
  ASSERT_EQ(links_.size(), 4u);
  const DOC_HYPERLINK_INFO &first = links_[0], &second = links_[1], &lost = links_[2], &empty = links_[3];
  EXPECT_EQ(first.internal, 1u);
  EXPECT_EQ(second.internal, 1u);
  // Both links lead to one bookmark, whose first character can carry only one colour, so they have
  // to agree on the target marker.
  EXPECT_EQ(first.targetMarkerColor, second.targetMarkerColor);
  EXPECT_EQ(first.targetOriginalColor, static_cast<std::uint32_t>(kRed));
  EXPECT_EQ(second.targetOriginalColor, static_cast<std::uint32_t>(kRed));
  // Only one record may be waiting for a shared target. Each later link to it takes that role, so
  // here the first has 0 and the second 1.
  EXPECT_EQ(first.pending, 0u) << "the later link took the target over";
  EXPECT_EQ(second.pending, 1u);
  ExpectFresh(first.targetMarkerColor, before);
  // Only the bookmark's first character carries the target marker.
  EXPECT_EQ(doc_->savedColors[target], static_cast<int>(first.targetMarkerColor));
  for (int i = target + 1; i < static_cast<int>(doc_->text.size()); ++i) EXPECT_EQ(doc_->savedColors[i], kRed);
  EXPECT_EQ(lost.internal, 0u) << "no such bookmark";
  // A bookmark without characters: internal, with a target marker that no
  // text carries.
  EXPECT_EQ(empty.internal, 1u);
  ExpectFresh(empty.targetMarkerColor, before);
  EXPECT_NE(empty.targetMarkerColor, first.targetMarkerColor);
  EXPECT_EQ(std::count(doc_->savedColors.begin(), doc_->savedColors.end(), static_cast<int>(empty.targetMarkerColor)),
            0);
  // ShowHidden was switched on for the search and back off.
  const auto on = std::find(doc_->calls.begin(), doc_->calls.end(), "Bookmarks.ShowHidden true");
  ASSERT_NE(on, doc_->calls.end());
  // The search begins at the switching on, so only a switching off that comes after it counts.
  EXPECT_NE(std::find(on, doc_->calls.end(), "Bookmarks.ShowHidden false"), doc_->calls.end());
}

TEST_F(DocHyperlinksTest, ColoursAreCollectedAtTheCoarsestLevel) {
  // A sentence of one colour is read once; a mixed one word by word, a
  // mixed word character by character; the marker avoids them all.
  doc_->Append("One colour only. ", 0x111111 * 3);
  doc_->Append("Mixed ", kBlack);
  // "wo" and "rd. " join into one word of two colours, which forces the reading down to single
  // characters.
  const int w = doc_->Append("wo", 0x00AA00);
  doc_->Append("rd. ", 0x0000AA);
  doc_->AppendLink("link", kBlue, "http://a/", "", "http://a/");
  Mark();
  ASSERT_EQ(links_.size(), 1u);
  // The grey 0x333333 is the first sentence's 0x111111 * 3.
  ExpectFresh(links_[0].markerColor, {0x333333, 0x00AA00, 0x0000AA});
  // The two words are "Mixed " and "word. "; the sentences of one colour are not split.
  EXPECT_EQ(std::count(doc_->calls.begin(), doc_->calls.end(), "Words.Item"), 2) << "the mixed sentence's words only";
  // Its mixed word ("word. ") by character, then the link's characters.
  EXPECT_EQ(std::count(doc_->calls.begin(), doc_->calls.end(), "Characters.Item"), 6 + 4);
  EXPECT_EQ(doc_->text.substr(w, 6), "word. ");
}

TEST_F(DocHyperlinksTest, CancelDuringTheColourCollectionQuits) {
  doc_->Append("First. Second. ", kBlack);
  doc_->AppendLink("link", kBlue, "http://a/", "", "http://a/");
  // Sets the flag while the first sentence is being fetched, so the cancel arrives in the middle
  // of the collection and not before the run.
  doc_->onCall = [](const std::string& member) {
    if (member == "Sentences.Item") GetCancelFlag() = true;
  };
  EXPECT_EQ(Mark(), "");
  // A cancelled run gives no copy but still has to clean up: the document is closed and the word
  // processor quits.
  EXPECT_TRUE(doc_->closed);
  EXPECT_TRUE(doc_->quit);
  EXPECT_EQ(doc_->savedAs, "");
}

TEST_F(DocHyperlinksTest, FailuresEndTheRunOrAreSteppedOver) {
  struct Case {
    const char* member;
    bool copyMade;
    const char* logLine;
  };
  // The steps that only gather information (bookmarks, shapes, sentences) may fail, and the copy
  // is still made. Without the document, its links, the recolouring or the saving there is no
  // usable copy, so those failures end the run with an empty path.
  const Case cases[] = {
      {"Create", false, ""},
      {"Open", false, "Close DOC file: /work/report.doc"},
      {"Hyperlinks", false, "Close DOC file"},
      {"Bookmarks", true, "Error getting bookmarks"},
      {"InlineShapes", true, "Error with the shapes"},
      {"Sentences", true, "Error with the sentences / words / chars"},
      {"Font.SetColor", false, "Error with changing hyperlinks color"},
      {"SaveAs", false, "Error saving the temp DOC file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // A new document for each case, since failures, recorded calls and changed colours stay with
    // the old one.
    doc_ = std::make_shared<MemoryDoc>();
    doc_->Append("Text. ", kBlack);
    doc_->AppendLink("inside", kBlue, "", "mark", "mark");
    doc_->AddBookmark("mark", 0, 4);
    doc_->shapeColors = {0x222222};
    doc_->failures[c.member] = "failed on purpose";
    // The log grows over all cases. Searching from its size before the run keeps a line of an
    // earlier case, such as "Close DOC file", from passing for this one.
    const size_t logged = Log().size();
    const std::string copy = Mark();
    EXPECT_EQ(!copy.empty(), c.copyMade);
    EXPECT_NE(Log().find(c.logLine, logged), std::string::npos);
    // When the word processor could not be created, there is nothing to quit.
    EXPECT_EQ(doc_->quit, std::string(c.member) != "Create");
    if (std::string(c.member) == "Bookmarks") {
      ASSERT_EQ(links_.size(), 1u);
      // The bookmark "mark" does exist in the document; the link counts as not internal because
      // the list of bookmarks could not be read.
      EXPECT_EQ(links_[0].internal, 0u) << "bookmarks not listed are not found";
    }
  }
}

TEST_F(DocHyperlinksTest, MarkedCopyForPrintingCarriesTheRecordsForTheConverter) {
  doc_->Append("Go ", kBlack);
  // Text and address are both longer than their fields in the record, which shows that they are
  // cut and do not run into the next field.
  doc_->AppendLink(std::string(1200, 'x'), kBlue, "http://long/" + std::string(1200, 'y'), "", "n");
  doc_->AppendLink("back", kBlue, "", "top", "top");
  doc_->AddBookmark("top", 0, 2);
  const MarkedCopy marked = MarkHyperlinksForPrinting("/work/report.doc", apptest::MemoryWordFactory(doc_));
  ASSERT_FALSE(marked.path.empty());
  const std::string stem = std::filesystem::path(marked.path).stem().string();
  EXPECT_EQ(LinksFilePath(marked.path), dir_ / ("Microsoft Word - " + stem + ".tmp"));
  // Two underscores, eight characters and two underscores make 12.
  EXPECT_EQ(stem.size(), 12u) << "__XXXXXXXX__";
  // The records as the converter reads them back from the links file.
  const std::string linksFile = LinksFilePath(marked.path);
  ASSERT_TRUE(spl2pdf::WriteLinksFile(linksFile, marked.links));
  // The file has four bytes ahead of the records and 3024 for each: 4 + 2 * 3024 = 6052. A changed
  // record layout shows up here first.
  EXPECT_EQ(std::filesystem::file_size(linksFile), 4u + 2 * 3024u);
  const auto records = spl2pdf::ReadLinksFile(linksFile);
  ASSERT_EQ(records.size(), 2u);
  // 999 characters and the closing zero fill a field of 1000, so a cut text still ends properly.
  EXPECT_EQ(std::strlen(records[0].text), 999u) << "cut to its field";
  EXPECT_EQ(std::strlen(records[0].address), 999u);
  EXPECT_STREQ(records[1].text, "back");
  EXPECT_EQ(records[1].internal, 1u);
  EXPECT_EQ(records[1].targetOriginalColor, static_cast<std::uint32_t>(kBlack));
  // The bookmark "top" starts at position 0, so the first character of the document carries its
  // target marker.
  EXPECT_EQ(doc_->savedColors[0], static_cast<int>(records[1].targetMarkerColor));

  // A document without hyperlinks: nothing to print from a copy.
  doc_ = std::make_shared<MemoryDoc>();
  doc_->Append("No links here.", kBlack);
  const MarkedCopy none = MarkHyperlinksForPrinting("/work/report.doc", apptest::MemoryWordFactory(doc_));
  EXPECT_EQ(none.path, "");
  EXPECT_TRUE(none.links.empty());
}

}  // namespace
