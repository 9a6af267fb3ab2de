// The window model's controls as a user meets them: ribbon buttons clicked
// with the real pointer and their states, message boxes asked from a worker,
// dialogs that refuse to close, dropped-file lists, file dialog helpers and
// the translucent window's fallback.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FileDrop.h"
#include "platform/ui/FrameWindow.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TranslucentWindow.h"
#include "platform/win/MessageBox.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using namespace std::chrono_literals;

// Knows commands 10 (checked), 11 (plain); 12 has a handler that disables it.
class Target : public ui::CommandTarget {
 public:
  // A null update means run the command, and the id is recorded. Otherwise the caller asks for the
  // command's state and nothing may run. False says that the id is unknown here, which is why
  // button 13 ends up disabled.
  bool OnCmdMsg(unsigned id, ui::CommandUI* update) override {
    if (id != 10 && id != 11 && id != 12) return false;
    if (update == nullptr) {
      runs.push_back(id);
      return true;
    }
    if (id == 10) update->SetCheck(checked);
    if (id == 12) update->Enable(false);
    return true;
  }
  std::vector<unsigned> runs;
  bool checked = true;
};

TEST(RibbonControls, ClicksRouteTheirIdsAndStatesFollowTheTarget) {
  Target target;
  auto ribbon = ui::Ribbon::Create(target);
  ui::RibbonPanel& panel = ribbon->AddCategory("&Home").AddPanel("Font", {});
  ui::RibbonGroup& group = panel.AddGroup();
  group.AddButton(10, "format-text-bold", "Bold");
  group.AddButton(11, "format-text-italic", "Italic");
  group.AddButton(12, "format-text-underline", "Underline");
  group.AddButton(13, "edit-find", "Nobody knows me");
  ui::FrameWindow frame;
  frame.Create("Ribbon", 800, 300);
  frame.SetTop(ribbon->native());
  frame.Show();
  // The rectangle stays empty until the button has a place on the screen, and the click below
  // needs one to aim at. The further 200 ms let the loop handle what is still pending before the
  // real pointer comes into play.
  ASSERT_TRUE(uitest::PumpUntil([&] { return !ribbon->ElementRect(11).empty(); }));
  uitest::PumpFor(200ms);

  // Button states are read from the target at this call, so it has to come before the checks, and
  // again after target.checked changes.
  ribbon->UpdateCommands();
  EXPECT_TRUE(ribbon->IsEnabled(10));
  EXPECT_TRUE(ribbon->IsChecked(10));
  EXPECT_FALSE(ribbon->IsChecked(11));
  EXPECT_FALSE(ribbon->IsEnabled(12));
  EXPECT_FALSE(ribbon->IsEnabled(13)) << "a command nobody handles is disabled";

  ASSERT_TRUE(uitest::Click(ribbon->ElementRect(11)));
  ASSERT_TRUE(uitest::PumpUntil([&] { return !target.runs.empty(); }));
  EXPECT_EQ(target.runs, std::vector<unsigned>{11});
  // A click on a button that is not checked leaves it unchecked.
  EXPECT_FALSE(ribbon->IsChecked(11));
  // A disabled button cannot be clicked.
  ASSERT_TRUE(uitest::Click(ribbon->ElementRect(12)));
  // Nothing signals that a click was ignored, so the test runs the loop for a fixed time and then
  // checks that the first click is still the only one recorded.
  uitest::PumpFor(300ms);
  EXPECT_EQ(target.runs, std::vector<unsigned>{11});

  target.checked = false;
  ribbon->UpdateCommands();
  EXPECT_FALSE(ribbon->IsChecked(10));
  EXPECT_EQ(ribbon->CommandText(11), "Italic");
}

TEST(StatusBarControls, ButtonsRouteAndTheSliderReports) {
  Target target;
  auto bar = ui::StatusBar::Create(target);
  bar->AddPane(1, "Ready", false);
  bar->AddButton(11, "Cancel", "Cancel", "Cancel");
  bar->AddSlider(20, 100, 10, 200, 100, true, true);
  std::vector<int> positions;
  bar->onSlider = [&](unsigned id) { positions.push_back(bar->SliderPos(id)); };
  ui::FrameWindow frame;
  frame.Create("Status", 600, 200);
  frame.SetBottom(bar->native());
  frame.Show();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !bar->ElementRect(11).empty(); }));
  uitest::PumpFor(200ms);
  ASSERT_TRUE(uitest::Click(bar->ElementRect(11)));
  ASSERT_TRUE(uitest::PumpUntil([&] { return !target.runs.empty(); }));
  // Moving the slider from code also calls onSlider, and does so before SetSliderPos returns: the
  // position is checked without running the loop in between.
  bar->SetSliderPos(20, 70);
  EXPECT_EQ(positions, std::vector<int>{70});
  bar->ShowElement(11, false);
  EXPECT_FALSE(bar->IsElementVisible(11));
  // A hidden element has no rectangle, so uitest::Click would refuse it.
  EXPECT_TRUE(bar->ElementRect(11).empty());
  bar->SetPaneText(1, "Opening page 1/2");
  EXPECT_EQ(bar->PaneText(1), "Opening page 1/2");
}

TEST(MessageBoxes, AWorkerWaitsForTheAnswerGivenOnTheWindowThread) {
  ui::InstallWindowMessageBoxes();
  // Zero stands for "not answered yet", so the wait below relies on the answer given having
  // another value.
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = static_cast<int>(win::MessageBox("Do you want to download the OCR plugin?", "Quarnel", win::Buttons::kYesNo));
  });
  std::vector<ui::ModalInfo> seen;
  // The action runs from a timer on this thread, so seen needs no lock. While no box is open it
  // returns false and is tried again; once No is pressed it returns true and the timer ends.
  uitest::WhenModal([&] {
    seen = ui::OpenModals();
    return !seen.empty() && ui::PressModalButton("No");
  });
  // The loop has to run before the join: the worker waits for an answer that this thread gives,
  // and joining first would leave both waiting for each other.
  ASSERT_TRUE(uitest::PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer, static_cast<int>(win::Answer::kNo));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Quarnel");
  EXPECT_EQ(seen[0].texts.front(), "Do you want to download the OCR plugin?");
  EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  win::SetMessageBoxHandler(nullptr);
}

// A dialog that only closes with "open sesame" in its edit.
class PickyDialog : public ui::Dialog {
 public:
  PickyDialog() : ui::Dialog("Picky") {
    AddLabel(1, "&Word:", 0, 0);
    AddEdit(2, 0, 1);
  }
  int refusals = 0;

 protected:
  // The dialog closes only through EndDialog. Returning without it leaves the dialog open with its
  // text, ready for another try.
  void OnOK() override {
    if (GetDlgItemText(2) == "open sesame") {
      EndDialog(ui::IDOK);
      return;
    }
    ++refusals;
  }
};

TEST(Dialogs, OnOKDecidesWhetherTheDialogCloses) {
  PickyDialog dialog;
  int step = 0;
  uitest::WhenModal([&] {
    if (ui::OpenModals().empty()) return false;
    // DoModal blocks, so the user's part is played from the timer. The first tick with the dialog
    // open enters the wrong word and returns false to be called again; the next enters the right
    // one, which gives one refusal and then IDOK.
    if (step++ == 0) {
      ui::SetModalEntryText("wrong");
      ui::PressModalButton("OK");
      return false;
    }
    ui::SetModalEntryText("open sesame");
    return ui::PressModalButton("OK");
  });
  EXPECT_EQ(dialog.DoModal(0), ui::IDOK);
  EXPECT_EQ(dialog.refusals, 1);
  EXPECT_EQ(dialog.GetDlgItemText(2), "open sesame");
  EXPECT_TRUE(ui::OpenModals().empty());
}

// Lines end in CR LF, though the last may lack it. Comments starting with # and addresses that are
// not file: are skipped, and %20 is decoded to a blank.
TEST(FileDrop, UriListsGiveLocalPathsOnly) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///tmp/a.pdf\r\n", {"/tmp/a.pdf"}},
      {"file:///tmp/with%20blank.pdf\r\nfile:///tmp/b.PDF\r\n", {"/tmp/with blank.pdf", "/tmp/b.PDF"}},
      {"# a comment\r\nhttp://example.com/c.pdf\r\nfile:///d.pdf", {"/d.pdf"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(ui::PathsFromUriList(c.list), c.paths);
  }
}

TEST(FileDialogs, PatternsIgnoreCaseAndTypedNamesGetTheExtension) {
  // Each letter becomes a bracket pair, so that a case-sensitive pattern match accepts .PDF as
  // well as .pdf; the star and the dot stay as they are.
  EXPECT_EQ(ui::CaseFreePattern("*.pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(ui::CaseFreePattern("*.doc"), "*.[dD][oO][cC]");
  // An extension is added only where the name has none: .PDF and .v2 both count as one and stay.
  // The default may be given with or without its dot, and an empty one changes nothing.
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/tmp/report", "pdf", "/tmp/report.pdf"},
      {"/tmp/report", ".doc", "/tmp/report.doc"},
      {"/tmp/report.PDF", "pdf", "/tmp/report.PDF"},
      {"/tmp/report.v2", "pdf", "/tmp/report.v2"},
      {"/tmp/report", "", "/tmp/report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ui::CompleteExtension(c.path, c.extension), c.expected);
  }
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::InstallWindowMessageBoxes();
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "/report.pdf") << "%PDF-1.4";
  }
  void TearDown() override { win::SetMessageBoxHandler(nullptr); }
  // The process id keeps test programs that run at the same time out of each other's folder.
  std::string folder_ = (std::filesystem::path(::testing::TempDir()) / ("dialog-" + std::to_string(::getpid()))).string();
};

TEST_F(FileDialogTest, OpenReturnsTheChosenFile) {
  ui::FileDialogOptions options;
  options.title = "Select files to convert";
  options.filters = {{"Adobe PDF Files (*.pdf)", "*.pdf"}};
  options.initialFolder = folder_;
  options.mustExist = true;
  // Has to be arranged first, because ShowFileDialog returns only after the dialog has closed.
  uitest::AnswerOpenDialog(folder_ + "/report.pdf");
  EXPECT_EQ(ui::ShowFileDialog(0, options), std::vector<std::string>{folder_ + "/report.pdf"});
}

TEST_F(FileDialogTest, SaveCompletesTheExtensionAndAsksBeforeReplacing) {
  ui::FileDialogOptions options;
  options.save = true;
  options.title = "Save As";
  options.filters = {{"Adobe PDF Files (*.pdf)", "*.pdf"}};
  options.defaultExtension = "pdf";
  options.initialName = folder_ + "/Untitled.pdf";
  options.overwritePrompt = true;
  // "report" becomes report.pdf, which exists: the user refuses to replace
  // it and types another name. The chooser may let an answer given before
  // it has read its folder pass; each is given again until it is taken.
  std::vector<std::string> questions;
  uitest::WhenModal([&] {
    const auto modals = ui::OpenModals();
    // Two open windows mean that the question stands over the chooser. It is noted and refused,
    // and the timer goes on. With no window open, the answer depends on the questions: none yet
    // means the chooser is still to come, one means that it has closed and the timer can end.
    if (modals.size() == 2) {
      questions.push_back(modals.back().texts.front());
      ui::PressModalButton("No");
      return false;
    }
    if (modals.empty()) return !questions.empty();
    // An empty folder keeps the one the dialog opened with, taken from initialName. The name is
    // "report" until the question has been seen and "fresh" from then on.
    uitest::AcceptSaveDialog({}, questions.empty() ? "report" : "fresh");
    return false;
  });
  EXPECT_EQ(ui::ShowFileDialog(0, options), std::vector<std::string>{folder_ + "/fresh.pdf"});
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], folder_ + "/report.pdf already exists.\nDo you want to replace it?");
}

TEST(FileDialogs, CancelChoosesNothing) {
  ui::FileDialogOptions options;
  options.title = "Select files to convert";
  uitest::WhenModal([&] { return ui::PressModalButton("Cancel"); });
  EXPECT_TRUE(ui::ShowFileDialog(0, options).empty());
}

class CountingTranslucent : public ui::TranslucentWindow {
 public:
  int destroyed = 0;

 protected:
  void OnDestroyed() override { ++destroyed; }
};

TEST(TranslucentWindows, WithoutCompositionTheWindowIsOpaqueAndShaped) {
  // A 40 x 30 picture: a transparent border around an opaque card.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 30);
  gdk_pixbuf_fill(pixbuf, 0x00000000);
  // A sub-pixbuf shares the pixels of its parent, so filling the card paints into the picture
  // itself. 5 pixels are left on each side: 40 - 10 = 30 wide and 30 - 10 = 20 high. The colours
  // are RGBA, with the last byte as alpha.
  GdkPixbuf* card = gdk_pixbuf_new_subpixbuf(pixbuf, 5, 5, 30, 20);
  gdk_pixbuf_fill(card, 0x336699ff);
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr));
  // Copies the PNG, since the buffer from GDK is freed on the next line.
  std::vector<std::uint8_t> png(bytes, bytes + size);
  g_free(bytes);
  g_object_unref(card);
  g_object_unref(pixbuf);

  CountingTranslucent window;
  ASSERT_TRUE(window.Create(png, true, true));
  EXPECT_EQ(window.pictureWidth(), 40);
  EXPECT_EQ(window.pictureHeight(), 30);
  // Xvfb has no compositing manager.
  EXPECT_EQ(window.composited(), ui::IsCompositing());
  EXPECT_FALSE(window.composited());
  window.Show();
  ASSERT_TRUE(uitest::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.native())); }));
  window.Destroy();
  // OnDestroyed must come once in a window's life; the second Destroy below may not raise the
  // count.
  EXPECT_EQ(window.destroyed, 1);
  window.Destroy();
  EXPECT_EQ(window.destroyed, 1);

  CountingTranslucent broken;
  EXPECT_FALSE(broken.Create(std::vector<std::uint8_t>{'n', 'o', 't'}, true, true));
}

}  // namespace
