// The save-as dialog "Save To PDF" and its PDF settings sheet in a private
// display: what it opens with, what the pages show and do, and what reaches
// the settings record, driven through the GTK widgets as a user would.
#include "app/window/CreatorSaveAsDlg.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/PrintPdfSettingsSheet.h"
#include "platform/win/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/window/ChooserDriver.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using windowtest::DriveChooser;

// Drives AskSavePdfTarget through a real GTK file chooser, then the settings sheet's pages without
// one. Dialog tests hand their steps to DriveChooser before calling AskSavePdfTarget, because that
// call returns only when the dialog has ended; the steps copy what they see into locals that are
// checked afterwards. Message boxes go to a scripted handler, which records them and plays back
// queued answers. The sheet tests push a record in through Open, work the controls and read a new
// record back through Accept.
class SaveAsDialog : public ::testing::Test {
 protected:
  // Setting a handler hands back the one it replaces, kept so that TearDown can restore it;
  // otherwise later tests would still report to this fixture's boxes.
  void SetUp() override { previous_ = win::SetMessageBoxHandler(boxes_); }
  void TearDown() override { win::SetMessageBoxHandler(previous_); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_->Shown()) texts.push_back(box.text);
    return texts;
  }

  // The test framework builds a new fixture for each test, so the directory and the recorded boxes
  // start fresh every time.
  apptest::ScratchDir dir_;
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
  std::shared_ptr<win::MessageBoxHandler> previous_;
};

// The first step reads the untouched dialog and types a title, the second saves under the bare
// name "typed". The result must be typed.pdf, so the extension is added on the way out.
TEST_F(SaveAsDialog, OpensOnTheProposalWithTheSheetAndDeliversWhatWasTyped) {
  PrintPdfSettings settings;
  settings.Title = "Old title";
  settings.Author = "Kept author";
  std::string title, name, filter;
  std::vector<std::string> tabs;
  // No page has index -1, so the later check for 0 fails if the step never gets this far.
  int shownPage = -1;
  bool beside = false;
  DriveChooser({{[&](GtkFileChooser* chooser) {
                   title = gtk_window_get_title(GTK_WINDOW(chooser));
                   // GTK returns a newly allocated string here, which the caller must free, or
                   // null, which a std::string cannot be built from.
                   gchar* current = gtk_file_chooser_get_current_name(chooser);
                   name = current != nullptr ? current : "";
                   g_free(current);
                   if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser)) filter = gtk_file_filter_get_name(f);
                   GtkNotebook* sheet = windowtest::Sheet(chooser);
                   // A failed ASSERT inside the lambda leaves only the lambda, not the test; the
                   // locals then keep their starting values and the expectations below fail too.
                   ASSERT_NE(sheet, nullptr);
                   for (int i = 0; i < gtk_notebook_get_n_pages(sheet); ++i)
                     tabs.push_back(gtk_notebook_get_tab_label_text(sheet, gtk_notebook_get_nth_page(sheet, i)));
                   shownPage = gtk_notebook_get_current_page(sheet);
                   // The sheet stands to the right of the file list, at its top.
                   GtkWidget* list = windowtest::FileList(chooser);
                   ASSERT_NE(list, nullptr);
                   int listX = 0, listY = 0, sheetX = 0, sheetY = 0;
                   // Each widget's own origin is translated into the chooser's coordinates, since
                   // the two positions can only be compared in a common system.
                   gtk_widget_translate_coordinates(list, GTK_WIDGET(chooser), 0, 0, &listX, &listY);
                   gtk_widget_translate_coordinates(GTK_WIDGET(sheet), GTK_WIDGET(chooser), 0, 0, &sheetX, &sheetY);
                   // A list at x 200 that is 400 wide needs the sheet at x 600 or further right,
                   // with equal y. The minimum width rules out a list that was never laid out,
                   // which would meet the position test too easily.
                   beside = gtk_widget_get_allocated_width(list) > 100 &&
                            sheetX >= listX + gtk_widget_get_allocated_width(list) && sheetY == listY;
                   // The title typed without switching pages, a name without
                   // extension.
                   gtk_entry_set_text(windowtest::Entries(windowtest::Page(chooser, 0)).at(0), "Edited title");
                 },
                 nullptr},
                windowtest::Accept(dir_.path(), "typed")});
  const std::string chosen = AskSavePdfTarget({}, dir_ / "proposal.pdf", settings);

  EXPECT_EQ(title, "Save To PDF");
  EXPECT_EQ(name, "proposal.pdf");
  EXPECT_EQ(filter, "Adobe PDF Files (*.pdf)");
  EXPECT_EQ(tabs, (std::vector<std::string>{"Description", "Security", "Advanced"}));
  EXPECT_EQ(shownPage, 0) << "Description is the page shown first";
  EXPECT_TRUE(beside) << "the sheet stands to the right of the file list, top-aligned";
  EXPECT_EQ(chosen, dir_ / "typed.pdf");
  EXPECT_EQ(settings.Title, "Edited title");
  EXPECT_EQ(settings.Author, "Kept author");
  // The test sets none of these three values, so they show that a trip through the sheet's
  // controls does not disturb what the user left alone.
  EXPECT_EQ(settings.JpegQuality, 80);
  EXPECT_EQ(settings.DocumentCompression, 1);
  EXPECT_EQ(settings.Printing, 1);
}

// A required password left empty: the message, the dialog stays open with
// the password's edit selected, and the password typed then is taken.
TEST_F(SaveAsDialog, AnEmptyRequiredPasswordKeepsTheDialogOpen) {
  // The entry index also selects the record's fields: 0 is checked against ReqPasswd1 and Passwd1,
  // 1 against ReqPasswd2 and Passwd2.
  struct Case {
    const char* box;
    int entry;  // of the Security page's entries
    const char* message;
  };
  const Case cases[] = {
      {"Require a password to open the document", 0, "You must supply a password to open document"},
      {"Disallow these actions in the PDF document:", 1, "You must supply a password to access specific functions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    PrintPdfSettings settings;
    // Both cases share one handler and its list keeps growing, so boxes are counted from here: the
    // second case starts at 1 and expects 2.
    const size_t shown = boxes_->Shown().size();
    bool focused = false;
    // Four steps: tick the requirement, save without a password, type the password, save again.
    // The condition on the first save turns true once a new box is recorded, so the refusal is
    // known to have happened before the focus is read.
    DriveChooser({{[&](GtkFileChooser* chooser) {
                     gtk_toggle_button_set_active(windowtest::CheckButton(windowtest::Page(chooser, 1), c.box), TRUE);
                   },
                   nullptr},
                  windowtest::Accept(dir_.path(), "secured.pdf", [&] { return boxes_->Shown().size() > shown; }),
                  {[&](GtkFileChooser* chooser) {
                     GtkEntry* password = windowtest::Entries(windowtest::Page(chooser, 1)).at(c.entry);
                     // Read before the step changes anything, so it shows where the refusal itself
                     // left the focus. GTK reports the window's focus widget even when the window
                     // is not the active one.
                     focused = gtk_window_get_focus(GTK_WINDOW(chooser)) == GTK_WIDGET(password);
                     gtk_entry_set_text(password, "pw 1");
                   },
                   nullptr},
                  windowtest::Accept(dir_.path(), "secured.pdf")});
    EXPECT_EQ(AskSavePdfTarget({}, dir_ / "proposal.pdf", settings), dir_ / "secured.pdf");
    ASSERT_EQ(boxes_->Shown().size(), shown + 1);
    EXPECT_EQ(boxes_->Shown().back().text, c.message);
    EXPECT_TRUE(focused) << "the empty password's edit has the focus";
    EXPECT_EQ(c.entry == 0 ? settings.ReqPasswd1 : settings.ReqPasswd2, 1);
    EXPECT_EQ(c.entry == 0 ? settings.Passwd1 : settings.Passwd2, "pw 1");
    EXPECT_EQ(settings.EncryptLevel, 1) << "a first requirement brings the low level";
  }
}

TEST_F(SaveAsDialog, CancelLeavesTheRecordAsItWas) {
  PrintPdfSettings settings;
  settings.Title = "Before";
  DriveChooser({{[&](GtkFileChooser* chooser) {
                   // The title is changed before cancelling so that there is an edit to throw
                   // away; without it an unchanged record would prove nothing.
                   gtk_entry_set_text(windowtest::Entries(windowtest::Page(chooser, 0)).at(0), "Typed, then cancelled");
                   gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                 },
                 nullptr}});
  // An empty path is how the caller learns that the dialog was cancelled.
  EXPECT_EQ(AskSavePdfTarget({}, dir_ / "proposal.pdf", settings), "");
  EXPECT_EQ(settings.Title, "Before");
}

TEST_F(SaveAsDialog, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  apptest::WriteFile(dir_ / "exists.pdf", "%PDF-1.4");
  // Answers are used in the order they are added: the first save is declined and the chooser stays
  // open, the second is confirmed. That makes two boxes for one returned path.
  boxes_->AddAnswer(win::Answer::kNo);
  boxes_->AddAnswer(win::Answer::kYes);
  PrintPdfSettings settings;
  DriveChooser({windowtest::Accept(dir_.path(), "exists.pdf", [&] { return !boxes_->Shown().empty(); }),
                windowtest::Accept(dir_.path(), "exists.pdf")});
  EXPECT_EQ(AskSavePdfTarget({}, dir_ / "proposal.pdf", settings), dir_ / "exists.pdf");
  ASSERT_EQ(boxes_->Shown().size(), 2u);
  EXPECT_NE(boxes_->Shown()[0].text.find("already exists"), std::string::npos) << boxes_->Shown()[0].text;
}

// The pages apart from the chooser.
class SettingsSheet : public ::testing::Test {
 protected:
  // The last argument of ExchangePdfSettings sets the direction: false copies the record into the
  // sheet, true copies the sheet into the record. ToControls must come after the copy, as it puts
  // the sheet's values into the controls.
  void Open(PrintPdfSettings record = PrintPdfSettings()) {
    ExchangePdfSettings(sheet_, record, false);
    sheet_.ToControls();
  }
  // Reads into a new record, so nothing from the one given to Open can pass for a result. EXPECT
  // is used because ASSERT cannot stand in a function that returns a value.
  PrintPdfSettings Accept() {
    PrintPdfSettings record;
    EXPECT_TRUE(sheet_.Accept());
    ExchangePdfSettings(sheet_, record, true);
    return record;
  }
  // The id must belong to the Security page, as the pointer found is dereferenced directly;
  // Advanced has the same rule for its own page.
  ui::Control& Security(unsigned id) { return *sheet_.security.GetDlgItem(id); }
  ui::Control& Advanced(unsigned id) { return *sheet_.advanced.GetDlgItem(id); }

  CPrintPdfSettingsSheet sheet_;
};

TEST_F(SettingsSheet, DefaultsShowAsTheyShould) {
  Open();
  for (unsigned id : {pdfpage::kTitle, pdfpage::kAuthor, pdfpage::kSubject, pdfpage::kKeywords})
    EXPECT_EQ(sheet_.description.GetDlgItemText(id), "");
  EXPECT_EQ(Security(pdfpage::kEncryptionLevel).GetText(), "None");
  for (unsigned id : {pdfpage::kOpenPasswordRequired, pdfpage::kPermissionsPasswordRequired}) {
    EXPECT_FALSE(Security(id).GetCheck());
    EXPECT_TRUE(Security(id).IsEnabled());
  }
  // With neither requirement ticked, both password edits and all six permissions are out of reach.
  for (unsigned id : {pdfpage::kOpenPassword, pdfpage::kPermissionsPassword, pdfpage::kDisallowPrinting,
                      pdfpage::kDisallowModifying, pdfpage::kDisallowCopying, pdfpage::kDisallowCommenting,
                      pdfpage::kDisallowFormFill, pdfpage::kDisallowAssembly}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Security(id).IsEnabled());
    // The list mixes edits with check boxes, and only the latter have a check state to test.
    if (Security(id).kind() == ui::Control::Kind::kCheckBox) {
      EXPECT_FALSE(Security(id).GetCheck());
    }
  }
  EXPECT_EQ(Advanced(pdfpage::kPageLayout).GetText(), "Continuous");
  EXPECT_EQ(Advanced(pdfpage::kPageMode).GetText(), "Normal");
  EXPECT_EQ(Advanced(pdfpage::kDocumentCompression).GetText(), "Flate");
  EXPECT_EQ(Advanced(pdfpage::kImagesCompression).GetText(), "Flate");
  EXPECT_EQ(Advanced(pdfpage::kJpegQuality).GetText(), "80");
  // The quality is shown but locked, because the images start out on Flate and not on JPEG.
  EXPECT_FALSE(Advanced(pdfpage::kJpegQuality).IsEnabled());
  EXPECT_EQ(Advanced(pdfpage::kPdfVersion).GetText(), "v1.3 (Acrobat 4.xx)");
  EXPECT_FALSE(Advanced(pdfpage::kAlternateEmf).GetCheck());
}

// The level follows the password requirements as they are clicked; the
// permissions are there only while they need their password.
TEST_F(SettingsSheet, TheLevelFollowsTheRequirementsAndThePermissionsTheirPassword) {
  Open();
  ui::Control& level = Security(pdfpage::kEncryptionLevel);
  Security(pdfpage::kPermissionsPasswordRequired).SetCheck(true);
  EXPECT_EQ(level.GetCurSel(), 1) << "the first requirement brings the low level";
  EXPECT_TRUE(Security(pdfpage::kDisallowPrinting).IsEnabled());
  EXPECT_TRUE(Security(pdfpage::kPermissionsPassword).IsEnabled());
  EXPECT_FALSE(Security(pdfpage::kOpenPassword).IsEnabled());
  // Level 3 is chosen only to be overridden: removing the last requirement sets the level back to
  // 0.
  level.SetCurSel(3);
  Security(pdfpage::kPermissionsPasswordRequired).SetCheck(false);
  EXPECT_EQ(level.GetCurSel(), 0) << "no requirement left: None";
  EXPECT_FALSE(Security(pdfpage::kDisallowPrinting).IsEnabled());
  level.SetCurSel(2);
  EXPECT_EQ(level.GetCurSel(), 2) << "a level chosen without a requirement stays";
  // Going back to None by hand must not wipe out the remembered level. The requirement ticked next
  // brings 2, not the first-time 1 nor the older 3.
  level.SetCurSel(0);
  Security(pdfpage::kOpenPasswordRequired).SetCheck(true);
  EXPECT_EQ(level.GetCurSel(), 2) << "the last level chosen comes back";
  EXPECT_TRUE(Security(pdfpage::kOpenPassword).IsEnabled());

  // Printing disallowed under the permissions password.
  Security(pdfpage::kPermissionsPasswordRequired).SetCheck(true);
  // The box and the record have opposite senses: ticking "disallow" stores Printing as 0, while
  // the unticked modifying box leaves ModifyDoc at 1.
  Security(pdfpage::kDisallowPrinting).SetCheck(true);
  // Both requirements are ticked, so both passwords are filled in before Accept; an empty required
  // one is refused.
  Security(pdfpage::kOpenPassword).SetText("open");
  Security(pdfpage::kPermissionsPassword).SetText("owner");
  const PrintPdfSettings record = Accept();
  EXPECT_EQ(record.Printing, 0);
  EXPECT_EQ(record.ModifyDoc, 1);
  EXPECT_EQ(record.ReqPasswd1, 1);
  EXPECT_EQ(record.ReqPasswd2, 1);
  EXPECT_EQ(record.Passwd1, "open");
  EXPECT_EQ(record.Passwd2, "owner");
  EXPECT_EQ(record.EncryptLevel, 2);
}

TEST_F(SettingsSheet, TheDescriptionComesBackAsTyped) {
  PrintPdfSettings record;
  record.Keywords = "first line";
  Open(record);
  EXPECT_EQ(sheet_.description.GetDlgItemText(pdfpage::kKeywords), "first line");
  // The two escaped bytes are the UTF-8 form of an accented e, so the title must come back byte
  // for byte.
  sheet_.description.SetDlgItemText(pdfpage::kTitle, "Caf\xC3\xA9 report");
  sheet_.description.SetDlgItemText(pdfpage::kKeywords, "one,\ntwo");
  const PrintPdfSettings typed = Accept();
  EXPECT_EQ(typed.Title, "Caf\xC3\xA9 report");
  EXPECT_EQ(typed.Keywords, "one,\ntwo") << "the keywords hold several lines";
}

TEST_F(SettingsSheet, JpegQualityOnlyForJpegAndReadAsItsLeadingNumber) {
  Open();
  ui::Control& images = Advanced(pdfpage::kImagesCompression);
  ui::Control& quality = Advanced(pdfpage::kJpegQuality);
  // Walks through the five image compressions; only index 1, JPEG, may unlock the quality edit.
  for (int index = 0; index < 5; ++index) {
    images.SetCurSel(index);
    EXPECT_EQ(quality.IsEnabled(), index == 1) << images.GetText();
  }
  // The loop ended on index 4, so JPEG is selected again before typing a quality.
  images.SetCurSel(1);
  // Text without a leading number reads as 0, and "150 percent" gives 150: the rest is dropped and
  // the number is not capped at 100.
  const struct {
    const char* typed;
    int read;
  } cases[] = {{"letters", 0}, {"75", 75}, {"150 percent", 150}};
  for (const auto& c : cases) {
    quality.SetText(c.typed);
    EXPECT_EQ(Accept().JpegQuality, c.read) << c.typed;
  }
  EXPECT_EQ(Accept().ImagesCompression, 1);
}

}  // namespace
