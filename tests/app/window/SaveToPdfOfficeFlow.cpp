// Saving back to PDF as a user does it, under a private X display: a corpus
// PDF converted and opened in the real word processor, edited, saved
// through the "Save To PDF" dialog with a title and an open password typed
// into its settings sheet, then saved again, which the document cache lets
// go without the dialog. Judged by qpdf and poppler.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppLog.h"
#include "app/WordAutomation.h"
#include "app/window/CreatorSaveAsDlg.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/LibreOfficeHost.h"
#include "platform/wordproc/Office.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WordTestSupport.h"
#include "tests/app/window/ChooserDriver.h"
#include "tests/support/TestCommand.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

const std::string kCorpusPdf = std::string(QUARNEL_CORPUS_DIR) + "/pdftex-enumerate.pdf";

// The application window's save dialog: the real one.
class DialogWindow : public apptest::RecordingMainWindow {
 public:
  std::string ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& settings) override {
    proposals.push_back(proposal);
    return AskSavePdfTarget({}, proposal, settings);
  }
};

TEST(SaveToPdf, EditedPdfSavedThroughTheDialogWithATitleAndAnOpenPassword) {
  if (!std::filesystem::exists(kCorpusPdf)) GTEST_SKIP() << "corpus missing";
  apptest::ScratchDir dir;
  apptest::ScopedEnv profile(wordproc::kOfficeProfileSetting, (dir / "profile").c_str());
  apptest::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  apptest::ScopedEnv documents("XDG_DOCUMENTS_DIR", dir.path().c_str());
  win::SetRegistryPath(dir / "registry.db");
  SetReportProgram("");
  auto boxes = std::make_shared<win::ScriptedMessageBoxHandler>();
  auto previousBoxes = win::SetMessageBoxHandler(boxes);

  DialogWindow window;
  apptest::RecordingReceiver receiver;
  WordAutomation automation(wordproc::CreateLibreOfficeHost(), &window);
  automation.m_pReceiver = &receiver;
  const std::string pdf = dir / "report.pdf";
  std::filesystem::copy_file(kCorpusPdf, pdf);
  automation.OpenPdf(pdf);
  ASSERT_TRUE(receiver.WaitForOpen(300)) << "the conversion failed";
  automation.ContinueOpenPdfFile();
  automation.m_selection->TypeText("Edited by Quarnel. ");

  // The user: a title on the Description page, the open-password box on
  // the Security page, Save (refused: no password yet), the password, Save.
  std::string proposedName;
  const size_t shown = boxes->Shown().size();
  windowtest::DriveChooser(
      {{[&](GtkFileChooser* chooser) {
          gchar* name = gtk_file_chooser_get_current_name(chooser);
          proposedName = name != nullptr ? name : "";
          g_free(name);
          gtk_entry_set_text(windowtest::Entries(windowtest::Page(chooser, 0)).at(0), "Protected report");
          gtk_toggle_button_set_active(
              windowtest::CheckButton(windowtest::Page(chooser, 1), "Require a password to open the document"), TRUE);
        },
        nullptr},
       windowtest::Accept(dir.path(), "protected", [&] { return boxes->Shown().size() > shown; }),
       {[&](GtkFileChooser* chooser) {
          gtk_entry_set_text(windowtest::Entries(windowtest::Page(chooser, 1)).at(0), "op3n sesame");
        },
        nullptr},
       windowtest::Accept(dir.path(), "protected")});
  ASSERT_TRUE(automation.SavePdf(false));
  EXPECT_EQ(proposedName, "report-modified.pdf");
  ASSERT_EQ(boxes->Shown().size(), shown + 1);
  EXPECT_EQ(boxes->Shown().back().text, "You must supply a password to open document");
  automation.ContinueFileSave();
  const std::string target = dir / "protected.pdf";
  EXPECT_EQ(automation.m_strPdfFile, target);

  auto judge = [&](const char* edit) {
    apptest::ExpectOpenPasswordPdf(target, "op3n sesame", "Protected report", {edit, "enumerate package"});
  };
  judge("Edited by Quarnel.");
  int status = 0;
  RunCommand("qpdf --requires-password " + ShellQuote(pdf), &status);
  EXPECT_NE(WEXITSTATUS(status), 0) << "the opened PDF is untouched";

  // A second edit and Save: the cache knows the PDF, so no dialog; the PDF
  // keeps its title and password.
  automation.m_selection->TypeText("Once more. ");
  const size_t dialogs = window.proposals.size();
  ASSERT_TRUE(automation.SavePdf(false));
  EXPECT_EQ(window.proposals.size(), dialogs);
  EXPECT_EQ(uitest::ShownChooser(), nullptr);
  automation.ContinueFileSave();
  judge("Once more.");

  win::SetMessageBoxHandler(previousBoxes);
  win::SetRegistryPath({});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The office is not shut down: its exit from static destructors is not
  // reliable, and the process ends here anyway; the display is stopped
  // first.
  std::fflush(nullptr);
  uitest::StopDisplay();
  _exit(result);
}
