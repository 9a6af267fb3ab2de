// The files that integrate quarnel with real desktops, as the install step
// puts them in place: the application entry (checked by
// desktop-file-validate and launched by GLib's launcher), the KDE service
// menu and the file-manager script. A stand-in quarnel on the search path
// writes down the arguments it was started with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;
using testsupport::RunCommandMerged;
using testsupport::ShellQuote;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys of one group of a desktop-entry file.
std::map<std::string, std::string> Group(const fs::path& file, const std::string& group) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
    } else if (current == group) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return keys;
}

class DesktopIntegrationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = fs::path(testing::TempDir()) / ("quarnel_desktop_" + std::to_string(getpid()));
    fs::remove_all(prefix_);
    int status = 0;
    installLog_ = RunCommandMerged("cmake --install " + ShellQuote(QUARNEL_BUILD_DIR) + " --prefix " +
                                       ShellQuote(prefix_.string()) + " --component desktop",
                                   &status);
    installed_ = status == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(prefix_); }

  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/desktop-file-validate", "desktop-file-validate (desktop-file-utils)");
    QUARNEL_REQUIRE_TOOL("/usr/bin/gio", "gio (libglib2.0-bin)");
    ASSERT_TRUE(installed_) << installLog_;
    work_ = prefix_ / "work";
    fs::remove_all(work_);
    fs::create_directories(work_ / "bin");
    fs::create_directories(work_ / "Meine Dateien ü");
    args_ = work_ / "args.txt";
    const fs::path program = work_ / "bin" / "quarnel";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << args_.string()
                           << ".tmp'\nmv '" << args_.string() << ".tmp' '" << args_.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    path_ = (work_ / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  }

  fs::path Touch(const std::string& name) {
    const fs::path file = work_ / "Meine Dateien ü" / name;
    std::ofstream(file) << "%PDF-1.4\n";
    return file;
  }

  // What the stand-in program received, or "<not started>" after a while.
  std::string Arguments(int waitMs = 5000) {
    for (int i = 0; i < waitMs / 10 && !fs::exists(args_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(args_) ? ReadFile(args_) : "<not started>";
  }

  // Launches a desktop entry on one file as a desktop's launcher does.
  std::string Launch(const fs::path& entry, const fs::path& file) {
    fs::remove(args_);
    int status = 0;
    const std::string log = RunCommandMerged("env PATH=" + ShellQuote(path_) + " gio launch " +
                                                 ShellQuote(entry.string()) + " " + ShellQuote(file.string()),
                                             &status);
    EXPECT_EQ(status, 0) << log;
    return Arguments();
  }

  static inline fs::path prefix_;
  static inline bool installed_ = false;
  static inline std::string installLog_;
  fs::path work_, args_;
  std::string path_;
};

TEST_F(DesktopIntegrationTest, ApplicationEntryIsValidAndHandlesPdf) {
  const fs::path entry = prefix_ / "share/applications/quarnel.desktop";
  int status = 0;
  const std::string log = RunCommandMerged("desktop-file-validate " + ShellQuote(entry.string()), &status);
  EXPECT_EQ(status, 0) << log;
  EXPECT_EQ(log, "");
  auto keys = Group(entry, "Desktop Entry");
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["MimeType"], "application/pdf;");
  EXPECT_EQ(keys["Exec"], "quarnel %f");
}

// The launcher hands each path over as one argument, whatever it holds.
TEST_F(DesktopIntegrationTest, ExecLinesPassThePathAsOneArgument) {
  // The KDE action's Exec line, launched through an application entry of
  // its own, since KDE expands it by the same rules.
  const auto action = Group(prefix_ / "share/kio/servicemenus/quarnel-edit.desktop", "Desktop Action editWithQuarnel");
  const fs::path actionEntry = work_ / "kde-action.desktop";
  std::ofstream(actionEntry) << "[Desktop Entry]\nType=Application\nName=Edit with Quarnel\nExec="
                             << action.at("Exec") << "\n";
  const fs::path entries[] = {prefix_ / "share/applications/quarnel.desktop", actionEntry};
  const char* names[] = {"Bericht März 2024.pdf", "it's \"quoted\" $(touch x) `y` %f.pdf"};
  for (const fs::path& entry : entries)
    for (const char* name : names) {
      SCOPED_TRACE(entry.filename().string() + ": " + name);
      const fs::path file = Touch(name);
      EXPECT_EQ(Launch(entry, file), "[" + file.string() + "]\n");
    }
  EXPECT_FALSE(fs::exists(work_ / "x"));
}

TEST_F(DesktopIntegrationTest, KdeServiceMenuOffersTheItemForOnePdf) {
  const fs::path menu = prefix_ / "share/kio/servicemenus/quarnel-edit.desktop";
  auto entry = Group(menu, "Desktop Entry");
  EXPECT_EQ(entry["Type"], "Service");
  EXPECT_EQ(entry["MimeType"], "application/pdf;");
  EXPECT_EQ(entry["X-KDE-MaxNumberOfUrls"], "1");
  EXPECT_EQ(entry["Actions"], "editWithQuarnel;");
  auto action = Group(menu, "Desktop Action editWithQuarnel");
  EXPECT_EQ(action["Name"], "Edit with Quarnel");
  // Installed executable: KDE ignores a service menu of the user's folder
  // that is not.
  EXPECT_NE(fs::status(menu).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The script runs as the file managers run it: in the folder shown, with the
// selected names as arguments.
TEST_F(DesktopIntegrationTest, FileManagerScriptStartsQuarnelOnlyForOnePdf) {
  Touch("a b.pdf");
  Touch("-n.pdf");
  Touch("second.pdf");
  Touch("notes.txt");
  Touch("REPORT.PDF");
  const std::string folder = (work_ / "Meine Dateien ü").string();
  struct Case {
    const char* name;
    std::vector<std::string> selection;
    std::string expected;
  } cases[] = {
      {"one pdf with blanks", {"a b.pdf"}, "[" + folder + "/a b.pdf]\n"},
      {"a name like an option", {"-n.pdf"}, "[" + folder + "/-n.pdf]\n"},
      {"a full path", {folder + "/second.pdf"}, "[" + folder + "/second.pdf]\n"},
      {"two pdf files", {"a b.pdf", "second.pdf"}, "<not started>"},
      {"not a pdf", {"notes.txt"}, "<not started>"},
      {"upper-case extension", {"REPORT.PDF"}, "<not started>"},
      {"nothing selected", {}, "<not started>"},
  };
  for (const char* manager : {"nautilus", "nemo"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(manager) + ": " + c.name);
      const fs::path script = prefix_ / "share" / manager / "scripts" / "Edit with Quarnel";
      ASSERT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
      fs::remove(args_);
      std::string command = "cd " + ShellQuote(folder) + " && env PATH=" + ShellQuote(path_) + " " +
                            ShellQuote(script.string());
      for (const std::string& name : c.selection) command += " " + ShellQuote(name);
      int status = 0;
      const std::string log = RunCommandMerged(command, &status);
      EXPECT_EQ(status, 0) << log;
      EXPECT_EQ(Arguments(c.expected == "<not started>" ? 300 : 5000), c.expected);
    }
}

}  // namespace
