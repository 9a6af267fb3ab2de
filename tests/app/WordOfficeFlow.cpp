// The Word automation on the real word processor (LibreOfficeKit in this
// process), judged by independent tools: a corpus PDF is converted, its .doc
// opened, edited and saved as .doc and as PDF, and the cache takes the saved
// PDF back. One office serves every case (it starts once per process), so
// this program runs as one CTest case.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/AppLog.h"
#include "app/PdfSettingsPages.h"
#include "app/PdfToDocJob.h"
#include "app/WordAutomation.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/HiddenInstance.h"
#include "platform/wordproc/LibreOfficeHost.h"
#include "platform/wordproc/LibreOfficeInternal.h"

#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include "platform/wordproc/Office.h"
#include "spl2pdf/PDFPrinter.h"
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

// The security of the settings, judged by qpdf: the Word road gives a PDF the
// same security as the printer road's converter does for the same settings,
// whether the export or the later rewrite applied it.
TEST(OfficeSave, SettingsGiveTheSameSecurityAsThePrinterRoad) {
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);
  ASSERT_TRUE(automation->NewDocument());
  automation->m_selection->TypeText("Secured text");
  struct Case {
    const char* what;
    int level, reqOpen, reqPerm, print, modify, copy, comment, forms, assembly;
  };
  const Case cases[] = {
      {"RC4 128, printing only (export)", 2, 1, 1, 1, 0, 0, 0, 0, 0},
      {"RC4 128, copy and forms, no open password (export)", 2, 0, 1, 0, 0, 1, 0, 1, 0},
      {"RC4 128, all but assembly (export)", 2, 1, 1, 1, 1, 1, 1, 1, 0},
      {"RC4 128, open password only (rewrite)", 2, 1, 0, 1, 1, 1, 1, 1, 1},
      {"RC4 128, modifying only (rewrite)", 2, 0, 1, 0, 1, 0, 0, 0, 0},
      {"RC4 40 (rewrite)", 1, 1, 1, 1, 0, 1, 0, 0, 0},
      {"AES 128 (rewrite)", 3, 1, 1, 0, 0, 0, 1, 1, 1},
  };
  auto encrypt = [](const std::string& pdf, const std::string& password) {
    const std::string out = RunCommand("qpdf --json --json-key=encrypt --password=" + ShellQuote(password) + " " +
                                       ShellQuote(pdf) + " 2>/dev/null");
    auto json = nlohmann::json::parse(out, nullptr, false);
    return json.is_discarded() ? nlohmann::json() : json["encrypt"];
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintPdfSettings s;
    s.EncryptLevel = c.level;
    s.ReqPasswd1 = c.reqOpen;
    s.Passwd1 = "open pw";
    s.ReqPasswd2 = c.reqPerm;
    s.Passwd2 = "owner \"pw\"";
    s.Printing = c.print;
    s.ModifyDoc = c.modify;
    s.ContentCopyingOrExtraction = c.copy;
    s.Commenting = c.comment;
    s.FormFieldFillInOrSigning = c.forms;
    s.DocumentAssembly = c.assembly;
    s.Title = "Case " + std::to_string(++n);
    const std::string word = Path("word-" + std::to_string(n) + ".pdf");
    window.answers = {word};
    window.editSettings = [&](PrintPdfSettings& edited) { edited = s; };
    ASSERT_TRUE(automation->SavePdf(true));
    // The printer road's converter, on one empty page.
    const std::string printer = Path("printer-" + std::to_string(n) + ".pdf");
    {
      spl2pdf::PDFPrinter converter;
      ASSERT_TRUE(converter.CreateDocument());
      ASSERT_TRUE(converter.BeginPage(612 * 65536, 792 * 65536));
      converter.EndPage();
      ASSERT_TRUE(converter.SaveDocument(printer.c_str(), &s, nullptr));
    }
    const std::string open = c.reqOpen ? s.Passwd1 : "";
    for (const std::string& password : {open, c.reqPerm ? s.Passwd2 : open}) {
      const nlohmann::json a = encrypt(word, password), b = encrypt(printer, password);
      ASSERT_TRUE(a.is_object()) << "unreadable with " << password;
      EXPECT_EQ(a["capabilities"], b["capabilities"]) << a.dump() << "\n" << b.dump();
      EXPECT_EQ(a["userpasswordmatched"], b["userpasswordmatched"]);
      EXPECT_EQ(a["ownerpasswordmatched"], b["ownerpasswordmatched"]);
      for (const char* key : {"R", "bits", "method"}) EXPECT_EQ(a["parameters"][key], b["parameters"][key]) << key;
    }
    const std::string upw = open.empty() ? "" : "-upw " + ShellQuote(open) + " ";
    const std::string info = RunCommand("pdfinfo " + upw + ShellQuote(word) + " 2>&1");
    EXPECT_NE(info.find("Title:           " + s.Title), std::string::npos) << info;
    const std::string text = RunCommand("pdftotext " + upw + ShellQuote(word) + " - 2>&1");
    EXPECT_NE(text.find("Secured text"), std::string::npos) << text;
    automation->ContinueFileSave();
  }
}

// The whole road: a PDF opened, edited, saved through the save dialog's
// pages with a title and an open password, judged by qpdf and poppler; the
// next Save goes without the dialog and keeps both.
TEST(OfficeSave, EditedPdfSavedWithTitleAndOpenPassword) {
  if (!std::filesystem::exists(kCorpusPdf)) GTEST_SKIP() << "corpus missing";
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);
  const std::string pdf = Path("to-protect.pdf");
  std::filesystem::copy_file(kCorpusPdf, pdf);
  automation->OpenPdf(pdf);
  ASSERT_TRUE(receiver.WaitForOpen(300)) << "the conversion failed";
  automation->ContinueOpenPdfFile();
  automation->m_selection->TypeText("Edited by Quarnel. ");

  // The user's work on the pages: a title, the open-password box (which
  // brings the first non-zero level), first without a password (refused),
  // then with one.
  std::vector<std::string> refusals;
  window.editSettings = [&](PrintPdfSettings& record) {
    PdfSettingsPagesData pages;
    ExchangePdfSettings(pages, record, false);
    pages.description.title = "Protected report";
    const bool before = pages.security.AnyPasswordRequired();
    pages.security.openPasswordRequired = 1;
    const SecurityControlsEnabled enabled = UpdateSecurityMembers(pages.security, before);
    EXPECT_TRUE(enabled.openPassword);
    EXPECT_EQ(pages.security.encryptionLevel, 1);
    if (const SecurityProblem problem = ValidateSecurityMembers(pages.security); problem.message)
      refusals.push_back(problem.message);
    pages.security.openPassword = "op3n sesame";
    ASSERT_EQ(ValidateSecurityMembers(pages.security).message, nullptr);
    ExchangePdfSettings(pages, record, true);
  };
  const std::string target = Path("to-protect-modified.pdf");
  window.answers = {target};
  ASSERT_TRUE(automation->SavePdf(false));
  EXPECT_EQ(window.proposals.back(), target) << "the proposal is the PDF's name with -modified";
  EXPECT_EQ(refusals, std::vector<std::string>{"You must supply a password to open document"});
  automation->ContinueFileSave();

  auto judge = [&] {
    int status = 0;
    RunCommand("qpdf --requires-password " + ShellQuote(target), &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "qpdf must find that the PDF needs a password";
    const std::string info = RunCommand("pdfinfo -upw 'op3n sesame' " + ShellQuote(target) + " 2>&1");
    EXPECT_NE(info.find("Title:           Protected report"), std::string::npos) << info;
    EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;
    const std::string text = RunCommand("pdftotext -upw 'op3n sesame' " + ShellQuote(target) + " - 2>&1");
    EXPECT_NE(text.find("Edited by Quarnel."), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("enumerate package"), std::string::npos);
    EXPECT_NE(RunCommand("pdfinfo " + ShellQuote(target) + " 2>&1").find("Incorrect password"), std::string::npos);
  };
  judge();
  EXPECT_NE(RunCommand("qpdf --requires-password " + ShellQuote(pdf) + "; echo $?"), "0\n")
      << "the opened PDF is untouched";

  // A second edit and Save: no dialog, as the cache says, and the PDF keeps
  // its title and password.
  automation->m_selection->TypeText("Once more. ");
  const size_t dialogs = window.proposals.size();
  ASSERT_TRUE(automation->SavePdf(false));
  EXPECT_EQ(window.proposals.size(), dialogs);
  automation->ContinueFileSave();
  judge();
  EXPECT_NE(RunCommand("pdftotext -upw 'op3n sesame' " + ShellQuote(target) + " - 2>&1").find("Once more."),
            std::string::npos);
}

// A full disk: the office fails in the middle of writing the PDF; the user is
// told, and nothing is left under the target's name.
TEST(OfficeSave, FullDiskLeavesNothingBehind) {
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);
  ASSERT_TRUE(automation->NewDocument());
  for (int i = 0; i < 40; ++i) automation->m_selection->TypeText("A line of text that makes the PDF bigger. ");
  apptest::ScopedTmpfs small(Path("small"), "16k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system: this process may not mount";
  const std::string target = small.path() + "/full.pdf";
  window.answers = {target};
  const size_t shown = g_env->boxes->Shown().size();
  EXPECT_FALSE(automation->SavePdf(false));
  ASSERT_EQ(g_env->boxes->Shown().size(), shown + 1);
  EXPECT_EQ(g_env->boxes->Shown().back().text.rfind("Could not save the PDF file because of error:\n", 0), 0u)
      << g_env->boxes->Shown().back().text;
  EXPECT_TRUE(std::filesystem::is_empty(small.path()));
  EXPECT_FALSE(automation->m_doc->Saved()) << "the document still counts as changed";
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
