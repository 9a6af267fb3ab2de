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
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("hidden-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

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
  EXPECT_THROW(marks->Item(3), wordproc::AutomationError);

  // Saved as a Word 97-2003 document and as PDF, judged by olefile and poppler.
  const std::string docPath = (dir_ / "copy.doc").string();
  doc->SaveAs(docPath, wordproc::wdFormatDocument, {});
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
  wordproc::SetPrintHandler("Quarnel Component", [&](const std::string& file, const std::string& title) {
    printed = RunCommand("pdftotext " + ShellQuote(file) + " - 2>&1") + "|" + title;
    return true;
  });
  app->SetActivePrinter("Quarnel Component");
  doc->PrintOut();
  wordproc::SetPrintHandler("Quarnel Component", nullptr);
  EXPECT_NE(printed.find("Hidden instance text."), std::string::npos) << printed;
  EXPECT_NE(printed.find("|links.rtf"), std::string::npos) << printed;

  doc->Close(false);
  EXPECT_THROW(doc->Saved(), wordproc::AutomationError);
  app->Quit(false);
  EXPECT_THROW(app->Documents(), wordproc::AutomationError);
  EXPECT_EQ(RunCommand("cat " + ShellQuote(rtf)), kRtf) << "a read-only copy changes nothing";
}

TEST_F(HiddenInstanceTest, MissingFileAndAnOfficeThatDoesNotStart) {
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  {
    auto app = wordproc::CreateHiddenApplication();
    EXPECT_THROW(app->Documents()->Open((dir_ / "none.doc").string()), wordproc::AutomationError);
    // Destroyed without Quit: the office is ended anyway.
  }
  // A program folder whose soffice.bin fails at once.
  const std::filesystem::path program = dir_ / "program";
  std::filesystem::create_directories(program);
  const std::string office = Write("program/soffice.bin", "#!/bin/sh\nexit 3\n");
  ::chmod(office.c_str(), 0755);
  setenv(wordproc::kOfficeProgramSetting, program.c_str(), 1);
  try {
    wordproc::CreateHiddenApplication();
    ADD_FAILURE() << "started";
  } catch (const wordproc::AutomationError& error) {
    EXPECT_NE(std::string(error.what()).find("could not be started: it ended with exit code 3"), std::string::npos)
        << error.what();
  }
  setenv(wordproc::kOfficeProgramSetting, (dir_ / "nothing").c_str(), 1);
  try {
    wordproc::CreateHiddenApplication();
    ADD_FAILURE() << "started";
  } catch (const wordproc::AutomationError& error) {
    EXPECT_STREQ(error.what(), wordproc::kNotInstalledError);
  }
  unsetenv(wordproc::kOfficeProgramSetting);
}

}  // namespace
