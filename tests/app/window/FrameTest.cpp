// The main frame over the in-memory word processor: the status bar's states
// as the workers report, password requests answered in the dialog, the
// ribbon showing Word's selection, the command table, the look, the
// single-instance hand-off and dropped files. Runs in a private display.
#include "app/window/MainFrame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/AppLog.h"
#include "app/AppProfile.h"
#include "app/PdfLibrary.h"
#include "app/PdfToDocJob.h"
#include "app/WordAutomation.h"
#include "app/window/QuarnelApp.h"
#include "app/window/QuarnelDoc.h"
#include "app/window/QuarnelView.h"
#include "app/window/Resource.h"
#include "platform/ui/Automation.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/FakeWord.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/window/ChooserDriver.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using namespace std::chrono_literals;

// 1608 bytes to stand for a converted .doc; the zeros come from the count constructor, since a C
// string would end at the first one.
const std::string kCompound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1600, '\0');

// Wires app, document, frame, view and automation together over a fake Word whose state the tests
// read and change through word_. Conversions are only recorded in jobs_; a test plays the
// converter itself by writing the .doc and then reporting the finish or calling
// ContinueOpenPdfFile.
class FrameTest : public ::testing::Test {
 protected:
  // The registry path and the message box handler are set before the app and frame exist, so what
  // those read or show while being built stays inside the test. The view is built on the frame,
  // and the automation needs both: the view takes it over and the frame gets its reports.
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0700);
    win::SetRegistryPath(dir_ / "registry.db");
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previousBoxes_ = win::SetMessageBoxHandler(boxes_);
    SetReportProgram("");
    GetCancelFlag() = false;
    app_ = std::make_unique<CQuarnelApp>();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->LoadFrame(*app_, doc_));
    view_ = std::make_unique<CQuarnelView>(*frame_);
    doc_.SetView(view_.get());
    frame_->SetActiveView(view_.get());
    auto host = std::make_unique<wordproc::FakeHost>();
    // Taken before the host is moved into the automation; afterwards the local pointer is empty.
    word_ = host->shared_state();
    auto automation = std::make_unique<WordAutomation>(std::move(host), frame_.get());
    // Returning true tells the automation that the job was started, so no converter runs and jobs_
    // holds exactly what would have been handed to it.
    automation->m_startJob = [this](const PdfToDocJob& job) {
      jobs_.push_back(job);
      return true;
    };
    view_->AttachAutomation(std::move(automation));
    frame_->Show();
    pdf_ = dir_ / "report.pdf";
    apptest::WriteFile(pdf_, "%PDF-1.4 not read by the fake");
  }
  // Takes the objects down users first: the view was built on the frame, and its automation was
  // given a pointer to it. The previous box handler and the lowered cancel flag come after that,
  // because both are shared by the whole process.
  void TearDown() override {
    view_.reset();
    frame_.reset();
    app_.reset();
    win::SetMessageBoxHandler(previousBoxes_);
    win::SetRegistryPath({});
    GetCancelFlag() = false;
  }

  WordAutomation& automation() { return *view_->automation(); }
  ui::StatusBar& bar() { return frame_->statusBar(); }
  // Pumps until the status text reads text.
  bool WaitForText(const std::string& text) {
    return uitest::PumpUntil([&] { return frame_->StatusText() == text; }, 5s);
  }
  // Starts opening pdf_ (the conversion is the test's) and writes its .doc.
  void StartOpen() {
    // A failed ASSERT here leaves only this helper, not the test that called it. The .doc goes to
    // the newest job's path, so a second call in one test serves its own conversion.
    automation().OpenPdf(pdf_);
    ASSERT_FALSE(jobs_.empty());
    apptest::WriteFile(jobs_.back().docPath, kCompound + "converted");
  }
  // Runs body on a worker thread while this thread runs the loop.
  void OnWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      body();
      done = true;
    });
    // Joining at once would block a worker that waits for this thread, as RequestPassword does for
    // its dialog. After 20 seconds the pumping ends, but join still waits for body to return.
    uitest::PumpUntil([&] { return done.load(); }, 20s);
    worker.join();
    // Gives calls the worker left queued for this thread time to run before the test looks at the
    // frame.
    uitest::PumpFor(50ms);
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : boxes_->Shown()) texts.push_back(box.text);
    return texts;
  }

  // First of the members, because the environment variables below take its path in their
  // initialisers; members are built in order of declaration, and all of this happens before SetUp.
  apptest::ScratchDir dir_;
  apptest::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  apptest::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").c_str()};
  apptest::ScopedEnv documents_{"XDG_DOCUMENTS_DIR", dir_.path().c_str()};
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_;
  std::shared_ptr<win::MessageBoxHandler> previousBoxes_;
  std::unique_ptr<CQuarnelApp> app_;
  CQuarnelDoc doc_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CQuarnelView> view_;
  std::shared_ptr<wordproc::FakeWordState> word_;
  std::vector<PdfToDocJob> jobs_;
  std::string pdf_;
};

TEST_F(FrameTest, AConversionWalksTheStatusBarFromBusyToReady) {
  // "Ready" without a full stop is the text of a new frame and "Ready." the text after a
  // conversion, so WaitForText("Ready.") cannot be met by the starting state.
  EXPECT_EQ(frame_->StatusText(), "Ready");
  EXPECT_FALSE(bar().IsElementVisible(ID_CANCEL));
  StartOpen();
  OnWorker([&] {
    frame_->OnOpenStarted();
    for (int page = 0; page <= 3; ++page) frame_->OnOpenProgress(page, 3, 0);
  });
  EXPECT_EQ(frame_->StatusText(), "Opening page 3/3");
  EXPECT_TRUE(frame_->busy());
  EXPECT_TRUE(bar().IsElementVisible(ID_CANCEL));
  EXPECT_TRUE(bar().IsElementVisible(ID_STATUSBAR_PROGRESS));
  EXPECT_FALSE(bar().IsInfiniteMode(ID_STATUSBAR_PROGRESS));
  EXPECT_EQ(bar().GetRangeMax(ID_STATUSBAR_PROGRESS), 3);
  EXPECT_EQ(bar().GetPos(ID_STATUSBAR_PROGRESS), 3);

  OnWorker([&] { frame_->OnOpenFinished(pdf_, true); });
  ASSERT_TRUE(WaitForText("Ready."));
  EXPECT_FALSE(frame_->busy());
  EXPECT_FALSE(bar().IsElementVisible(ID_CANCEL));
  EXPECT_FALSE(bar().IsElementVisible(ID_STATUSBAR_PROGRESS));
  EXPECT_TRUE(automation().m_bDocumentOpen);
  EXPECT_EQ(frame_->GetTitle(), "Quarnel - report.pdf");
  const std::vector<std::string> expected = {"Ready",           "Opening file. Please wait.", "Opening page 0/3",
                                             "Opening page 1/3", "Opening page 2/3",          "Opening page 3/3",
                                             "Ready.",           "Ready."};
  EXPECT_EQ(frame_->StatusHistory(), expected);
  EXPECT_TRUE(boxes_->Shown().empty());
}

TEST_F(FrameTest, ProgressAfterTheMarqueeSwitchesItOffAndTakesTheTotal) {
  frame_->OnBusyStarted();
  EXPECT_TRUE(bar().IsInfiniteMode(ID_STATUSBAR_PROGRESS));
  EXPECT_TRUE(frame_->HasTimer(kMarqueeTimer));
  const int before = bar().GetPos(ID_STATUSBAR_PROGRESS);
  uitest::PumpFor(300ms);
  EXPECT_NE(bar().GetPos(ID_STATUSBAR_PROGRESS), before) << "the marquee does not move";
  OnWorker([&] { frame_->OnOpenProgress(2, 7, 0); });
  EXPECT_FALSE(bar().IsInfiniteMode(ID_STATUSBAR_PROGRESS));
  EXPECT_FALSE(frame_->HasTimer(kMarqueeTimer));
  EXPECT_EQ(bar().GetRangeMax(ID_STATUSBAR_PROGRESS), 7);
  EXPECT_EQ(bar().GetPos(ID_STATUSBAR_PROGRESS), 2);
  // With 1 as the last argument the numbers mean recognition progress: 500 of 1000 shows as 50%,
  // where 0 gave page texts.
  OnWorker([&] { frame_->OnOpenProgress(500, 1000, 1); });
  EXPECT_EQ(frame_->StatusText(), "Performing OCR. Recognized 50%...");
  OnWorker([&] { frame_->OnDownloadProgress(30, 100); });
  EXPECT_EQ(frame_->StatusText(), "Downloading OCR plugin (30%) ...");
  OnWorker([&] { frame_->OnUnpackStarted(); });
  EXPECT_EQ(frame_->StatusText(), "Unpacking OCR plugin ...");
  EXPECT_TRUE(bar().IsInfiniteMode(ID_STATUSBAR_PROGRESS));
}

TEST_F(FrameTest, AFailedOpenSaysSoUnlessTheUserCancelled) {
  for (bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    // A new handler for each pass, so the message of the failed pass is not counted against the
    // cancelled one, which must show none.
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    win::SetMessageBoxHandler(boxes_);
    StartOpen();
    // Set before the finish is reported, since the flag decides whether the same false result is
    // shown as an error or passed over in silence.
    GetCancelFlag() = cancelled;
    OnWorker([&] {
      frame_->OnOpenStarted();
      frame_->OnOpenFinished(pdf_, false);
    });
    ASSERT_TRUE(WaitForText("Ready."));
    if (cancelled)
      EXPECT_TRUE(BoxTexts().empty());
    else
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not open file report.pdf for editing."});
    EXPECT_FALSE(automation().m_bDocumentOpen);
    EXPECT_FALSE(frame_->busy());
  }
}

TEST_F(FrameTest, APasswordIsAskedInTheDialogWhileTheWorkerWaits) {
  // OK with an empty field keeps the dialog open; then the password.
  int step = 0;
  std::vector<ui::ModalInfo> seen;
  // Called again and again until it returns true. The first call that finds a dialog presses OK on
  // the empty field and returns false; the next types the password, and the button's result ends
  // the polling.
  uitest::WhenModal([&] {
    const auto modals = ui::OpenModals();
    if (modals.empty()) return false;
    seen = modals;
    if (step++ == 0) {
      ui::PressModalButton("OK");
      return false;
    }
    ui::SetModalEntryText("s3cret");
    return ui::PressModalButton("OK");
  });
  std::string password;
  bool answered = false;
  // WhenModal must be set up first: this call comes back only after the dialog is answered, and
  // the locals the callback holds by reference have to live until then.
  OnWorker([&] { answered = frame_->RequestPassword(password, pdf_); });
  EXPECT_TRUE(answered);
  EXPECT_EQ(password, "s3cret");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter a password."});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Password");
  EXPECT_EQ(seen[0].texts.front(), "This PDF is password-protected. Please enter the password.");
  EXPECT_EQ(seen[0].entries, 1);

  // Cancel: the request is cancelled and the text stays as it was.
  uitest::WhenModal([&] { return ui::PressModalButton("Cancel"); });
  password = "kept";
  OnWorker([&] { answered = frame_->RequestPassword(password, pdf_); });
  EXPECT_FALSE(answered);
  EXPECT_EQ(password, "kept");

  // The old password's prompt names the whole path.
  uitest::WhenModal([&] {
    const auto modals = ui::OpenModals();
    if (modals.empty()) return false;
    seen = modals;
    return ui::PressModalButton("Cancel");
  });
  OnWorker([&] { frame_->RequestOldPassword(password, pdf_); });
  EXPECT_EQ(seen[0].texts.front(), pdf_ + " already has a password set. To change the password please enter the old "
                                          "Document Open Passwod.");
}

TEST_F(FrameTest, ThreeWrongPasswordsEndInTheFileNameMessage) {
  // The string goes in as well as out: holding "ERROR" it is a notice that the attempts are used
  // up, and the frame answers with a message box instead of the password dialog.
  std::string error = "ERROR";
  bool answered = false;
  OnWorker([&] { answered = frame_->RequestPassword(error, pdf_); });
  EXPECT_TRUE(answered) << "the ERROR notice is not a cancelled request";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not open file report.pdf"});
  EXPECT_TRUE(ui::OpenModals().empty());
}

TEST_F(FrameTest, SavesThroughWordShowTheButtonsWithoutTheSavingTexts) {
  StartOpen();
  automation().ContinueOpenPdfFile();
  const std::string target = dir_ / "saved.pdf";
  std::string title;
  bool sheet = false;
  // Armed before SavePdf, which runs the dialog's loop and returns only when it closes. The first
  // step has no done and so runs once; Accept then sets folder and name on one tick and presses
  // Save on the following ones until the chooser is gone. The typed "saved" comes back as
  // saved.pdf.
  windowtest::DriveChooser({{[&](GtkFileChooser* chooser) {
                               title = gtk_window_get_title(GTK_WINDOW(chooser));
                               sheet = windowtest::Sheet(chooser) != nullptr;
                             },
                             nullptr},
                            windowtest::Accept(dir_.path(), "saved")});
  ASSERT_TRUE(automation().SavePdf(true));
  EXPECT_EQ(title, "Save To PDF");
  EXPECT_TRUE(sheet) << "the frame's save dialog holds the PDF settings";
  ASSERT_TRUE(uitest::PumpUntil([&] { return bar().IsElementVisible(ID_OPEN_PDF); }));
  EXPECT_TRUE(bar().IsElementVisible(ID_EMAIL_PDF));
  EXPECT_EQ(automation().m_strPdfFile, target);
  // The history is searched rather than the current text, so a saving text that was shown only
  // briefly would be found too.
  for (const std::string& text : frame_->StatusHistory()) EXPECT_NE(text, "Saving file. Please wait.");
  EXPECT_EQ(app_->recentFiles().entries().front(), target);

  // A save through the printer shows its own texts and states.
  frame_->OnSaveStarted();
  EXPECT_EQ(frame_->StatusText(), "Saving file. Please wait.");
  EXPECT_FALSE(bar().IsElementVisible(ID_OPEN_PDF));
  EXPECT_TRUE(frame_->busy());
  OnWorker([&] { frame_->OnSaveProgress(2, 5); });
  EXPECT_EQ(frame_->StatusText(), "Saving page 2/5");
  OnWorker([&] { frame_->OnSaveFinished(); });
  EXPECT_EQ(frame_->StatusText(), "Ready.");
  EXPECT_TRUE(bar().IsElementVisible(ID_OPEN_PDF));
}

TEST_F(FrameTest, TheRibbonShowsWordsSelection) {
  // Without a document the reads fail: unchecked and disabled.
  frame_->ribbon().UpdateCommands();
  EXPECT_FALSE(frame_->ribbon().IsEnabled(ID_FONT_BOLD));
  EXPECT_FALSE(frame_->ribbon().IsChecked(ID_FONT_BOLD));
  // Commands without a state of their own stay enabled.
  EXPECT_TRUE(frame_->ribbon().IsEnabled(ID_INSERT_TABLE));

  ASSERT_TRUE(automation().NewDocument());
  struct Case {
    float size;
    const char* shown;
  } sizes[] = {{10.5f, "10.5"}, {10.25f, "10"}, {10.75f, "10.5"}, {12.0f, "12"}};
  // The box shows whole and half points, cut down rather than rounded: 10.25 gives 10, 10.75 gives
  // 10.5 and not 11, and 12.0 loses its decimals.
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.size);
    // The ribbon reads Word inside UpdateCommands, so each change to word_ needs another call
    // before the ribbon is looked at.
    word_->fontSize = c.size;
    frame_->ribbon().UpdateCommands();
    EXPECT_EQ(frame_->m_pSizeCombo->box.GetEditText(), c.shown);
  }
  word_->bold = 1;
  word_->italic = 0;
  // Word's value for a selection whose parts differ, neither 0 nor 1, so a comparison with 1 would
  // miss it.
  word_->underline = wordproc::wdUndefined;
  word_->alignment = wordproc::wdAlignParagraphCenter;
  word_->fontName = "Liberation Mono";
  word_->color = 0x0000FF;
  frame_->ribbon().UpdateCommands();
  EXPECT_TRUE(frame_->ribbon().IsEnabled(ID_FONT_BOLD));
  EXPECT_TRUE(frame_->ribbon().IsChecked(ID_FONT_BOLD));
  EXPECT_FALSE(frame_->ribbon().IsChecked(ID_FONT_ITALIC));
  EXPECT_TRUE(frame_->ribbon().IsChecked(ID_FONT_UNDERLINE)) << "a mixed selection counts as set";
  EXPECT_TRUE(frame_->ribbon().IsChecked(ID_PARA_CENTER));
  EXPECT_FALSE(frame_->ribbon().IsChecked(ID_PARA_LEFT));
  EXPECT_EQ(frame_->m_pFontCombo->box.Text(), "Liberation Mono");
  EXPECT_EQ(frame_->m_pColorButton->button.GetColor(), 0x0000FFu);
}

TEST_F(FrameTest, TheBoxesSetWordsFontAndIgnoreWhatIsNoSize) {
  ASSERT_TRUE(automation().NewDocument());
  // A size none of the ignored texts could give, so a write of 0 for "abc" would show.
  word_->fontSize = 11;
  for (const char* ignored : {"0", "abc", ""}) {
    SCOPED_TRACE(ignored);
    frame_->m_pSizeCombo->OnSelect(ignored);
    EXPECT_EQ(word_->fontSize, 11);
  }
  frame_->m_pSizeCombo->OnSelect("14.5");
  EXPECT_EQ(word_->fontSize, 14.5f);
  frame_->m_pFontCombo->OnSelect("Liberation Sans");
  EXPECT_EQ(word_->fontName, "Liberation Sans");
  frame_->m_pColorButton->OnColor(ui::Rgb(200, 15, 18));
  EXPECT_EQ(word_->color, static_cast<int>(ui::Rgb(200, 15, 18)));
  frame_->m_pColorButton->OnColor(ui::RibbonColorButton::kAutomaticColor);
  EXPECT_EQ(word_->color, wordproc::wdColorAutomatic);
}

TEST_F(FrameTest, CommandsRunTheirMacrosAndCancelSetsTheFlag) {
  // Without a document the Word commands do nothing.
  frame_->OnCmdMsg(ID_FONT_BOLD, nullptr);
  EXPECT_TRUE(word_->macrosRun.empty());
  ASSERT_TRUE(automation().NewDocument());
  const std::pair<unsigned, const char*> commands[] = {
      {ID_FONT_BOLD, "Bold"},           {ID_EDIT_SELECT_ALL, "EditSelectAll"}, {ID_PARA_JUSTIFY, "JustifyPara"},
      {ID_INSERT_TABLE, "MyInsertTable"}, {ID_EDIT_FIND, "EditFind"},         {ID_FILE_PRINT, "FilePrint"},
      {ID_INSERT_BLANK_PAGE, "InsertNewPage"}};
  for (const auto& [id, macro] : commands) {
    SCOPED_TRACE(macro);
    word_->macrosRun.clear();
    frame_->OnCmdMsg(id, nullptr);
    EXPECT_EQ(word_->macrosRun, std::vector<std::string>{macro});
  }
  word_->macrosRun.clear();
  frame_->OnCmdMsg(192, nullptr);  // in the Word range, but no macro
  EXPECT_TRUE(word_->macrosRun.empty());
  EXPECT_FALSE(GetCancelFlag());
  frame_->OnCmdMsg(ID_CANCEL, nullptr);
  EXPECT_TRUE(GetCancelFlag());
  // The zoom slider reaches Word through the view.
  bar().SetSliderPos(ID_ZOOM_SLIDER, 150);
  EXPECT_EQ(word_->zoom, 150);
  EXPECT_EQ(bar().PaneText(ID_ZOOM_TEXT), "150%");
}

TEST_F(FrameTest, TheLookIsSilverAtFirstAndRemembered) {
  // The scratch registry starts without a stored look, so the frame falls back to silver and
  // remembers in m_bNoLookSaved that nothing was found.
  EXPECT_TRUE(frame_->m_bNoLookSaved);
  EXPECT_EQ(frame_->m_nAppLook, ID_VIEW_APPLOOK_OFF_2007_SILVER);
  frame_->OnCmdMsg(ID_VIEW_APPLOOK_OFF_2007_BLACK, nullptr);
  EXPECT_EQ(AppProfile().GetInt("", "ApplicationLook", 0), static_cast<int>(ID_VIEW_APPLOOK_OFF_2007_BLACK));
  frame_->ribbon().UpdateCommands();
  EXPECT_TRUE(frame_->ribbon().IsChecked(ID_VIEW_APPLOOK_OFF_2007_BLACK));
  EXPECT_FALSE(frame_->ribbon().IsChecked(ID_VIEW_APPLOOK_OFF_2007_SILVER));
  // Without a saved look a Word 2007 host stores silver; the flag stays.
  frame_->ApplyWord2007Look();
  // m_bNoLookSaved was set when the frame was built and the later choice of black did not change
  // it, so silver replaces the stored black.
  EXPECT_EQ(AppProfile().GetInt("", "ApplicationLook", 0), static_cast<int>(ID_VIEW_APPLOOK_OFF_2007_SILVER));
  CMainFrame next;
  EXPECT_FALSE(next.m_bNoLookSaved);
  EXPECT_EQ(next.m_nAppLook, ID_VIEW_APPLOOK_OFF_2007_SILVER);
  // Silver is already set, so leaving it would not tell an untouched look from one set again; 0
  // does.
  next.m_nAppLook = 0;
  next.ApplyWord2007Look();
  EXPECT_EQ(next.m_nAppLook, 0u) << "a saved look is left alone";
}

TEST_F(FrameTest, ASecondStartsFileIsOpenedAfterTheSaveQuestion) {
  // This number is both the message and its expected reply. The last argument of the calls below
  // picks the action: 0 only asks whether the instance is there, 1 makes it read the hand-off
  // file.
  const std::uint32_t instance = AppMessages().instance;
  // The probe only answers.
  EXPECT_EQ(ui::SendMessage(frame_->handle(), instance, 0, 0), static_cast<std::intptr_t>(instance));
  EXPECT_TRUE(jobs_.empty());
  ASSERT_TRUE(WriteHandOffFile(HandOffFilePath(), pdf_));
  EXPECT_EQ(ui::SendMessage(frame_->handle(), instance, 0, 1), static_cast<std::intptr_t>(instance));
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].pdfPath, pdf_);
  apptest::WriteFile(jobs_[0].docPath, kCompound);
  automation().ContinueOpenPdfFile();

  // A changed document asks first; Cancel leaves everything as it was.
  word_->saved = false;
  boxes_->AddAnswer(win::Answer::kCancel);
  ui::SendMessage(frame_->handle(), instance, 0, 1);
  EXPECT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save changes to report.pdf?"});
  EXPECT_TRUE(automation().m_bDocumentOpen);

  // A hand-off file whose length is 0 is ignored.
  apptest::WriteFile(HandOffFilePath(), std::string(4, '\0'));
  // Marked saved again, so that only the zero length can keep the job count at 1 and not the save
  // question.
  word_->saved = true;
  ui::SendMessage(frame_->handle(), instance, 0, 1);
  EXPECT_EQ(jobs_.size(), 1u);
}

TEST_F(FrameTest, DroppedFilesOpenTheLatestOnceAndAskToSaveFirst) {
  StartOpen();
  automation().ContinueOpenPdfFile();
  jobs_.clear();
  const std::string first = dir_ / "first.pdf", second = dir_ / "second.pdf";
  for (const std::string& path : {first, second}) {
    ui::CopyData data;
    data.bytes.assign(path.begin(), path.end());
    // The path ends at the first zero byte; what follows it in the message must not become part of
    // the name.
    data.bytes.push_back(0);
    data.bytes.insert(data.bytes.end(), {'j', 'u', 'n', 'k'});
    ui::SendCopyData(view_->handle(), 0, data);
  }
  // Both messages have been stored but not acted on: the open waits for the loop, so the second
  // path has replaced the first by the time it runs.
  EXPECT_EQ(view_->m_strDroppedFile, second);
  uitest::PumpFor(100ms);
  ASSERT_EQ(jobs_.size(), 1u) << "both messages open one file";
  EXPECT_EQ(jobs_[0].pdfPath, second);

  // Unsaved changes are asked about before a drop replaces them.
  apptest::WriteFile(jobs_[0].docPath, kCompound);
  automation().ContinueOpenPdfFile();
  word_->saved = false;
  boxes_->AddAnswer(win::Answer::kCancel);
  ui::CopyData data;
  data.bytes.assign(first.begin(), first.end());
  ui::SendCopyData(view_->handle(), 0, data);
  // There is no event to wait for when no job may start, so the loop runs for a fixed time.
  uitest::PumpFor(100ms);
  EXPECT_EQ(jobs_.size(), 1u);
  // The question names the open document, not the dropped file. Being the only one shown, it also
  // proves that the first two drops, made before saved was set to false, asked nothing.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save changes to second.pdf?"});
}

}  // namespace
