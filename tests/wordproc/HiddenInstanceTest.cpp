// The hidden second instance: a headless LibreOffice of its own, driven
// through UNO.
#include "platform/wordproc/HiddenInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/wordproc/Office.h"
#include "platform/wordproc/Printers.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

class HiddenInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test a folder of its own; what an earlier run
    // left under the same name is removed first.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("hidden-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps the bytes as given, which the comparison with the source file relies on. The
  // name may contain a subfolder, but that folder must exist already.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

// An RTF document with two bookmarks, which Word and LibreOffice both read.
constexpr const char* kRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 "
    "Hidden {\\*\\bkmkstart first}instance{\\*\\bkmkend first} text. "
    "Second {\\*\\bkmkstart second}mark{\\*\\bkmkend second}.\\par}";

TEST_F(HiddenInstanceTest, OpensSavesPrintsAndQuits) {
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  const std::string rtf = Write("links.rtf", kRtf);
  auto app = wordproc::CreateHiddenApplication();
  EXPECT_FALSE(app->Visible());
  auto doc = app->Documents()->Open(rtf, {.readOnly = true});
  EXPECT_EQ(app->Documents()->Count(), 1);
  EXPECT_TRUE(doc->Saved());
  auto marks = doc->Bookmarks();
  ASSERT_EQ(marks->Count(), 2);
  EXPECT_EQ(marks->Item(1)->Name(), "first");
  EXPECT_EQ(marks->Item(2)->Name(), "second");
  // Items count from 1, so with two bookmarks 3 is the first index past the end and must throw,
  // not return null.
  EXPECT_THROW(marks->Item(3), wordproc::AutomationError);

  // Saved as a Word 97-2003 document and as PDF, judged by olefile and poppler.
  const std::string docPath = (dir_ / "copy.doc").string();
  doc->SaveAs(docPath, wordproc::wdFormatDocument, {});
  // Looks for the stream that a binary Word file keeps its text in, so an RTF or a zip file under
  // a .doc name would not pass. Standard error is merged in, so a Python failure shows up in the
  // comparison.
  const std::string streams =
      RunCommand(std::string(testsupport::Python()) +
                 " -c \"import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).exists('WordDocument'))\" " +
                 ShellQuote(docPath) + " 2>&1");
  EXPECT_EQ(streams, "True\n");
  const std::string pdf = (dir_ / "copy.pdf").string();
  doc->SaveAs(pdf, wordproc::wdFormatPDF, {});
  EXPECT_NE(RunCommand("pdftotext " + ShellQuote(pdf) + " - 2>&1").find("Hidden instance text."), std::string::npos);

  // PrintOut goes to the active printer; a registered printer gets a PDF.
  std::string printed;
  // The text is extracted inside the handler, while the file is at hand, and joined to the title
  // with a bar, so that one string can be searched for both.
  wordproc::SetPrintHandler("Quarnel Component", [&](const std::string& file, const std::string& title) {
    printed = RunCommand("pdftotext " + ShellQuote(file) + " - 2>&1") + "|" + title;
    return true;
  });
  app->SetActivePrinter("Quarnel Component");
  doc->PrintOut();
  // The handler refers to the local string above, so it is taken out again before the test ends.
  wordproc::SetPrintHandler("Quarnel Component", nullptr);
  EXPECT_NE(printed.find("Hidden instance text."), std::string::npos) << printed;
  EXPECT_NE(printed.find("|links.rtf"), std::string::npos) << printed;

  doc->Close(false);
  // The object is still held, but the document behind it is closed; calls must throw and not
  // answer from old state. The same goes for the application after Quit.
  EXPECT_THROW(doc->Saved(), wordproc::AutomationError);
  app->Quit(false);
  EXPECT_THROW(app->Documents(), wordproc::AutomationError);
  // Compares the source file with the text written at the start, after the saves, the print and
  // the close.
  EXPECT_EQ(RunCommand("cat " + ShellQuote(rtf)), kRtf) << "a read-only copy changes nothing";
}

TEST_F(HiddenInstanceTest, MissingFileAndAnOfficeThatDoesNotStart) {
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  {
    // The block ends the application's life here, before the settings below point to other program
    // folders.
    auto app = wordproc::CreateHiddenApplication();
    EXPECT_THROW(app->Documents()->Open((dir_ / "none.doc").string()), wordproc::AutomationError);
    // Destroyed without Quit: the office is ended anyway.
  }
  // A program folder whose soffice.bin fails at once.
  const std::filesystem::path program = dir_ / "program";
  std::filesystem::create_directories(program);
  // A shell script stands in for the office and ends with code 3, which the error text must name.
  // The new file has no execute permission, so it is set next; otherwise the start would fail for
  // another reason.
  const std::string office = Write("program/soffice.bin", "#!/bin/sh\nexit 3\n");
  ::chmod(office.c_str(), 0755);
  setenv(wordproc::kOfficeProgramSetting, program.c_str(), 1);
  // EXPECT_THROW would check just the type; the message matters here, so the error is caught by
  // hand. ADD_FAILURE reports the case in which nothing is thrown.
  try {
    wordproc::CreateHiddenApplication();
    ADD_FAILURE() << "started";
  } catch (const wordproc::AutomationError& error) {
    EXPECT_NE(std::string(error.what()).find("could not be started: it ended with exit code 3"), std::string::npos)
        << error.what();
  }
  // A folder that does not exist is a different failure from an office that ends early, and has a
  // fixed message of its own that is compared as a whole.
  setenv(wordproc::kOfficeProgramSetting, (dir_ / "nothing").c_str(), 1);
  try {
    wordproc::CreateHiddenApplication();
    ADD_FAILURE() << "started";
  } catch (const wordproc::AutomationError& error) {
    EXPECT_STREQ(error.what(), wordproc::kNotInstalledError);
  }
  // The setting belongs to the whole process; left in place, it would send later tests to the
  // missing folder.
  unsetenv(wordproc::kOfficeProgramSetting);
}

}  // namespace

namespace {

// A document with a web link (with a fragment), a link to a bookmark further
// on, a red word and a table, as RTF that the office turns into a .doc.
constexpr const char* kLinksRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}"
    "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\f0\\fs24 "
    "Visit {\\field{\\*\\fldinst HYPERLINK \"http://example.com/page#frag\"}{\\fldrslt {\\cf1\\ul Example site}}} now. "
    "Go to {\\field{\\*\\fldinst HYPERLINK \\\\l \"target\"}{\\fldrslt {\\cf1\\ul the target}}}.\\par "
    "Some {\\cf2 red} text. Plain sentence.\\par "
    "\\trowd\\cellx3000\\cellx6000 {\\cf3 green cell}\\cell other\\cell\\row\\pard "
    "{\\*\\bkmkstart target}Target{\\*\\bkmkend target} heading here.\\par}";

TEST_F(HiddenInstanceTest, TextModelOfADocWithLinks) {
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  auto app = wordproc::CreateHiddenApplication();
  const std::string doc = (dir_ / "links.doc").string();
  {
    // The office makes the .doc itself, so what is read below has gone through the binary format
    // and does not come straight from the RTF.
    auto rtf = app->Documents()->Open(Write("links.rtf", kLinksRtf), {.readOnly = true});
    rtf->SaveAs(doc, wordproc::wdFormatDocument, {});
    rtf->Close(false);
  }
  auto d = app->Documents()->Open(doc, {.readOnly = true});
  auto links = d->Hyperlinks();
  ASSERT_EQ(links->Count(), 2);
  auto web = links->Item(1);
  EXPECT_EQ(web->TextToDisplay(), "Example site");
  // The target is split at the number sign: the part before it is the address, the part after it
  // the sub-address, and the name holds both.
  EXPECT_EQ(web->Address(), "http://example.com/page");
  EXPECT_EQ(web->SubAddress(), "frag");
  EXPECT_EQ(web->Name(), "http://example.com/page#frag");
  // A COLORREF holds red in its lowest byte and blue in its third, so the RTF's blue 255 reads
  // 0xFF0000.
  EXPECT_EQ(web->Range()->Font()->Color(), 0xFF0000) << "blue, as a COLORREF";
  // The 7 letters of "Example", a blank and the 4 of "site" make 12, so the ninth character is the
  // s.
  EXPECT_EQ(web->Range()->Characters()->Count(), 12);
  EXPECT_EQ(web->Range()->Characters()->Item(9)->Text(), "s");
  auto inner = links->Item(2);
  // A link inside the document has no address, and its name is the bare bookmark without a number
  // sign.
  EXPECT_EQ(inner->Address(), "");
  EXPECT_EQ(inner->SubAddress(), "target");
  EXPECT_EQ(inner->Name(), "target");
  EXPECT_EQ(inner->TextToDisplay(), "the target");

  auto marks = d->Bookmarks();
  ASSERT_EQ(marks->Count(), 1);
  EXPECT_EQ(marks->Item(1)->Name(), "target");
  EXPECT_EQ(marks->Item(1)->Range()->Text(), "Target");

  // Sentences paragraph by paragraph, table cells included; a sentence of
  // two colours reads wdUndefined, its words tell them apart.
  auto sentences = d->Sentences();
  std::vector<std::string> texts;
  for (int i = 1; i <= sentences->Count(); ++i) texts.push_back(sentences->Item(i)->Text());
  // A sentence keeps the blank that follows it, as in "Some red text. ", but the mark that ends a
  // paragraph or cell is not part of the text.
  const std::vector<std::string> expected = {"Visit Example site now. ", "Go to the target.", "Some red text. ",
                                             "Plain sentence.", "green cell", "other", "Target heading here."};
  EXPECT_EQ(texts, expected);
  auto mixed = sentences->Item(3);
  EXPECT_EQ(mixed->Font()->Color(), wordproc::wdUndefined);
  auto words = mixed->Words();
  ASSERT_GE(words->Count(), 3);
  EXPECT_EQ(words->Item(1)->Text(), "Some ");
  EXPECT_EQ(words->Item(2)->Text(), "red ");
  // A word holds the blank after it, which is not red: its characters tell.
  EXPECT_EQ(words->Item(2)->Font()->Color(), wordproc::wdUndefined);
  // The word is "red " with its blank, so character 3 is the d, the last red one.
  EXPECT_EQ(words->Item(2)->Characters()->Item(3)->Font()->Color(), 0x0000FF) << "red, as a COLORREF";
  // The mask drops the top byte, so an automatic colour that is marked there alone compares as 0.
  EXPECT_EQ(words->Item(1)->Font()->Color() & 0xFFFFFF, 0) << "automatic reads as black";
  EXPECT_EQ(sentences->Item(5)->Font()->Color(), 0x008000);
  EXPECT_EQ(d->InlineShapes()->Count(), 0);

  // Colours set through a range reach the saved copy.
  web->Range()->Font()->SetColor(0x123456);
  web->Range()->Font()->SetUnderlineColor(0xFF0000);
  const std::string copy = (dir_ / "copy.doc").string();
  d->SaveAs(copy, wordproc::wdFormatDocument, {});
  d->Close(false);
  // Read from the saved copy after the changed document was closed, so the colour can come only
  // from the file.
  auto again = app->Documents()->Open(copy, {.readOnly = true});
  EXPECT_EQ(again->Hyperlinks()->Item(1)->Range()->Font()->Color(), 0x123456);
  app->Quit(false);
}

}  // namespace
