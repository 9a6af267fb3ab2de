// The named mutex: who created a name, who joined it, and what a process
// that ends leaves behind (nothing).
#include "platform/win/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/win/KnownFolders.h"

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarnel-mutex-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

using Status = win::NamedMutex::Status;

TEST_F(NamedMutexTest, TheFirstCreatesLaterOnesFindItUntilAllHaveClosedIt) {
  win::NamedMutex first("QUARNEL-088FA840-B10D-11D3-BC36-006067709674");
  EXPECT_EQ(first.status(), Status::kCreated);
  win::NamedMutex second("QUARNEL-088FA840-B10D-11D3-BC36-006067709674");
  EXPECT_EQ(second.status(), Status::kAlreadyExists);
  EXPECT_TRUE(second.held());
  win::NamedMutex other("Quarnel Setup Mutex");
  EXPECT_EQ(other.status(), Status::kCreated);
  first.Close();
  // The name lives while anyone holds it.
  EXPECT_EQ(win::NamedMutex("QUARNEL-088FA840-B10D-11D3-BC36-006067709674").status(), Status::kAlreadyExists);
  second.Close();
  EXPECT_EQ(win::NamedMutex("QUARNEL-088FA840-B10D-11D3-BC36-006067709674").status(), Status::kCreated);
}

TEST_F(NamedMutexTest, AnotherProcessHoldsTheNameUntilItEnds) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    win::NamedMutex held("shared name");
    const char ok = held.status() == Status::kCreated ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);  // the lock goes with the process
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(win::NamedMutex("shared name").status(), Status::kAlreadyExists);
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(win::NamedMutex("shared name").status(), Status::kCreated);
}

TEST_F(NamedMutexTest, ALockFileThatIsALinkCountsAsAccessDenied) {
  const std::string lock = win::NamedMutex::LockPath("linked");
  ASSERT_FALSE(lock.empty());
  ASSERT_EQ(::symlink("/tmp/elsewhere", lock.c_str()), 0);
  EXPECT_EQ(win::NamedMutex("linked").status(), Status::kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists("/tmp/elsewhere"));
}

TEST_F(NamedMutexTest, RuntimeFolderMustBePrivate) {
  EXPECT_EQ(win::GetRuntimeFolder(), folder_);
  // A folder others may enter is not used; the private one in the
  // temporary folder takes its place.
  ::chmod(folder_.c_str(), 0755);
  ::setenv("TMPDIR", folder_.c_str(), 1);
  const std::string fallback = win::GetRuntimeFolder();
  ::unsetenv("TMPDIR");
  EXPECT_EQ(fallback, folder_ + "/quarnel-runtime-" + std::to_string(::geteuid()));
  struct stat st {};
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::unsetenv("XDG_RUNTIME_DIR");
  // A fallback folder that another user could read is refused.
  ::chmod(fallback.c_str(), 0777);
  ::setenv("TMPDIR", folder_.c_str(), 1);
  EXPECT_EQ(win::GetRuntimeFolder(), "");
  ::unsetenv("TMPDIR");
}

}  // namespace
