// The splash window's life and the password dialog's rules, in a private
// display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/window/DialogPassword.h"
#include "app/window/OpenPdfDialog.h"
#include "app/window/SplashWnd.h"
#include "platform/ui/Automation.h"
#include "platform/win/MessageBox.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using namespace std::chrono_literals;

// Exercises the splash window, its picture, and the modal password and open dialogs. The splash
// tests use static functions that share one current window and an enabled switch, so the order of
// calls within a test matters. A modal call blocks, so each dialog test registers a WhenModal
// callback first; the callback is run again while it returns false and is finished once it returns
// true.
TEST(Splash, ShowsOnceWhileEnabledAndGoesWhenAskedOrOnItsTimer) {
  CSplashWnd::EnableSplashScreen(false);
  EXPECT_FALSE(CSplashWnd::ShowSplashScreen());
  EXPECT_EQ(CSplashWnd::Current(), nullptr);

  CSplashWnd::EnableSplashScreen(true);
  ASSERT_TRUE(CSplashWnd::ShowSplashScreen());
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_NE(splash, nullptr);
  EXPECT_FALSE(CSplashWnd::ShowSplashScreen()) << "a second splash while one is shown";
  EXPECT_TRUE(splash->HasTimer(1));
  // The window is mapped by the main loop, so the position and size are read only after this wait.
  ASSERT_TRUE(uitest::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(splash->native())); }));
  // The picture's size, in the middle of the screen, above the others.
  const ui::ScreenRect rect = splash->Rect();
  EXPECT_EQ(rect.width, 501);
  EXPECT_EQ(rect.height, 359);
  // Centred on a 1280 by 1024 screen. Integer division drops the half pixel: 779 / 2 gives x 389
  // and 665 / 2 gives y 332.
  EXPECT_EQ(rect.x, (1280 - 501) / 2);
  EXPECT_EQ(rect.y, (1024 - 359) / 2);
  EXPECT_FALSE(splash->composited()) << "Xvfb composes nothing: the opaque, shaped fallback";

  CSplashWnd::HideSplashScreen();
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  CSplashWnd::HideSplashScreen();  // nothing to hide

  // The shortened wait of the view.
  ASSERT_TRUE(CSplashWnd::ShowSplashScreen());
  // The timer can fire only while the main loop runs; PumpUntil keeps it turning, for two seconds
  // at most.
  CSplashWnd::HideSplashScreenAfter(50);
  EXPECT_TRUE(uitest::PumpUntil([] { return CSplashWnd::Current() == nullptr; }, 2s));
}

TEST(Splash, ThePictureHasItsOwnTransparency) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  const auto& png = SplashPicture();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr));
  // Closing tells the loader that no more data will come and reports a truncated or broken
  // picture, so it precedes the use of the pixbuf.
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  // The loader owns this pixbuf, so it is not released separately and is valid only until the
  // loader is unreferenced at the end.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 501);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 359);
  // Must hold before pixels are read: the arithmetic below counts four bytes per pixel, and a
  // picture without alpha has three.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Rows are reached by the stride, as they may be padded. The alpha is the fourth byte, so x 250
  // is found at byte 1003 of its row.
  auto alpha = [&](int x, int y) { return pixels[y * stride + x * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the corners are transparent";
  EXPECT_EQ(alpha(250, 180), 255) << "the card is opaque";
  const int shadow = alpha(250, 352);
  EXPECT_GT(shadow, 0);
  EXPECT_LT(shadow, 255) << "the shadow is soft";
  g_object_unref(loader);
}

// Catches the message boxes the password dialog raises, so an empty entry can be counted instead
// of waiting for a click.
class PasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previous_ = win::SetMessageBoxHandler(boxes_);
  }
  void TearDown() override { win::SetMessageBoxHandler(previous_); }
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_;
  std::shared_ptr<win::MessageBoxHandler> previous_;
};

TEST_F(PasswordDialogTest, EmptyOkKeepsItOpenAndEveryCallAsks) {
  // The second round shows that the password from the first is not reused: each call asks again
  // and raises its own box, two in all.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int presses = 0;
    uitest::WhenModal([&] {
      // The callback may run before the dialog is up; returning early keeps such a run from
      // counting as a press.
      if (ui::OpenModals().empty()) return false;
      if (presses++ == 0) {
        ui::PressModalButton("OK");
        // False keeps the callback going after the empty OK, so that its next run finds the same
        // dialog still open and types the password.
        return false;
      }
      ui::SetModalEntryText("letmein");
      return ui::PressModalButton("OK");
    });
    EXPECT_EQ(AskDocumentPassword(nullptr, "/tmp/locked.pdf"), "letmein");
    EXPECT_EQ(presses, 2);
  }
  ASSERT_EQ(boxes_->Shown().size(), 2u);
  EXPECT_EQ(boxes_->Shown()[0].text, "Please enter a password.");
}

TEST_F(PasswordDialogTest, CancelGivesNothingAndACallersPromptReplacesTheDefault) {
  std::vector<ui::ModalInfo> seen;
  uitest::WhenModal([&] {
    // The dialog's title and texts are copied while it is open, because pressing Cancel ends it.
    seen = ui::OpenModals();
    if (seen.empty()) return false;
    ui::SetModalEntryText("typed but cancelled");
    return ui::PressModalButton("Cancel");
  });
  EXPECT_EQ(AskDocumentPassword("Enter the owner password.", "/tmp/locked.pdf"), "");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Password");
  EXPECT_EQ(seen[0].texts.front(), "Enter the owner password.");
  for (const std::string& text : seen[0].texts)
    EXPECT_EQ(text.find("password-protected"), std::string::npos) << text;
  // Cancelling with text typed raises no box; the complaint about a missing password belongs to OK
  // alone.
  EXPECT_TRUE(boxes_->Shown().empty());
}

TEST(OpenPdfDialog, CancelLeavesThePathsAlone) {
  // Starts with an entry so the test can tell an untouched list from one that was cleared or added
  // to.
  std::vector<std::string> paths{"/earlier.pdf"};
  uitest::WhenModal([] { return ui::PressModalButton("Cancel"); });
  EXPECT_EQ(ShowOpenPdfDialog(0, "/tmp", paths), 0);
  EXPECT_EQ(paths, std::vector<std::string>{"/earlier.pdf"});
  EXPECT_FALSE(IsConvoletAvailable());
}

}  // namespace
