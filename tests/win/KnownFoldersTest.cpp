/*
 * Checks the folder lookups, the scripted message box and the starting of other programs. The
 * folder tests change environment variables that the whole process shares, so a scoped helper puts
 * them back at the end of each case. The process tests write small shell scripts into a scratch
 * folder, start them and read back the file each script produced. That file's path reaches the
 * script through the environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Process.h"

namespace {

// Sets or unsets an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer that getenv returned. An unset variable leaves old_ empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that was set to an empty string is set to that again; only one that did not exist
    // is removed.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(KnownFolders, AppDataFolderFollowsXdg) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data/share", "/home/u", "/data/share"},
      {"/data/share//", "/home/u", "/data/share"},
      {"relative/path", "/home/u", "/home/u/.local/share"},  // relative values are ignored
      {nullptr, "/home/u", "/home/u/.local/share"},
      {"", "/home/u/", "/home/u/.local/share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(win::GetAppDataFolder(), c.expected);
  }
}

TEST(KnownFolders, TempFolderIsTmpdirOrTmp) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/x/");
    EXPECT_EQ(win::GetTempFolder(), "/var/tmp/x");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(win::GetTempFolder(), "/tmp");
  }
}

TEST(KnownFolders, ModulePathIsThisProgram) {
  std::string path = win::GetModulePath();
  ASSERT_FALSE(path.empty());
  // Compares the identity of the files, not the spelling of the paths.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  EXPECT_EQ(win::GetModuleFolder(), std::filesystem::path(path).parent_path().string());
}

TEST(KnownFolders, UserNameIsKnown) {
  EXPECT_FALSE(win::GetUserName().empty());
}

TEST(KnownFolders, CreateFoldersMakesParents) {
  std::string root = testing::TempDir() + "/win_folders_" + std::to_string(getpid());
  std::string deep = root + "/a/b/c";
  EXPECT_TRUE(win::CreateFolders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(win::CreateFolders(deep));  // existing is fine
  std::filesystem::remove_all(root);
}

TEST(MessageBox, ScriptedHandlerAnswersInOrderThenSafely) {
  // Only one answer is scripted. Once it is used up, the declining button comes back: kNo for
  // yes/no and kCancel for OK/Cancel.
  auto scripted = std::make_shared<win::ScriptedMessageBoxHandler>(std::vector<win::Answer>{win::Answer::kYes});
  auto previous = win::SetMessageBoxHandler(scripted);
  EXPECT_EQ(win::MessageBox("first?", "T", win::Buttons::kYesNo), win::Answer::kYes);
  EXPECT_EQ(win::MessageBox("second?", "T", win::Buttons::kYesNo), win::Answer::kNo);
  EXPECT_EQ(win::MessageBox("third", "T", win::Buttons::kOkCancel), win::Answer::kCancel);
  EXPECT_EQ(win::MessageBox("note"), win::Answer::kOk);
  // Boxes shown after the script ran out are recorded too, hence four entries for one scripted
  // answer.
  auto shown = scripted->Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "first?");
  EXPECT_EQ(shown[0].buttons, win::Buttons::kYesNo);
  EXPECT_EQ(shown[3].text, "note");
  win::SetMessageBoxHandler(previous);
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  std::string dir = testing::TempDir() + "/win_process_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string out = dir + "/args.txt";
  std::string script = dir + "/echo args.sh";
  {
    // The inner block closes the stream before the script is started; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream s(script);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT_FILE\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ScopedEnv env("OUT_FILE", out.c_str());
  // A shell between caller and program would split the blank, run the substitution and strip the
  // quotes; the script must get three arguments exactly as written.
  int pid = win::StartProcess({script, "a b", "$(touch /nonexistent)", "\"q\""});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) usleep(10000);
  // The redirection creates the file before the loop has printed anything, so its existence does
  // not mean it is complete. The extra 50ms lets the script finish.
  usleep(50000);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "a b\n$(touch /nonexistent)\n\"q\"\n");
  EXPECT_EQ(win::StartProcess({dir + "/missing-program"}), -1);
  EXPECT_EQ(win::FindProgram("sh").empty(), false);
  std::filesystem::remove_all(dir);
}

// A detached program is no child of ours: nothing is left to reap, and a
// program that cannot be executed is reported as not started.
TEST(Process, DetachedProgramLeavesNoChildBehind) {
  std::string dir = testing::TempDir() + "/win_detached_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string out = dir + "/args.txt";
  std::string script = dir + "/write args.sh";
  {
    std::ofstream s(script);
    // The script writes under another name and renames at the end, so once the file exists it is
    // whole and no extra pause is needed. Its first line is the parent's process id.
    s << "#!/bin/sh\nprintf '%s\\n' \"$PPID\" \"$@\" > \"$OUT_FILE.tmp\" && mv \"$OUT_FILE.tmp\" \"$OUT_FILE\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string notProgram = dir + "/not a program";
  {
    std::ofstream s(notProgram);
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of it.
    s << "\x7f" "ELF but not really";
  }
  std::filesystem::permissions(notProgram, std::filesystem::perms::owner_all);

  ScopedEnv env("OUT_FILE", out.c_str());
  ASSERT_TRUE(win::StartDetachedProcess({script, "one arg with blanks", "'q'"}));
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) usleep(10000);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t firstLine = all.find('\n');
  ASSERT_NE(firstLine, std::string::npos);
  // A direct child would have printed this process's id as its parent.
  EXPECT_NE(std::atoi(all.substr(0, firstLine).c_str()), getpid());
  EXPECT_EQ(all.substr(firstLine + 1), "one arg with blanks\n'q'\n");

  EXPECT_FALSE(win::StartDetachedProcess({notProgram}));
  EXPECT_FALSE(win::StartDetachedProcess({dir + "/missing-program"}));
  std::filesystem::remove_all(dir);
}
