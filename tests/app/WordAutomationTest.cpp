// The Word automation's flows on the in-memory word processor.
#include "app/WordAutomation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "app/AppLog.h"
#include "app/PdfToDocJob.h"
#include "app/PrinterAgent.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/FakeWord.h"
#include "platform/wordproc/Office.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WordTestSupport.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// The signature and the size of the smallest compound file.
const std::string kCompound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1600, '\0');

// Drives WordAutomation with every partner replaced: a fake word processor whose state the tests
// read and script through word_, a window that plays the dialogs from a list of answers, a
// receiver that records events, and a conversion job that is only noted in jobs_. Opening and
// saving both come in two steps. OpenPdf starts a job and ContinueOpenPdfFile opens its result;
// SavePdf writes the file and ContinueFileSave makes it the current PDF. A test has to make the
// second call itself.
class WordAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry path is global to the process, so it is pointed at a scratch file before the
    // automation is built and cleared again in TearDown.
    win::SetRegistryPath(dir_ / "registry.db");
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previousBoxes_ = win::SetMessageBoxHandler(boxes_);
    SetReportProgram("");
    MakeAutomation(&receiver_);
    pdf_ = dir_ / "report.pdf";
    apptest::WriteFile(pdf_, "%PDF-1.4 not read by the fake");
  }
  void TearDown() override {
    // The automation goes first, while the box handler, the registry file and the receiver it may
    // still use are in place. A printer agent that it started is ended here too.
    automation_.reset();
    win::SetMessageBoxHandler(previousBoxes_);
    win::SetRegistryPath({});
  }

  // A new automation on a new fake word processor, reporting to receiver.
  void MakeAutomation(Receiver* receiver) {
    auto host = std::make_unique<wordproc::FakeHost>();
    // The state is fetched before the host is moved into the automation; afterwards word_ is the
    // test's only way to see the calls made or to script failures.
    word_ = host->shared_state();
    automation_ = std::make_unique<WordAutomation>(std::move(host), &window_);
    // This is a raw pointer, so the receiver has to outlive the automation.
    automation_->m_pReceiver = receiver;
    // The fake's .doc files are no documents a hidden word processor reads.
    automation_->m_markHyperlinks = nullptr;
    // OpenConverted expects exactly one job, so the list starts empty for each new automation.
    jobs_.clear();
    // Returning true claims that the job was started, yet nothing runs. The test plays the
    // converter by writing the file at docPath and then calling ContinueOpenPdfFile.
    automation_->m_startJob = [this](const PdfToDocJob& job) {
      jobs_.push_back(job);
      return true;
    };
  }

  // A .doc that the fake accepts.
  std::string MakeDoc(const std::string& name) {
    std::string path = dir_ / name;
    // The compound file signature is what makes the fake accept the content, and the name appended
    // to it makes each document's bytes different.
    apptest::WriteFile(path, kCompound + name);
    return path;
  }

  // Opens pdf_ through a conversion that the test finishes itself.
  void OpenConverted() {
    automation_->OpenPdf(pdf_);
    // A failed ASSERT returns from this helper only, so the calling test would carry on with no
    // document open.
    ASSERT_EQ(jobs_.size(), 1u);
    apptest::WriteFile(jobs_[0].docPath, kCompound + "converted");
    automation_->ContinueOpenPdfFile();
  }

  // Temporary files of a save left in the scratch folder.
  std::string LeftOvers() const {
    std::string names;
    // Only the top level of the scratch folder is searched, so a test that saves into a subfolder
    // has to check that folder itself.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind(".~", 0) == 0) names += entry.path().filename().string() + " ";
    return names;
  }

  apptest::ScratchDir dir_;
  apptest::ScopedEnv appData_{"XDG_DATA_HOME", (dir_ / "data").c_str()};
  apptest::ScopedEnv documents_{"XDG_DOCUMENTS_DIR", dir_.path().c_str()};
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_;
  std::shared_ptr<win::MessageBoxHandler> previousBoxes_;
  apptest::RecordingMainWindow window_;
  apptest::RecordingReceiver receiver_;
  std::shared_ptr<wordproc::FakeWordState> word_;
  std::unique_ptr<WordAutomation> automation_;
  std::vector<PdfToDocJob> jobs_;
  std::string pdf_;
};

TEST_F(WordAutomationTest, UncachedPdfConvertsIntoANewWorkingDoc) {
  automation_->OpenPdf(pdf_);
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].pdfPath, pdf_);
  EXPECT_EQ(jobs_[0].receiver, &receiver_);
  const std::filesystem::path doc(jobs_[0].docPath);
  EXPECT_EQ(doc.parent_path(), std::filesystem::path(dir_ / "data/Quarnel"));
  // The working document's name is eight upper-case hexadecimal digits between double underscores,
  // such as __CAFE0001__.doc.
  EXPECT_TRUE(std::regex_match(doc.filename().string(), std::regex("__[0-9A-F]{8}__\\.doc")));
  EXPECT_FALSE(word_->documentOpen);  // the host stays empty until the job ends

  apptest::WriteFile(jobs_[0].docPath, kCompound + "converted");
  automation_->ContinueOpenPdfFile();
  EXPECT_TRUE(automation_->m_bDocumentOpen);
  EXPECT_EQ(automation_->m_strPdfFile, pdf_);
  EXPECT_EQ(automation_->m_strDocFile, jobs_[0].docPath);
  EXPECT_EQ(window_.titles.back(), "Quarnel - report.pdf");
  EXPECT_EQ(receiver_.Events(), (std::vector<std::string>{"BusyStarted", "BusyFinished"}));
  // LoadInterfaces: the template, the zoom and the page view.
  EXPECT_EQ(word_->addIns.size(), 1u);
  EXPECT_EQ(word_->zoom, 100);
  EXPECT_EQ(word_->macrosRun, std::vector<std::string>{"ViewPage"});
}

TEST_F(WordAutomationTest, CachedPdfOpensItsDocWithoutConverting) {
  const std::string doc = MakeDoc("__CAFE0001__.doc");
  // The pair is put in the cache directly, which stands for an earlier session's save. OpenPdf
  // then opens the document at once, with no job and no second step.
  automation_->docCache().Add(pdf_, doc);
  automation_->OpenPdf(pdf_);
  EXPECT_TRUE(jobs_.empty());
  EXPECT_TRUE(word_->Called("Open " + doc));
  EXPECT_EQ(automation_->m_strDocFile, doc);

  // A cached .doc that was deleted behind our back means a fresh conversion.
  automation_->CloseDocument();
  EXPECT_TRUE(std::filesystem::exists(doc)) << "the cache still knows the PDF";
  std::filesystem::remove(doc);
  automation_->OpenPdf(pdf_);
  // The first OpenPdf added no job, so a count of one belongs to this second call alone. The cache
  // entry by itself is not enough: the document it names must still exist.
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_NE(jobs_[0].docPath, doc);
}

TEST_F(WordAutomationTest, ClosingDeletesTheWorkingDocUnlessCached) {
  OpenConverted();
  // The path is copied first because closing the document resets the automation's record of its
  // files.
  const std::string doc = automation_->m_strDocFile;
  automation_->CloseDocument();
  EXPECT_FALSE(std::filesystem::exists(doc));
  EXPECT_FALSE(automation_->m_bDocumentOpen);
  EXPECT_TRUE(automation_->m_strPdfFile.empty());
  // Closing twice does nothing more.
  automation_->CloseDocument();
  // The fake logs each call it receives, so a count of one shows that the second CloseDocument
  // never reached the word processor.
  EXPECT_EQ(std::count(word_->calls.begin(), word_->calls.end(), "Close"), 1);
}

// A result of true means that the caller may go on and drop the document. "No" gives true without
// saving, while Cancel gives false. The cases share one open document, since QuerySave does not
// close it.
TEST_F(WordAutomationTest, QuerySaveAsksOnlyForChangedDocuments) {
  struct Case {
    const char* what;
    bool change;
    win::Answer answer;
    bool expected;
    int boxes;
  };
  const Case cases[] = {
      {"unchanged: no question", false, win::Answer::kYes, true, 0},
      {"changed, No", true, win::Answer::kNo, true, 1},
      {"changed, Cancel", true, win::Answer::kCancel, false, 1},
  };
  OpenConverted();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    word_->saved = !c.change;
    // A new handler with a single scripted answer is installed for each case, so the number of
    // boxes shown counts this case only.
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>(std::vector<win::Answer>{c.answer});
    win::SetMessageBoxHandler(boxes_);
    EXPECT_EQ(automation_->QuerySave(), c.expected);
    auto shown = boxes_->Shown();
    // This has to be an ASSERT, as the checks that follow read shown[0].
    ASSERT_EQ(static_cast<int>(shown.size()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(shown[0].text, "Save changes to report.pdf?");
      EXPECT_EQ(shown[0].buttons, win::Buttons::kYesNoCancel);
    }
  }
  // A new document is "Untitled.pdf".
  word_->saved = true;
  // NewDocument asks through the same question as QuerySave. Here the document counts as saved, so
  // no box appears; below, a Cancel makes the call fail.
  ASSERT_TRUE(automation_->NewDocument());
  EXPECT_EQ(window_.titles.back(), "Quarnel - Untitled");
  word_->saved = false;
  boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>(std::vector<win::Answer>{win::Answer::kCancel});
  win::SetMessageBoxHandler(boxes_);
  EXPECT_FALSE(automation_->NewDocument());
  EXPECT_EQ(boxes_->Shown().at(0).text, "Save changes to Untitled.pdf?");
}

TEST_F(WordAutomationTest, DocThatCannotBeOpenedIsReported) {
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
  };
  const Case cases[] = {{"missing .doc", ""}, {"damaged .doc", "this is not a Word file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doc = dir_ / "bad.doc";
    // Both cases use the same path, so the file is removed first; the first case then really has
    // no file, and the second writes its own content.
    std::filesystem::remove(doc);
    if (!c.content.empty()) apptest::WriteFile(doc, c.content);
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    win::SetMessageBoxHandler(boxes_);
    EXPECT_FALSE(automation_->OpenDocFile(doc));
    auto shown = boxes_->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("Could not open file because of error:\n", 0), 0u) << shown[0].text;
    EXPECT_NE(shown[0].text.find("bad.doc"), std::string::npos) << shown[0].text;
    EXPECT_FALSE(automation_->m_bDocumentOpen);
  }
  // The busy state ends every time.
  auto events = receiver_.Events();
  // Equal counts show that a failed open also leaves the busy state. Were one BusyFinished left
  // out, the user interface would stay busy after the error box.
  EXPECT_EQ(std::count(events.begin(), events.end(), "BusyStarted"),
            std::count(events.begin(), events.end(), "BusyFinished"));
}

TEST_F(WordAutomationTest, MissingMacroTemplateIsOnlyLogged) {
  // The template is loaded when a document opens, so the wrong path has to be set before
  // OpenConverted.
  automation_->m_strMacroTemplate = dir_ / "missing/Quarnel Macros.dot";
  OpenConverted();
  EXPECT_TRUE(automation_->m_bDocumentOpen);
  EXPECT_TRUE(word_->addIns.empty());
  // Macros then fail, silently.
  automation_->RunMacro("Bold");
  EXPECT_EQ(word_->bold, 0);
  EXPECT_TRUE(boxes_->Shown().empty());
}

TEST_F(WordAutomationTest, Word2007LookRuleFollowsTheVersion) {
  OpenConverted();
  // Only 12.0 and 13.0 get the look. 14.0 guards the upper end, and 7.4 guards against comparing
  // versions as text, where "7.4" would sort after "12.0".
  for (const char* version : {"12.0", "13.0", "14.0", "7.4"}) {
    SCOPED_TRACE(version);
    word_->version = version;
    // Opening the document has already run LoadInterfaces once, and each round runs it again, so
    // the counter is cleared before every call.
    window_.lookApplied = 0;
    automation_->LoadInterfaces();
    const bool expected = std::string(version) == "12.0" || std::string(version) == "13.0";
    EXPECT_EQ(window_.lookApplied, expected ? 1 : 0);
  }
}

TEST_F(WordAutomationTest, SelectionFormattingGoesThroughTheWordObjects) {
  OpenConverted();
  automation_->RunMacro("Bold");
  automation_->RunMacro("CenterPara");
  // The check is for nonzero because Word's object model reports true as -1, not 1.
  EXPECT_NE(automation_->m_font->Bold(), 0);
  EXPECT_EQ(automation_->GetAlignment(), wordproc::wdAlignParagraphCenter);
  automation_->SetFontName("Liberation Mono");
  EXPECT_EQ(automation_->GetFontName(), "Liberation Mono");
  automation_->m_font->SetSize(10.5f);
  EXPECT_FLOAT_EQ(automation_->GetFontSize(), 10.5f);
  // Formatting alone counts as a change, so closing now would raise the question about saving.
  EXPECT_FALSE(automation_->m_doc->Saved());
}

TEST_F(WordAutomationTest, SaveOfAnUncachedPdfAsksForANameAndRecordsThePair) {
  OpenConverted();
  // The plain proposal, report-modified.pdf, is taken by this file, which forces the numbered name
  // report-modified(1).pdf.
  apptest::WriteFile(dir_ / "report-modified.pdf", "exists");
  const std::string target = dir_ / "saved.pdf";
  window_.answers = {target};
  ASSERT_TRUE(automation_->SavePdf(false));
  // The proposal is the PDF's name with -modified, numbered when it exists.
  EXPECT_EQ(window_.proposals.back(), dir_ / "report-modified(1).pdf");
  EXPECT_EQ(receiver_.Events().back(), "SaveFinished");
  // Written beside the target and moved over it.
  EXPECT_TRUE(word_->Called("SaveAs " + dir_ / ".~quarnel-"));
  EXPECT_EQ(apptest::ReadFile(target).substr(0, 5), "%PDF-");
  EXPECT_EQ(LeftOvers(), "");
  // The second step makes the target the current PDF and records it with its working document in
  // the cache. Later saves depend on that record to know that the file may be overwritten.
  automation_->ContinueFileSave();
  EXPECT_EQ(automation_->m_strPdfFile, target);
  EXPECT_TRUE(automation_->docCache().Contains(target));
  EXPECT_EQ(window_.recent.back(), target);

  // The next Save of that PDF needs no dialog and keeps the .doc.
  const std::string doc = automation_->m_strDocFile;
  const size_t dialogs = window_.proposals.size();
  ASSERT_TRUE(automation_->SavePdf(false));
  // An unchanged number of proposals proves that no dialog was opened.
  EXPECT_EQ(window_.proposals.size(), dialogs);
  automation_->ContinueFileSave();
  EXPECT_EQ(automation_->m_strDocFile, doc);
  // Save As asks again and takes a new .doc.
  window_.answers = {dir_ / "other.pdf"};
  // The argument true means Save As, which asks even for a known PDF. The new PDF gets a working
  // document of its own, so later edits to it do not alter the document kept for saved.pdf.
  ASSERT_TRUE(automation_->SavePdf(true));
  automation_->ContinueFileSave();
  EXPECT_NE(automation_->m_strDocFile, doc);
}

TEST_F(WordAutomationTest, SaveRefusesAnUnknownExistingPdfAndCancelWritesNothing) {
  OpenConverted();
  window_.answers = {pdf_, ""};  // the opened PDF itself, then Cancel
  // The opened PDF exists but is not in the cache, so choosing it is refused and the dialog comes
  // back. The empty second answer is Cancel, which makes SavePdf return false.
  EXPECT_FALSE(automation_->SavePdf(false));
  auto shown = boxes_->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Cannot overwrite an existing PDF file. Please use a different file name.");
  // The space matters: "Save " matches a save of the working document but not a SaveAs call.
  EXPECT_FALSE(word_->Called("Save "));
  EXPECT_EQ(apptest::ReadFile(pdf_), "%PDF-1.4 not read by the fake");
}

TEST_F(WordAutomationTest, WordWritingSomethingElseThanAPdfFails) {
  OpenConverted();
  word_->pdfBytes = "not a pdf";
  std::string fallbackError;
  // The replacement fallback notes the error it was handed and reports success, and SavePdf passes
  // that success on. This shows that a file without a PDF signature is treated as a failed save
  // even though the word processor raised no error.
  automation_->m_saveFallback = [&](const std::string&, const std::string&, const std::string& error,
                                    const PrintPdfSettings&) {
    fallbackError = error;
    return true;
  };
  window_.answers = {dir_ / "out.pdf"};
  EXPECT_TRUE(automation_->SavePdf(false));
  EXPECT_FALSE(fallbackError.empty());
  // Without a fallback the user is told.
  automation_->m_saveFallback = nullptr;
  window_.answers = {dir_ / "out2.pdf"};
  EXPECT_FALSE(automation_->SavePdf(false));
  EXPECT_EQ(boxes_->Shown().back().text, "Could not save the PDF file because of error:\nThe saved file is not a PDF file.");
}

TEST_F(WordAutomationTest, SettingsOfTheDialogReachThePdfAndStayForSilentSaves) {
  const std::string log = dir_ / "log.txt";
  ASSERT_TRUE(OpenAppLog(log.c_str()));
  OpenConverted();
  const std::string target = dir_ / "protected.pdf";
  window_.answers = {target};
  // Plays the user's edits in the dialog. It stays installed for the whole test, so the last
  // dialog enters the same title and password again.
  window_.editSettings = [](PrintPdfSettings& s) {
    s.Title = "Quarterly report";
    s.Author = "Ana Lyst";
    s.ReqPasswd1 = 1;
    s.Passwd1 = "s3cret pass";
    s.EncryptLevel = 3;
  };
  ASSERT_TRUE(automation_->SavePdf(false));
  EXPECT_EQ(window_.settingsShown.back().Title, "") << "every dialog starts from the defaults";
  // Checks the file with outside tools in three steps: it cannot be opened without a password, it
  // shows its title and author with the right one, and its encryption is revision 4, which is what
  // level 3 produces.
  auto judge = [&](const std::string& password) {
    int status = 0;
    // With this option qpdf answers through its exit status, where zero means that a password is
    // needed; the raw status has to be unpacked with WEXITSTATUS.
    RunCommand("qpdf --requires-password " + ShellQuote(target), &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the PDF must need its password";
    const std::string info = RunCommand("pdfinfo -upw " + ShellQuote(password) + " " + ShellQuote(target) + " 2>&1");
    EXPECT_NE(info.find("Title:           Quarterly report"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Ana Lyst"), std::string::npos) << info;
    EXPECT_NE(RunCommand("qpdf --show-encryption --password=" + ShellQuote(password) + " " + ShellQuote(target))
                  .find("R = 4"),
              std::string::npos);
  };
  judge("s3cret pass");
  EXPECT_EQ(LeftOvers(), "");
  // The password never reaches the log.
  CloseAppLog();
  // The log is first shown to contain the save, so the missing password below cannot be explained
  // by an empty log.
  EXPECT_NE(apptest::ReadFile(log).find("trying to save as pdf"), std::string::npos);
  EXPECT_EQ(apptest::ReadFile(log).find("s3cret"), std::string::npos);
  automation_->ContinueFileSave();

  // The next Save goes without the dialog and keeps title and password.
  const size_t dialogs = window_.proposals.size();
  // The old output is replaced by junk, so the checks after the save can pass only on a newly
  // written file.
  apptest::WriteFile(target, "overwritten below");
  ASSERT_TRUE(automation_->SavePdf(false));
  EXPECT_EQ(window_.proposals.size(), dialogs);
  judge("s3cret pass");
  automation_->ContinueFileSave();

  // A later session knows the PDF from the cache but not its password: a
  // silent save would strip it, so the dialog asks, proposing the PDF itself.
  automation_.reset();
  // The new automation gets a host built on the same word_ state. MakeAutomation would not do
  // here, as it creates a new fake word processor with a state of its own.
  automation_ = std::make_unique<WordAutomation>(std::make_unique<wordproc::FakeHost>(word_), &window_);
  automation_->m_pReceiver = &receiver_;
  automation_->OpenPdf(target);
  ASSERT_TRUE(automation_->m_bDocumentOpen);
  window_.answers = {target};
  ASSERT_TRUE(automation_->SavePdf(false));
  EXPECT_EQ(window_.proposals.back(), target);
  // The dialog's answer names an existing file, but one that the cache knows, so the refusal to
  // overwrite does not apply.
  EXPECT_TRUE(boxes_->Shown().empty()) << "the cached PDF may be overwritten";
  judge("s3cret pass");
}

TEST_F(WordAutomationTest, FailedSavesLeaveThePdfsAsTheyWere) {
  OpenConverted();
  automation_->m_saveFallback = nullptr;  // the word processor's own save alone
  const std::string target = dir_ / "kept.pdf";
  window_.answers = {target};
  // This first save succeeds and puts the target in the cache, so the failing saves below go
  // straight to the file without a dialog and need no scripted answers.
  ASSERT_TRUE(automation_->SavePdf(false));
  automation_->ContinueFileSave();
  const std::string before = apptest::ReadFile(target);
  struct Case {
    // Each row sets what the fake writes, the error it stops with, the title to store and the text
    // expected in the box. In the last row the bytes begin with %PDF- and pass the signature
    // check, but storing a title means processing the file, and that is where the save fails.
    const char* what;
    std::string pdfBytes, breaksOff, title;
    const char* message;
  };
  const Case cases[] = {
      {"the office breaks off mid-save", "", "General input/output error", "", "General input/output error"},
      {"the office writes something else", "<html>", "", "", "The saved file is not a PDF file."},
      {"the written PDF cannot be finished", "%PDF-1.4 nothing more", "", "A title", "could not be finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    word_->pdfBytes = c.pdfBytes;
    word_->saveAsBreaksOff = c.breaksOff;
    automation_->m_pdfSettings.Title = c.title;
    // Boxes pile up over the rounds, so each round compares with the count before its own save and
    // expects exactly one more.
    const size_t shown = boxes_->Shown().size();
    EXPECT_FALSE(automation_->SavePdf(false));
    ASSERT_EQ(boxes_->Shown().size(), shown + 1);
    const std::string text = boxes_->Shown().back().text;
    EXPECT_EQ(text.rfind("Could not save the PDF file because of error:\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(apptest::ReadFile(target), before);
    EXPECT_EQ(apptest::ReadFile(pdf_), "%PDF-1.4 not read by the fake");
    EXPECT_EQ(LeftOvers(), "");
    EXPECT_EQ(automation_->m_strPdfFile, target);
  }
}

TEST_F(WordAutomationTest, UnwritableFolderIsRefusedBeforeAnythingIsWritten) {
  OpenConverted();
  // A regular file used as the parent folder gives an unwritable target that needs no mount, so
  // this case runs even where mounting is not permitted.
  apptest::WriteFile(dir_ / "a file", "not a folder");
  apptest::ScopedTmpfs readOnly(dir_ / "read-only", "64k", true);
  std::vector<std::string> targets = {dir_ / "a file/x.pdf"};
  if (readOnly.mounted()) targets.push_back(readOnly.path() + "/x.pdf");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    window_.answers = {target, ""};  // then Cancel
    const size_t shown = boxes_->Shown().size();
    EXPECT_FALSE(automation_->SavePdf(false));
    ASSERT_EQ(boxes_->Shown().size(), shown + 1);
    EXPECT_EQ(boxes_->Shown().back().text.rfind("The PDF file cannot be saved in the folder " +
                                                     std::filesystem::path(target).parent_path().string(), 0),
              0u)
        << boxes_->Shown().back().text;
    // Saving normally stores the working document first and then writes the PDF. Finding neither
    // call shows that the folder is checked before both.
    EXPECT_FALSE(word_->Called("Save ")) << "the working .doc is not touched";
    EXPECT_FALSE(word_->Called("SaveAs"));
  }
  // The skip comes last so that the target below the regular file has been tested by then; only
  // the read-only case is reported as not run.
  if (!readOnly.mounted()) GTEST_SKIP() << "no read-only folder: this process may not mount";
}

TEST_F(WordAutomationTest, FullDiskFailsTheSaveCleanly) {
  OpenConverted();
  automation_->m_saveFallback = nullptr;  // the word processor's own save alone
  apptest::ScopedTmpfs small(dir_ / "small", "64k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system: this process may not mount";
  const std::string target = small.path() + "/big.pdf";
  // The output is 9 + 204,800 bytes, far more than the 64 KiB file system holds. It starts with a
  // valid signature, so lack of space is what makes the save fail.
  word_->pdfBytes = "%PDF-1.4\n" + std::string(200 * 1024, 'x');
  window_.answers = {target};
  EXPECT_FALSE(automation_->SavePdf(false));
  EXPECT_EQ(boxes_->Shown().back().text.rfind("Could not save the PDF file because of error:\n", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(target));
  // is_empty also counts hidden files, so a temporary file beginning with ".~" would be noticed
  // here, which LeftOvers cannot do for a subfolder.
  EXPECT_TRUE(std::filesystem::is_empty(small.path())) << "no half-written file is left";
}

// When the word processor cannot write the PDF the document is printed to
// the virtual printer; the fake's print reaches no spooler, so the agent
// gives up waiting for the driver and reports the failed save.
TEST_F(WordAutomationTest, ThePrinterRoadPrintsToTheVirtualPrinterAndPutsTheOldOneBack) {
  apptest::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "run").c_str());
  std::filesystem::create_directories(dir_ / "run");
  std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  // The first limit is the one reached here, as no driver ever connects; 300 ms keeps the test
  // short.
  SetPrinterAgentTimeLimits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
  OpenConverted();
  word_->failures["SaveAs"] = "This word processor cannot save PDF files.";
  const std::string target = dir_ / "printed.pdf";
  window_.answers = {target};
  // True means only that the document was handed to the printer. Whether a PDF results is known
  // when the agent ends, and in this test none does.
  ASSERT_TRUE(automation_->SavePdf(false));
  EXPECT_EQ(automation_->m_strNextPdfFile, target);
  EXPECT_EQ(window_.titles.back(), "Quarnel - printed.pdf");
  const auto calls = word_->calls;
  // Gives the position of the first matching call, or the number of calls when there is none. The
  // three comparisons form a chain that ends below that number, so they prove that all three calls
  // were made as well as their order.
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("ActivePrinter Quarnel Component"), at("PrintOut Quarnel Component"));
  EXPECT_LT(at("PrintOut Quarnel Component"), at("ActivePrinter Default Printer"));
  EXPECT_LT(at("ActivePrinter Default Printer"), static_cast<std::ptrdiff_t>(calls.size()));
  EXPECT_EQ(automation_->GetActivePrinter(), "Default Printer");

  ASSERT_NE(automation_->m_printerAgent, nullptr);
  ASSERT_TRUE(automation_->m_printerAgent->WaitFor(std::chrono::seconds(30)));
  const auto events = receiver_.Events();
  // The events from opening the document come first and are left out by starting at SaveStarted.
  const auto started = std::find(events.begin(), events.end(), "SaveStarted");
  ASSERT_NE(started, events.end());
  EXPECT_EQ(std::vector<std::string>(started, events.end()),
            (std::vector<std::string>{"SaveStarted", "PrintSent", "SaveFinished"}));
  EXPECT_EQ(boxes_->Shown().back().text, "Failed to create pdf.");
  // The limits are global to the process and this fixture's TearDown does not reset them, so the
  // test does so itself.
  SetPrinterAgentTimeLimits(kDefaultDriverWait, kDefaultCommandLineWait);
}

TEST_F(WordAutomationTest, APrintThatFailsEndsTheSaveAtOnceAndPutsThePrinterBack) {
  apptest::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "run").c_str());
  std::filesystem::create_directories(dir_ / "run");
  std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  OpenConverted();
  word_->failures["SaveAs"] = "no PDF export";
  word_->failures["PrintOut"] = "the printer is offline";
  window_.answers = {dir_ / "offline.pdf"};
  // A failed print still returns true, because the agent was already started and it is the agent
  // that reports the failure. The printer is put back on this path too.
  ASSERT_TRUE(automation_->SavePdf(false));
  EXPECT_EQ(automation_->GetActivePrinter(), "Default Printer");
  // The limits are left at their long defaults, so ending within 10 seconds shows that the failed
  // print stopped the agent's wait for a driver.
  ASSERT_TRUE(automation_->m_printerAgent->WaitFor(std::chrono::seconds(10)));
  EXPECT_TRUE(receiver_.WaitForEvent("SaveFinished", 1));
  EXPECT_EQ(boxes_->Shown().back().text, "Failed to create pdf.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "offline.pdf"));
}

// The automation that started a printer agent ends it before it goes: an
// agent still waiting for a driver that never comes, or for the command line
// of one that connected and fell silent, reports the failed save to the
// receiver while it is alive, answers the driver, and frees the pipe; the
// receiver may die right after the automation.
TEST_F(WordAutomationTest, TheAutomationEndsItsPrinterAgentBeforeItGoes) {
  apptest::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "run").c_str());
  std::filesystem::create_directories(dir_ / "run");
  std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  const std::string pipeName = spooler::kPrinterAgentPipePrefix + win::GetUserName();
  struct Case {
    const char* name;
    bool driverConnects;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"the driver never connects", false, {"SaveStarted", "PrintSent", "SaveFinished"}},
      {"the driver connects and sends nothing", true,
       {"SaveStarted", "PrintSent", "ConversionStarted", "SaveFinished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver's wait is the long default: only the automation's end can
    // stop it in time; the silent driver's command line is waited for briefly.
    SetPrinterAgentTimeLimits(kDefaultDriverWait, std::chrono::milliseconds(200));
    // The receiver is a local object and not the fixture's, so that it can be destroyed right
    // after the automation, the order under test.
    auto receiver = std::make_unique<apptest::RecordingReceiver>();
    MakeAutomation(receiver.get());
    OpenConverted();
    word_->failures["SaveAs"] = "no PDF export";
    window_.answers = {dir_ / (std::string(c.name) + ".pdf")};
    // Save As is used so that the scripted answer is asked for whatever the cache holds.
    ASSERT_TRUE(automation_->SavePdf(true));
    std::optional<win::PipeConnection> driver;
    if (c.driverConnects) {
      driver = win::ConnectPipe(pipeName, std::chrono::seconds(10));
      ASSERT_TRUE(driver.has_value());
      // Waiting for this event makes sure that the agent has taken the connection and is waiting
      // for the command line; otherwise the automation could end before the case is reached.
      ASSERT_TRUE(receiver->WaitForEvent("ConversionStarted", 10));
    }

    automation_.reset();
    // The events are read without any wait: SaveFinished has to be there already when the
    // automation's destructor returns.
    const auto events = receiver->Events();
    EXPECT_EQ(std::vector<std::string>(std::find(events.begin(), events.end(), "SaveStarted"), events.end()),
              c.events)
        << "the agent ended before the automation did";
    receiver.reset();
    if (driver) {
      // The answer is read after the agent has ended, so it must have been written into the pipe
      // before the agent closed its side.
      const auto answer = driver->ReadMessage(4, std::chrono::seconds(1));
      ASSERT_TRUE(answer.has_value()) << "the driver that connected gets its answer";
      EXPECT_EQ(*answer, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    }
    // The server can be created only if the name is free, and the next round needs it free for its
    // own agent.
    EXPECT_NE(win::PipeServer::Create(pipeName), nullptr) << "the agent's pipe is gone";
    ASSERT_FALSE(boxes_->Shown().empty());
    EXPECT_EQ(boxes_->Shown().back().text, "Failed to create pdf.");
    EXPECT_FALSE(std::filesystem::exists(dir_ / (std::string(c.name) + ".pdf")));
    // An agent left running would call the dead receiver now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  SetPrinterAgentTimeLimits(kDefaultDriverWait, kDefaultCommandLineWait);
}

TEST_F(WordAutomationTest, ImportAndExport) {
  OpenConverted();
  const std::string imported = MakeDoc("letter.doc");
  window_.answers = {imported};
  automation_->ImportDoc();
  EXPECT_EQ(window_.requests.back().title, "Import DOC");
  // An imported document has neither a PDF nor a working document recorded. That is why closing it
  // has no file to delete and the user's letter.doc survives.
  EXPECT_TRUE(automation_->m_strDocFile.empty());
  EXPECT_TRUE(automation_->m_strPdfFile.empty());
  // Closing an imported document never deletes the user's file.
  automation_->CloseDocument();
  EXPECT_TRUE(std::filesystem::exists(imported));

  ASSERT_TRUE(automation_->NewDocument());
  word_->saved = false;
  // Untitled.doc is taken, so the export proposes Untitled(1).doc, the same numbering as for a
  // PDF.
  apptest::WriteFile(dir_ / "Untitled.doc", "exists");
  window_.answers = {dir_ / "export.doc"};
  automation_->ExportDoc();
  EXPECT_EQ(window_.requests.back().proposal, dir_ / "Untitled(1).doc");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "export.doc"));
  EXPECT_FALSE(word_->saved) << "an export leaves the document unsaved";
}

TEST(WordInstalled, FollowsTheOfficeSetting) {
  {
    // The setting is changed inside its own block so that it is restored before the second check
    // looks for the real installation.
    apptest::ScopedEnv missing(wordproc::kOfficeProgramSetting, "/nonexistent/libreoffice/program");
    EXPECT_FALSE(IsWordInstalled());
  }
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  EXPECT_TRUE(IsWordInstalled());
}

}  // namespace
