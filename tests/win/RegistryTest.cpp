/*
 * Tests a registry kept in a database file: typed values, key paths, enumeration, deletion, the
 * choice of file, recovery from damage, profiles and writing from several processes. The path of
 * the database and the log callback are settings of the whole process, so the fixture points them
 * at a scratch folder before each test and resets them afterwards. Tests reach values through
 * RegistryKey handles from Create or Open, and often open a second handle to see what was really
 * stored. A missing key or value, or one of another type, shows up as an empty result.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/KnownFolders.h"

extern char** environ;

namespace {

using win::RegistryKey;
using win::RegistryRoot;
using win::RegistryType;

// Binary mode and a plain byte copy keep zero bytes, so damaged files can be compared exactly.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a database of its own in a scratch folder, and the log lines
// the registry wrote.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("registry-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "registry.db").string();
    win::SetRegistryPath(path_);
    // The callback holds a pointer to this fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    win::SetRegistryLog([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    win::SetRegistryLog(nullptr);
    // The empty path takes the scratch database out of use before its folder is deleted.
    win::SetRegistryPath({});
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::string path_;
  std::vector<std::string> log_;
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTrip) {
  auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel\\DocCache");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetString("0_pdf", "/home/u/Bücher/a.pdf"));
  // The top bit is set, so a detour through a signed 32-bit number would show up as a changed
  // value.
  EXPECT_TRUE(key->SetDword("ApplicationLook", 0x89ABCDEF));
  // Zero bytes at the start and the end would be lost if the data were handled as a C string.
  const std::vector<std::uint8_t> blob = {0, 1, 2, 0xFF, 0};
  EXPECT_TRUE(key->SetBinary("Passwd1", blob));
  EXPECT_TRUE(key->SetBinary("Empty", {}));

  auto again = RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel\\DocCache");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetString("0_pdf"), "/home/u/Bücher/a.pdf");
  EXPECT_EQ(again->GetDword("ApplicationLook"), 0x89ABCDEFu);
  EXPECT_EQ(again->GetBinary("Passwd1"), blob);
  // A stored value without bytes comes back as an empty vector, which differs from the empty
  // result for a missing one.
  EXPECT_EQ(again->GetBinary("Empty"), std::vector<std::uint8_t>());

  // REG_SZ is stored as Windows stores it: UTF-16LE with the terminator.
  auto raw = again->Query("0_pdf");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, RegistryType::kString);
  // The path has 20 UTF-16 units, so 2 * 20 + 2 = 42 bytes. In UTF-8 it would be 21 bytes, as the
  // ü takes two there.
  EXPECT_EQ(raw->data.size(), 2 * std::u16string(u"/home/u/Bücher/a.pdf").size() + 2);
  EXPECT_EQ(raw->data[0], '/');
  EXPECT_EQ(raw->data[1], 0);

  // A value read as another type is not there for that reader.
  EXPECT_FALSE(again->GetDword("0_pdf"));
  EXPECT_FALSE(again->GetString("ApplicationLook"));
  EXPECT_FALSE(again->GetBinary("missing"));
  // A DWORD of the wrong size is not a DWORD.
  EXPECT_TRUE(again->Set("Short", RegistryType::kDword, {1, 2}));
  // Set took the two bytes as given; it is the typed read that insists on four.
  EXPECT_FALSE(again->GetDword("Short"));
}

// The two roots are separate trees: a path created under the local machine is not found under the
// current user.
TEST_F(RegistryTest, MissingKeysAndRootsAreSeparate) {
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Nothing"));
  auto machine = RegistryKey::Create(RegistryRoot::kLocalMachine,
                                     "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Quarnel Component");
  ASSERT_TRUE(machine);
  EXPECT_TRUE(machine->SetString("SpoolDirectory", "/opt/quarnel"));
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser,
                                 "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Quarnel Component"));
  // Empty parts of a path are ignored, and names ignore case.
  auto same = RegistryKey::Open(RegistryRoot::kLocalMachine,
                                "software\\\\MICROSOFT\\Windows NT\\CurrentVersion\\Print\\Printers\\quarnel component\\");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->GetString("spooldirectory"), "/opt/quarnel");
}

TEST_F(RegistryTest, EnumerationKeepsCaseAndOrder) {
  auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Test");
  ASSERT_TRUE(key);
  for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(key->CreateSubKey(name));
  ASSERT_TRUE(key->CreateSubKey("ALPHA"));  // the same key: no second one
  // The names come back sorted, not in the order of creation, and keep the spelling they were
  // first created with.
  EXPECT_EQ(key->SubKeyNames(), (std::vector<std::string>{"Alpha", "mid", "zeta"}));

  ASSERT_TRUE(key->SetString("Second", "2"));
  ASSERT_TRUE(key->SetString("First", "1"));
  // Only the data and the type change. The value keeps its old spelling and its first place, as
  // values are listed in the order they were added.
  ASSERT_TRUE(key->SetDword("second", 22));  // replaces "Second" in its place
  auto values = key->Values();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "Second");
  EXPECT_EQ(values[0].type, RegistryType::kDword);
  EXPECT_EQ(values[1].name, "First");
}

TEST_F(RegistryTest, DeletingValuesKeysAndTrees) {
  auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Test");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetString("v", "x"));
  EXPECT_TRUE(key->DeleteValue("V"));
  // The first delete matched "v" although it was asked for "V"; a second one finds nothing and
  // says so.
  EXPECT_FALSE(key->DeleteValue("v"));
  EXPECT_FALSE(key->Query("v"));

  // Creates both levels in one call, so "a" exists as well and now has a subkey.
  auto child = key->CreateSubKey("a\\b");
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->SetDword("n", 1));
  // RegDeleteKey refuses a key that has subkeys; RegDeleteTree does not.
  EXPECT_FALSE(key->DeleteSubKey("a"));
  EXPECT_FALSE(key->DeleteSubKey("missing"));
  // Removes only the last part of the path; "a" itself stays.
  EXPECT_TRUE(key->DeleteSubKey("a\\b"));
  EXPECT_FALSE(child->Exists());
  // A handle whose key was deleted fails, as ERROR_KEY_DELETED would.
  EXPECT_FALSE(child->SetDword("n", 2));
  EXPECT_FALSE(child->GetDword("n"));

  ASSERT_TRUE(key->CreateSubKey("a\\b\\c"));
  ASSERT_TRUE(key->SetString("kept", "yes"));
  EXPECT_TRUE(key->DeleteTree("a"));
  EXPECT_FALSE(key->OpenSubKey("a"));
  // Deleting a named tree must leave the values of the key above it alone.
  EXPECT_EQ(key->GetString("kept"), "yes");

  // With no subkey the tree below the key goes, the key stays.
  ASSERT_TRUE(key->CreateSubKey("x\\y"));
  // Takes the subkeys x and y and also the value "kept", which is why both lists are empty below.
  EXPECT_TRUE(key->DeleteTree());
  EXPECT_TRUE(key->Exists());
  EXPECT_TRUE(key->SubKeyNames().empty());
  EXPECT_TRUE(key->Values().empty());
}

TEST_F(RegistryTest, SettingAndDefaultChooseTheFile) {
  // Drops the path the fixture set, since the environment setting and the default are consulted
  // only without an explicit one.
  win::SetRegistryPath({});
  const std::string configured = (folder_ / "moved.db").string();
  ASSERT_EQ(setenv(win::kRegistryPathSetting, configured.c_str(), 1), 0);
  EXPECT_EQ(win::GetRegistryPath(), configured);
  ASSERT_TRUE(RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Moved"));
  EXPECT_TRUE(std::filesystem::exists(configured));

  unsetenv(win::kRegistryPathSetting);
  const std::string xdg = (folder_ / "xdg").string();
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv may invalidate the pointer. The pointer itself serves
  // afterwards only as the sign that the variable was set.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  EXPECT_EQ(win::GetRegistryPath(), xdg + "/Quarnel/registry.db");
  // The default path now names another file, so the key written to moved.db is not visible. The
  // new path takes effect without a further call to SetRegistryPath.
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Moved"));
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, DamagedFileIsKeptBesideAFreshOne) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The header needs its explicit length of 16, since it ends in a zero byte at which a plain C
  // string would stop after 15. The second file is therefore 8016 bytes long.
  const Case cases[] = {
      {"not a database", std::string(5000, 'x')},
      {"header of a database, garbage after it", std::string("SQLite format 3\0", 16) + std::string(8000, '\x5a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is given up before the folder goes and set again only when the damaged bytes are on
    // disk, so the next registry call is the first to meet them.
    win::SetRegistryPath({});
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    {
      std::ofstream out(path_, std::ios::binary);
      out << c.bytes;
    }
    win::SetRegistryPath(path_);
    // Without this the first line checked below could belong to the previous row.
    log_.clear();

    // Damage looks like a missing key to a reader, and a following Create works on a fresh
    // database.
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel"));
    auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->SetString("after", "fresh"));
    EXPECT_EQ(key->GetString("after"), "fresh");

    // Collects the files moved aside. SQLite may keep -wal and -shm files beside a database, and
    // those are left out so that exactly one main file is counted.
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().filename().string().find("registry.db.damaged-") == 0 &&
          entry.path().string().find("-wal") == std::string::npos &&
          entry.path().string().find("-shm") == std::string::npos)
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(kept[0].string()), c.bytes);
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_[0].find("damaged"), std::string::npos) << log_[0];
  }
}

TEST_F(RegistryTest, ProfileSectionsAndDefaults) {
  win::Profile profile("Velmora", "Quarnel");
  EXPECT_EQ(profile.KeyPath(), "Software\\Velmora\\Quarnel");
  EXPECT_EQ(profile.GetString("DocCache", "0_pdf", "NOTFOUND"), "NOTFOUND");
  EXPECT_EQ(profile.GetInt("", "ApplicationLook", 143), 143);
  EXPECT_TRUE(profile.WriteInt("", "ApplicationLook", 141));
  EXPECT_TRUE(profile.WriteString("DocCache", "0_pdf", "/a.pdf"));
  EXPECT_EQ(profile.GetInt("", "ApplicationLook", 143), 141);
  EXPECT_EQ(profile.GetString("DocCache", "0_pdf", "NOTFOUND"), "/a.pdf");
  // A section is a subkey of the profile's key, so values written through a plain RegistryKey are
  // visible to the profile.
  auto key = RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel\\DocCache");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetString("n", "42"));
  EXPECT_TRUE(key->SetString("bad", "4x"));
  // GetInt also accepts text that is a number.
  EXPECT_EQ(profile.GetInt("DocCache", "n", 0), 42);
  // The whole text must be a number: "4x" gives the default 7, not 4.
  EXPECT_EQ(profile.GetInt("DocCache", "bad", 7), 7);
}

// Run only in the child processes of ManyProcessesWriteAtOnce.
TEST(RegistryChild, DISABLED_Writer) {
  const char* id = std::getenv("QUARNEL_REGISTRY_WRITER");
  ASSERT_NE(id, nullptr);
  // Both keys are created anew on each pass, so the writers compete over creating keys as well as
  // over setting values.
  for (int i = 0; i < 60; ++i) {
    auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, std::string("Software\\Writers\\") + id);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetDword("n" + std::to_string(i), static_cast<std::uint32_t>(i)));
    auto shared = RegistryKey::Create(RegistryRoot::kCurrentUser, "Software\\Shared");
    ASSERT_TRUE(shared);
    // Writer and pass make the name unique, as in "w3-17", so no writer replaces another's value
    // and each lost write lowers the final count.
    ASSERT_TRUE(shared->SetString(std::string(id) + "-" + std::to_string(i), id));
  }
}

TEST_F(RegistryTest, ManyProcessesWriteAtOnce) {
  constexpr int kWriters = 6;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // The child is this same test program, limited to the writer. The DISABLED_ prefix keeps that
    // test out of normal runs, so the second flag is needed to run it at all.
    std::string filter = "--gtest_filter=RegistryChild.DISABLED_Writer";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string exe = "/proc/self/exe";
    std::vector<std::string> env;
    // Inherited entries with this prefix are dropped, so that an old writer id cannot stand in
    // front of the one added below.
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("QUARNEL_REGISTRY", 0) != 0) env.emplace_back(*e);
    env.push_back(std::string(win::kRegistryPathSetting) + "=" + path_);
    env.push_back("QUARNEL_REGISTRY_WRITER=w" + std::to_string(w));
    // These pointers lead into the strings of env, which therefore must not change until the child
    // is started. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    children.push_back(pid);
  }
  // All writers are started before the first wait, so that they really run side by side.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed, status " << status;
  }
  auto shared = RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Shared");
  ASSERT_TRUE(shared);
  // Six writers with 60 values each must leave 360; fewer would mean that a write was lost.
  EXPECT_EQ(shared->Values().size(), static_cast<size_t>(kWriters * 60));
  for (int w = 0; w < kWriters; ++w) {
    auto key = RegistryKey::Open(RegistryRoot::kCurrentUser, "Software\\Writers\\w" + std::to_string(w));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetDword("n59"), 59u);
  }
  // Covers only what this process logged. The message is built only when the check fails, so
  // front() is not called on an empty list.
  EXPECT_TRUE(log_.empty()) << log_.front();
}

}  // namespace
