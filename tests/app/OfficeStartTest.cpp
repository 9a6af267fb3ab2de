// The word processor that is not installed or does not start: every case
// runs in its own process, since the office starts (or fails) once per
// process.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppLog.h"
#include "app/WordAutomation.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"
#include "platform/wordproc/LibreOfficeHost.h"
#include "platform/wordproc/Office.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WordTestSupport.h"

namespace {

class OfficeStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetRegistryPath(dir_ / "registry.db");
    SetReportProgram("");
    previous_ = win::SetMessageBoxHandler(boxes_);
  }
  void TearDown() override {
    win::SetMessageBoxHandler(previous_);
    win::SetRegistryPath({});
  }

  // Opens a .doc through the automation and returns the error it showed.
  std::string OpenAndReport() {
    apptest::RecordingMainWindow window;
    WordAutomation automation(wordproc::CreateLibreOfficeHost(), &window);
    const std::string doc = dir_ / "a.doc";
    apptest::WriteFile(doc, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2000, '\0'));
    EXPECT_FALSE(automation.OpenDocFile(doc));
    auto shown = boxes_->Shown();
    EXPECT_EQ(shown.size(), 1u);
    // New documents fail the same way, as an error for the caller.
    EXPECT_THROW(automation.NewDocument(), wordproc::AutomationError);
    return shown.empty() ? std::string() : shown[0].text;
  }

  apptest::ScratchDir dir_;
  apptest::ScopedEnv profile_{wordproc::kOfficeProfileSetting, (dir_ / "profile").c_str()};
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
  std::shared_ptr<win::MessageBoxHandler> previous_;
};

TEST_F(OfficeStartTest, NotInstalledIsClassNotRegistered) {
  apptest::ScopedEnv missing(wordproc::kOfficeProgramSetting, (dir_ / "no/libreoffice/program").c_str());
  EXPECT_FALSE(IsWordInstalled());
  try {
    wordproc::StartInProcessOffice();
    ADD_FAILURE() << "started";
  } catch (const wordproc::AutomationError& error) {
    EXPECT_STREQ(error.what(), wordproc::kNotInstalledError);
  }
  EXPECT_EQ(OpenAndReport(), std::string("Could not open file because of error:\n") + wordproc::kNotInstalledError);
}

TEST_F(OfficeStartTest, OfficeThatCannotStartIsReported) {
  // A program folder that has soffice.bin but not the office's libraries.
  const std::string program = dir_ / "broken/program";
  std::filesystem::create_directories(program);
  apptest::WriteFile(program + "/soffice.bin", "");
  apptest::WriteFile(program + "/libmergedlo.so", "not a library");
  apptest::ScopedEnv broken(wordproc::kOfficeProgramSetting, program.c_str());
  EXPECT_TRUE(IsWordInstalled());
  const std::string text = OpenAndReport();
  EXPECT_NE(text.find("LibreOffice could not be started from " + program), std::string::npos) << text;
}

}  // namespace
