// The Word automation on the real word processor (LibreOfficeKit in this
// process), judged by independent tools: a corpus PDF is converted, its .doc
// opened, edited and saved as .doc and as PDF, and the cache takes the saved
// PDF back. One office serves every case (it starts once per process), so
// this program runs as one CTest case.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/AppLog.h"
#include "app/PdfToDocJob.h"
#include "app/WordAutomation.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/HiddenInstance.h"
#include "platform/wordproc/LibreOfficeHost.h"
#include "platform/wordproc/LibreOfficeInternal.h"

#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include "platform/wordproc/Office.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WordTestSupport.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

const std::string kCorpusPdf = std::string(QUARNEL_CORPUS_DIR) + "/pdftex-enumerate.pdf";

// One scratch folder, registry, profile and message-box script for the
// whole program.
class OfficeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("quarnel-office-flow-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    setenv(wordproc::kOfficeProfileSetting, (root / "profile").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", root.c_str(), 1);
    win::SetRegistryPath((root / "registry.db").string());
    SetReportProgram("");
    boxes = std::make_shared<win::ScriptedMessageBoxHandler>();
    win::SetMessageBoxHandler(boxes);
  }
  void TearDown() override {
    win::SetRegistryPath({});
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::filesystem::path root;
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes;
};

OfficeEnvironment* g_env = nullptr;

std::string Path(const std::string& name) { return (g_env->root / name).string(); }

std::unique_ptr<WordAutomation> MakeAutomation(apptest::RecordingMainWindow& window, Receiver& receiver) {
  auto automation = std::make_unique<WordAutomation>(wordproc::CreateLibreOfficeHost(), &window);
  automation->m_pReceiver = &receiver;
  return automation;
}

// The names of a compound file's streams, read by olefile.
std::string OleStreams(const std::string& path) {
  return RunCommand(std::string(testsupport::Python()) +
                    " -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); print(' '.join('/'.join(e) for e in o.listdir()))\" " +
                    ShellQuote(path) + " 2>&1");
}

void ExpectWordDocument(const std::string& path) {
  const std::string streams = OleStreams(path);
  EXPECT_NE(streams.find("WordDocument"), std::string::npos) << path << ": " << streams;
  EXPECT_NE(streams.find("1Table"), std::string::npos) << path << ": " << streams;
}

TEST(OfficeHost, SecondInitialisationHandsBackTheSameOffice) {
  LibreOfficeKit* first = wordproc::InProcessOffice();
  ASSERT_NE(first, nullptr);
  const std::string program = wordproc::FindOfficeProgramFolder();
  LibreOfficeKit* second = lok_init_2(program.c_str(), wordproc::FileUrl(Path("other-profile")).c_str());
  EXPECT_EQ(first, second) << "a second lok_init must not start a second office";
  EXPECT_FALSE(wordproc::InProcessOfficeVersion().empty());
}

TEST(OfficeFlow, ConvertOpenEditAndSaveAsDocAndPdf) {
  if (!std::filesystem::exists(kCorpusPdf)) GTEST_SKIP() << "corpus missing";
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);

  const std::string pdf = Path("enumerate.pdf");
  std::filesystem::copy_file(kCorpusPdf, pdf);
  automation->OpenPdf(pdf);
  ASSERT_TRUE(receiver.WaitForOpen(300)) << "the conversion failed";
  automation->ContinueOpenPdfFile();
  ASSERT_TRUE(automation->m_bDocumentOpen);
  ExpectWordDocument(automation->m_strDocFile);
  EXPECT_TRUE(automation->m_doc->Saved());
  EXPECT_EQ(window.titles.back(), "Quarnel - enumerate.pdf");

  // A command of the macro template changes the document.
  automation->RunMacro("EditSelectAll");
  automation->RunMacro("Bold");
  EXPECT_NE(automation->m_font->Bold(), 0);
  EXPECT_FALSE(automation->m_doc->Saved());
  automation->SetFontName("Liberation Mono");
  EXPECT_EQ(automation->GetFontName(), "Liberation Mono");

  const std::string target = Path("enumerate-saved.pdf");
  window.answers = {target};
  ASSERT_TRUE(automation->SavePdf(false));
  EXPECT_EQ(receiver.Events().back(), "SaveFinished");
  automation->ContinueFileSave();
  EXPECT_TRUE(automation->m_doc->Saved());
  EXPECT_EQ(automation->m_strPdfFile, target);

  // The judges: the .doc is a Word document, the PDF has the pages, the
  // text and the bold monospaced font of the edit.
  ExpectWordDocument(automation->m_strDocFile);
  const std::string info = RunCommand("pdfinfo " + ShellQuote(target) + " 2>&1");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  const std::string text = RunCommand("pdftotext " + ShellQuote(target) + " - 2>&1");
  EXPECT_NE(text.find("enumerate package"), std::string::npos) << text.substr(0, 400);
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(target) + " 2>&1");
  EXPECT_NE(fonts.find("LiberationMono-Bold"), std::string::npos) << fonts;

  // Opening the saved PDF again takes its .doc from the cache, also after a
  // restart (a new automation reads the cache the old one wrote).
  const std::string doc = automation->m_strDocFile;
  automation->CloseDocument();
  EXPECT_TRUE(std::filesystem::exists(doc)) << "a cached .doc is kept";
  automation.reset();
  auto again = MakeAutomation(window, receiver);
  std::atomic<int> jobs{0};
  again->m_startJob = [&](const PdfToDocJob&) { return ++jobs, true; };
  again->OpenPdf(target);
  EXPECT_EQ(jobs, 0);
  EXPECT_TRUE(again->m_bDocumentOpen);
  EXPECT_EQ(again->m_strDocFile, doc);
  EXPECT_NE(again->m_font->Bold(), 0) << "the cached .doc holds the edit";

  // Its files gone, the entry no longer counts: the PDF is converted again.
  again->CloseDocument();
  std::filesystem::remove(doc);
  again->OpenPdf(target);
  EXPECT_EQ(jobs, 1);
}

TEST(OfficeHost, PdfExportTakesTheFilterOptions) {
  auto host = wordproc::CreateLibreOfficeHost();
  host->CreateNew();
  auto doc = host->ActiveDocument();
  const std::string pdf = Path("secret.pdf");
  doc->SaveAs(pdf, wordproc::wdFormatPDF,
              R"({"EncryptFile":{"type":"boolean","value":"true"},)"
              R"("DocumentOpenPassword":{"type":"string","value":"open sesame"}})");
  int status = 0;
  RunCommand("qpdf --requires-password " + ShellQuote(pdf), &status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the PDF must need a password";
  const std::string info = RunCommand("pdfinfo -upw 'open sesame' " + ShellQuote(pdf) + " 2>&1");
  EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;

  // A .doc written by the host is a Word document; a new document is saved.
  const std::string saved = Path("new.doc");
  host->Save(saved, false);
  ExpectWordDocument(saved);
  EXPECT_TRUE(doc->Saved());
  EXPECT_THROW(host->Save(saved, false), wordproc::AutomationError) << "no overwrite without leave";
}

TEST(OfficeHost, BadFilesAndTargetsAreClearErrors) {
  auto host = wordproc::CreateLibreOfficeHost();
  apptest::WriteFile(Path("damaged.doc"), std::string(3000, 'x'));
  apptest::WriteFile(Path("truncated.doc"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "short");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing", Path("nothing.doc")},
      {"not a Word file", Path("damaged.doc")},
      {"truncated compound file", Path("truncated.doc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      host->Open(c.path);
      ADD_FAILURE() << "opened";
    } catch (const wordproc::AutomationError& error) {
      EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(host->ActiveDocument(), wordproc::AutomationError);

  // A save into a folder that does not exist fails, and an existing file is
  // never left half-written.
  host->CreateNew();
  EXPECT_THROW(host->Save(Path("no/such/folder/x.doc"), true), wordproc::AutomationError);
  const std::string existing = Path("existing.pdf");
  apptest::WriteFile(existing, "keep me");
  EXPECT_THROW(host->ActiveDocument()->SaveAs(existing, 99), wordproc::AutomationError);
  EXPECT_EQ(apptest::ReadFile(existing), "keep me");
}

TEST(OfficeFlow, DamagedWorkingDocIsReportedAndNothingIsLost) {
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);
  const std::string doc = Path("__DEAD0000__.doc");
  apptest::WriteFile(doc, "garbage, not a Word file");
  const size_t before = g_env->boxes->Shown().size();
  EXPECT_FALSE(automation->OpenDocFile(doc));
  auto shown = g_env->boxes->Shown();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().text.rfind("Could not open file because of error:\n", 0), 0u);
  EXPECT_EQ(apptest::ReadFile(doc), "garbage, not a Word file");
  // The host still works afterwards.
  EXPECT_TRUE(automation->NewDocument());
  EXPECT_TRUE(automation->m_bDocumentOpen);
}

TEST(OfficeHost, HiddenInstanceRunsBesideTheHostedOffice) {
  // The hosted office of this process is running; a hidden one starts beside
  // it and leaves the hosted document alone.
  auto host = wordproc::CreateLibreOfficeHost();
  host->CreateNew();
  const std::string doc = Path("hidden.doc");
  host->Save(doc, true);
  auto app = wordproc::CreateHiddenApplication();
  auto copy = app->Documents()->Open(doc, {.readOnly = true});
  EXPECT_EQ(copy->Bookmarks()->Count(), 0);
  copy->Close(false);
  app->Quit(false);
  EXPECT_TRUE(host->ActiveDocument()->Saved());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_env = new OfficeEnvironment;
  ::testing::AddGlobalTestEnvironment(g_env);
  const int result = RUN_ALL_TESTS();
  // The office is not shut down: its exit from static destructors is not
  // reliable, and the process ends here anyway.
  std::fflush(nullptr);
  _exit(result);
}
