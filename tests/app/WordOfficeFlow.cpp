// The Word automation on the real word processor (LibreOfficeKit in this
// process), judged by independent tools: a corpus PDF is converted, its .doc
// opened, edited and saved as .doc and as PDF, and the cache takes the saved
// PDF back. One office serves every case (it starts once per process), so
// this program runs as one CTest case.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/AppLog.h"
#include "app/PdfSettingsPages.h"
#include "app/PdfToDocJob.h"
#include "app/PrinterAgent.h"
#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"
#include "spl2pdf/LinksFile.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "platform/win/KnownFolders.h"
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
#include "tests/app/LinkedDocFixture.h"
#include "tests/app/WordTestSupport.h"
#include "tests/support/QpdfJson.h"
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
    apptest::SecurityRow security;
  };
  const Case cases[] = {
      {"RC4 128, printing only (export)", {2, 1, 1, 1, 0, 0, 0, 0, 0}},
      {"RC4 128, copy and forms, no open password (export)", {2, 0, 1, 0, 0, 1, 0, 1, 0}},
      {"RC4 128, all but assembly (export)", {2, 1, 1, 1, 1, 1, 1, 1, 0}},
      {"RC4 128, open password only (rewrite)", {2, 1, 0, 1, 1, 1, 1, 1, 1}},
      {"RC4 128, modifying only (rewrite)", {2, 0, 1, 0, 1, 0, 0, 0, 0}},
      {"RC4 40 (rewrite)", {1, 1, 1, 1, 0, 1, 0, 0, 0}},
      {"AES 128 (rewrite)", {3, 1, 1, 0, 0, 0, 1, 1, 1}},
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
    PrintPdfSettings s = apptest::SecuritySettings(c.security, "open pw", "owner \"pw\"");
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
    const std::string open = c.security.reqOpen ? s.Passwd1 : "";
    for (const std::string& password : {open, c.security.reqPerm ? s.Passwd2 : open}) {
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

  auto judge = [&](const char* edit) {
    apptest::ExpectOpenPasswordPdf(target, "op3n sesame", "Protected report", {edit, "enumerate package"});
  };
  judge("Edited by Quarnel.");
  EXPECT_NE(RunCommand("qpdf --requires-password " + ShellQuote(pdf) + "; echo $?"), "0\n")
      << "the opened PDF is untouched";

  // A second edit and Save: no dialog, as the cache says, and the PDF keeps
  // its title and password.
  automation->m_selection->TypeText("Once more. ");
  const size_t dialogs = window.proposals.size();
  ASSERT_TRUE(automation->SavePdf(false));
  EXPECT_EQ(window.proposals.size(), dialogs);
  automation->ContinueFileSave();
  judge("Once more.");
}

// A full disk: the office fails in the middle of writing the PDF; the user is
// told, and nothing is left under the target's name.
TEST(OfficeSave, FullDiskLeavesNothingBehind) {
  apptest::RecordingMainWindow window;
  apptest::RecordingReceiver receiver;
  auto automation = MakeAutomation(window, receiver);
  automation->m_saveFallback = nullptr;  // the word processor's own save alone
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

// The hosted document as the application sees it, except that the word
// processor refuses to write PDF files: the save must take the printer road.
class RefusingPdfDocument : public wordproc::Document {
 public:
  explicit RefusingPdfDocument(std::shared_ptr<wordproc::Document> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<wordproc::Application> Application() override { return inner_->Application(); }
  std::string FullName() override { return inner_->FullName(); }
  bool Saved() override { return inner_->Saved(); }
  void SetSaved(bool saved) override { inner_->SetSaved(saved); }
  std::shared_ptr<wordproc::Window> ActiveWindow() override { return inner_->ActiveWindow(); }
  void SaveAs(const std::string& path, int format, const std::string& options) override {
    if (format == wordproc::wdFormatPDF) throw wordproc::AutomationError("This Word cannot save PDF files.");
    inner_->SaveAs(path, format, options);
  }
  void PrintOut() override { inner_->PrintOut(); }
  void Close(bool saveChanges) override { inner_->Close(saveChanges); }
  std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() override { return inner_->Hyperlinks(); }
  std::shared_ptr<wordproc::Bookmarks> Bookmarks() override { return inner_->Bookmarks(); }
  std::shared_ptr<wordproc::Ranges> Sentences() override { return inner_->Sentences(); }
  std::shared_ptr<wordproc::InlineShapes> InlineShapes() override { return inner_->InlineShapes(); }

 private:
  std::shared_ptr<wordproc::Document> inner_;
};

class RefusingPdfHost : public wordproc::Host {
 public:
  explicit RefusingPdfHost(std::unique_ptr<wordproc::Host> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<wordproc::Document> ActiveDocument() override {
    return std::make_shared<RefusingPdfDocument>(inner_->ActiveDocument());
  }
  void CreateNew() override { inner_->CreateNew(); }
  void Open(const std::string& path) override { inner_->Open(path); }
  void Save(const std::string& path, bool overwrite) override { inner_->Save(path, overwrite); }
  void Close() override { inner_->Close(); }
  wordproc::Host& inner() { return *inner_; }

 private:
  std::unique_ptr<wordproc::Host> inner_;
};

// The save dialog with its PDF settings sheet, answered by the test.
class SettingsWindow : public apptest::RecordingMainWindow {
 public:
  std::string ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& chosen) override {
    chosen = settings;
    return ShowSavePdfDialog(proposal);
  }
  PrintPdfSettings settings;
};

std::map<int, std::pair<double, double>> PageSizes(const std::string& info) {
  std::map<int, std::pair<double, double>> sizes;
  const std::regex size("Page +([0-9]+) size: +([0-9.]+) x ([0-9.]+) pts");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
    sizes[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3])};
  return sizes;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The printer road from end to end: the virtual printer installed by its
// installer, a converted corpus PDF opened in the real word processor, the
// Word road refused, and the document printed through the spooler model,
// the EMF spool file, the render driver, the printer agent's pipe and the
// spool converter. Judged against the word processor's own PDF of the
// same document, and for its settings.
// The virtual printer installed by its installer into this program's
// registry and spooler folder, with a pipe folder of its own.
struct InstalledVirtualPrinter {
  InstalledVirtualPrinter() {
    std::filesystem::create_directories(g_env->root / "run");
    std::filesystem::permissions(g_env->root / "run", std::filesystem::perms::owner_all);
    int status = 0;
    log = RunCommand(ShellQuote(std::string(QUARNEL_BIN_DIR) + "/quarnel-printer-install") + " </dev/null 2>&1",
                     &status);
    ok = status == 0;
  }
  apptest::ScopedEnv runtime{"XDG_RUNTIME_DIR", (g_env->root / "run").c_str()};
  apptest::ScopedEnv registry{"QUARNEL_REGISTRY", Path("registry.db").c_str()};
  apptest::ScopedEnv spoolerFolder{spooler::kSpoolerFolderSetting, Path("spooler").c_str()};
  bool ok = false;
  std::string log;
};

// A converted corpus PDF opened in a word processor that refuses to write
// PDF files, with the word processor's own PDF of it as the reference.
struct RefusingOffice {
  RefusingOffice() {
    auto owned = std::make_unique<RefusingPdfHost>(wordproc::CreateLibreOfficeHost());
    host = owned.get();
    automation = std::make_unique<WordAutomation>(std::move(owned), &window);
    automation->m_pReceiver = &receiver;
    const std::string pdf = Path("printed-source.pdf");
    std::filesystem::copy_file(kCorpusPdf, pdf, std::filesystem::copy_options::overwrite_existing);
    automation->OpenPdf(pdf);
    if (!receiver.WaitForOpen(300)) return;
    automation->ContinueOpenPdfFile();
    host->inner().ActiveDocument()->SaveAs(reference, wordproc::wdFormatPDF);
    opened = automation->m_bDocumentOpen;
  }
  SettingsWindow window;
  apptest::RecordingReceiver receiver;
  RefusingPdfHost* host = nullptr;
  std::unique_ptr<WordAutomation> automation;
  const std::string reference = Path("reference.pdf");
  bool opened = false;
};

TEST(OfficeFlow, ThePrinterRoadMakesThePdfWhenWordCannot) {
  if (!std::filesystem::exists(kCorpusPdf)) GTEST_SKIP() << "corpus missing";
  InstalledVirtualPrinter printer;
  ASSERT_TRUE(printer.ok) << printer.log;
  RefusingOffice office;
  ASSERT_TRUE(office.opened) << "the conversion failed";
  SettingsWindow& window = office.window;
  apptest::RecordingReceiver& receiver = office.receiver;
  WordAutomation& automation = *office.automation;
  const std::string& reference = office.reference;
  int status = 0;

  window.settings.Title = "Printed through Quarnel Component";
  window.settings.Author = "The printer road";
  window.settings.ReqPasswd1 = 1;
  window.settings.Passwd1 = "open-sesame";
  window.settings.EncryptLevel = 3;

  const std::string target = Path("printed.pdf");
  window.answers = {target};
  ASSERT_TRUE(automation.SavePdf(false));
  ASSERT_TRUE(receiver.WaitForEvent("SaveFinished", 300)) << "the agent never reported the end";
  ASSERT_TRUE(automation.m_printerAgent->WaitFor(std::chrono::seconds(60)));
  const auto events = receiver.Events();
  for (const char* event : {"SaveStarted", "PrintSent", "ConversionStarted", "SaveFinished"})
    EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << event;
  for (const auto& box : g_env->boxes->Shown()) EXPECT_NE(box.text, "Failed to create pdf.");
  automation.ContinueFileSave();
  EXPECT_EQ(automation.m_strPdfFile, target);
  EXPECT_EQ(automation.docCache().Find(target), automation.m_strDocFile);

  // Encrypted with the open password, AES 128.
  RunCommand("qpdf --requires-password " + ShellQuote(target), &status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the PDF must need its password";
  const std::string info = RunCommand("pdfinfo -upw open-sesame -f 1 -l 999 " + ShellQuote(target) + " 2>&1");
  EXPECT_NE(info.find("Title:           Printed through Quarnel Component"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          The printer road"), std::string::npos) << info;
  EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;
  EXPECT_NE(info.find("AES"), std::string::npos) << info;
  EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(target) + " 2>&1").find("Pages:"), std::string::npos)
      << "without the password nothing is read";

  // The pages and their sizes are the word processor's own.
  const std::string referenceInfo = RunCommand("pdfinfo -f 1 -l 999 " + ShellQuote(reference) + " 2>&1");
  const auto expectedSizes = PageSizes(referenceInfo), sizes = PageSizes(info);
  ASSERT_FALSE(expectedSizes.empty()) << referenceInfo;
  ASSERT_EQ(sizes.size(), expectedSizes.size()) << info;
  for (const auto& [page, size] : expectedSizes) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_NEAR(sizes.at(page).first, size.first, 0.5);
    EXPECT_NEAR(sizes.at(page).second, size.second, 0.5);
  }
  // And so is the text, word for word in reading order.
  const std::vector<std::string> expectedWords =
      Words(RunCommand("pdftotext " + ShellQuote(reference) + " - 2>/dev/null"));
  const std::vector<std::string> words =
      Words(RunCommand("pdftotext -upw open-sesame " + ShellQuote(target) + " - 2>/dev/null"));
  ASSERT_GT(expectedWords.size(), 50u);
  std::size_t matched = 0, at = 0;
  for (const std::string& w : expectedWords) {
    const auto found = std::find(words.begin() + static_cast<std::ptrdiff_t>(std::min(at, words.size())), words.end(), w);
    if (found != words.end()) {
      ++matched;
      at = static_cast<std::size_t>(found - words.begin()) + 1;
    }
  }
  EXPECT_GE(matched * 100, expectedWords.size() * 97) << matched << " of " << expectedWords.size() << " words";

  // The job is gone, with its spool file.
  EXPECT_TRUE(spooler::WaitForJobs(30000));
  spooler::PrinterHandle* handle = spooler::OpenPrinter(spooler::kVirtualPrinterName, spooler::PRINTER_ACCESS_USE);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(spooler::GetPrinter(handle)->jobs, 0u);
  spooler::ClosePrinter(handle);
  for (const auto& entry : std::filesystem::directory_iterator(QUARNEL_BIN_DIR))
    EXPECT_NE(entry.path().extension(), ".SPL") << entry.path();
}

// A document with a marked copy: the copy is printed by a second word
// processor, the links file goes with the job, and the converter turns the
// text drawn in the marker colour back into links, drawn in the link's own
// colour. (The marking here is the test's: all the text takes the marker.)
TEST(OfficeFlow, ThePrinterRoadCarriesTheLinksOfAMarkedCopy) {
  if (!std::filesystem::exists(kCorpusPdf)) GTEST_SKIP() << "corpus missing";
  InstalledVirtualPrinter printer;
  ASSERT_TRUE(printer.ok) << printer.log;
  RefusingOffice office;
  ASSERT_TRUE(office.opened) << "the conversion failed";
  WordAutomation& automation = *office.automation;
  constexpr int kMarker = 0x3366CC;  // COLORREF: red 0xCC, green 0x66, blue 0x33
  const std::string marked = Path("__MA7KED00__.doc");
  const std::string linksFile = win::GetTempFolder() + "/Microsoft Word - __MA7KED00__.tmp";
  automation.m_markHyperlinks = [&](const std::string&) {
    automation.RunMacro("EditSelectAll");
    automation.m_selection->Font()->SetColor(kMarker);
    office.host->inner().ActiveDocument()->SaveAs(marked, wordproc::wdFormatDocument);
    MarkedCopy copy;
    copy.path = marked;
    spl2pdf::DOC_HYPERLINK_INFO link{};
    std::snprintf(link.text, sizeof link.text, "%s", "the whole document");
    std::snprintf(link.address, sizeof link.address, "%s", "https://example.org/quarnel");
    link.originalColor = 0;
    link.markerColor = kMarker;
    copy.links = {link};
    return copy;
  };
  const std::string target = Path("linked.pdf");
  office.window.answers = {target};
  ASSERT_TRUE(automation.SavePdf(false));
  EXPECT_FALSE(std::filesystem::exists(marked)) << "the marked copy is deleted once printed";
  ASSERT_TRUE(office.receiver.WaitForEvent("SaveFinished", 300));
  ASSERT_TRUE(automation.m_printerAgent->WaitFor(std::chrono::seconds(60)));
  EXPECT_FALSE(std::filesystem::exists(linksFile)) << "the converter consumes the links file";

  // The links, judged by qpdf: Link annotations with the link's address on
  // the pages, and no border.
  const testsupport::QpdfJson pdf(target);
  ASSERT_TRUE(pdf.ok());
  std::size_t links = 0;
  for (std::size_t page = 0; page < pdf.PageRefs().size(); ++page) {
    const nlohmann::json& annots = pdf.Resolve(testsupport::QpdfJson::Key(pdf.Page(page), "/Annots"));
    for (const auto& ref : annots.is_array() ? annots : nlohmann::json::array()) {
      const nlohmann::json& annot = pdf.Resolve(ref);
      const nlohmann::json& action = pdf.Resolve(testsupport::QpdfJson::Key(annot, "/A"));
      if (testsupport::QpdfJson::Key(annot, "/Subtype") == "/Link" &&
          testsupport::QpdfJson::Key(action, "/URI") == "u:https://example.org/quarnel")
        ++links;
    }
  }
  EXPECT_GT(links, 10u) << "every run of marked text becomes a link";
  // The text is drawn in the link's colour, never in the marker's.
  const std::string text = RunCommand("pdftotext " + ShellQuote(target) + " - 2>&1");
  EXPECT_NE(text.find("enumerate package"), std::string::npos) << text.substr(0, 300);
  // The text is filled in the link's colour, never in the marker's: the
  // page content as qpdf uncompresses it. (The test's crude marking also
  // coloured a frame, which is stroked in it and stays so.)
  const std::string content = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(target) + " - 2>/dev/null");
  EXPECT_EQ(content.find("0.8 0.4 0.2 rg"), std::string::npos);
  EXPECT_NE(content.find("0 0 0 rg"), std::string::npos);
}


// The document's own hyperlinks on the printer road: the hidden word
// processor marks a copy of the saved .doc, the copy is printed with its
// links file, and the spool converter makes web links and links to the
// bookmark's page of them, the text drawn in the document's own colours.
TEST(OfficeFlow, ThePrinterRoadKeepsTheDocumentsHyperlinks) {
  InstalledVirtualPrinter printer;
  ASSERT_TRUE(printer.ok) << printer.log;
  SettingsWindow window;
  apptest::RecordingReceiver receiver;
  auto owned = std::make_unique<RefusingPdfHost>(wordproc::CreateLibreOfficeHost());
  WordAutomation automation(std::move(owned), &window);
  automation.m_pReceiver = &receiver;
  const std::string rtf = Path("study.rtf");
  apptest::WriteFile(rtf, apptest::kLinkedDocRtf);
  ASSERT_TRUE(automation.OpenDocFile(rtf));

  const std::string target = Path("study.pdf");
  window.answers = {target};
  ASSERT_TRUE(automation.SavePdf(false));
  ASSERT_TRUE(receiver.WaitForEvent("SaveFinished", 300)) << "the agent never reported the end";
  ASSERT_TRUE(automation.m_printerAgent->WaitFor(std::chrono::seconds(60)));
  for (const auto& box : g_env->boxes->Shown()) EXPECT_NE(box.text, "Failed to create pdf.");
  for (const auto& entry : std::filesystem::directory_iterator(win::GetTempFolder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind("Microsoft Word - ", 0), 0u) << "the links file is consumed: " << name;
  }

  // The links, judged by qpdf: the web link's address, and the two links to
  // the bookmark going to its page, the second.
  const testsupport::QpdfJson pdf(target);
  ASSERT_TRUE(pdf.ok());
  const std::vector<std::string> pages = pdf.PageRefs();
  ASSERT_EQ(pages.size(), 2u);
  std::size_t web = 0, internal = 0;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    const nlohmann::json& annots = pdf.Resolve(testsupport::QpdfJson::Key(pdf.Page(page), "/Annots"));
    for (const auto& ref : annots.is_array() ? annots : nlohmann::json::array()) {
      const nlohmann::json& annot = pdf.Resolve(ref);
      if (testsupport::QpdfJson::Key(annot, "/Subtype") != "/Link") continue;
      const nlohmann::json& action = pdf.Resolve(testsupport::QpdfJson::Key(annot, "/A"));
      const nlohmann::json& dest = pdf.Resolve(testsupport::QpdfJson::Key(annot, "/Dest"));
      if (testsupport::QpdfJson::Key(action, "/URI") == "u:http://example.com/guide#install") ++web;
      if (dest.is_array() && !dest.empty()) {
        EXPECT_EQ(dest[0], pages[1]) << "a link to the bookmark goes to its page";
        ++internal;
      }
    }
  }
  EXPECT_GE(web, 1u);
  EXPECT_GE(internal, 2u);
  const std::string text = RunCommand("pdftotext " + ShellQuote(target) + " - 2>&1");
  for (const char* words : {"the guide", "our results", "Green words", "Results of the study"})
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;

  // Every fill colour of the pages is one of the document's own: black,
  // white, the links' blue, the bookmark's red and the green text; no
  // marker colour is left.
  const std::string content =
      RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(target) + " - 2>/dev/null");
  const std::regex fill("([0-9.]+) ([0-9.]+) ([0-9.]+) rg");
  std::set<std::string> colours;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), fill); it != std::sregex_iterator(); ++it) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", static_cast<int>(std::stod((*it)[1]) * 255 + 0.5),
                  static_cast<int>(std::stod((*it)[2]) * 255 + 0.5), static_cast<int>(std::stod((*it)[3]) * 255 + 0.5));
    colours.insert(hex);
  }
  const std::set<std::string> own = {"000000", "ffffff", "0000ff", "cc0000", "008000"};
  for (const std::string& colour : colours) EXPECT_TRUE(own.count(colour)) << "fill colour " << colour;
  EXPECT_TRUE(colours.count("0000ff")) << "the links keep their blue";
  EXPECT_TRUE(colours.count("cc0000")) << "the bookmark keeps its red";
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
