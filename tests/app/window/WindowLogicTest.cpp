// The window program's logic that needs no display: the command line, the
// single-instance hand-off file, the recent-file list and the colour names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/window/MainFrame.h"
#include "app/window/QuarnelApp.h"
#include "app/window/QuarnelView.h"
#include "app/window/RecentFileList.h"
#include "platform/win/Registry.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Checks the window program's helpers by calling them directly, so no window is opened. Most tests
// walk a table of inputs and results, with SCOPED_TRACE naming the row that fails. The hand-off
// and recent-file tests work on real files in a scratch folder of their own, and the latter also
// points the process at a registry file there for its duration.
TEST(CommandLine, TheFirstArgumentThatIsNoOptionIsTheFile) {
  struct Case {
    std::vector<std::string> arguments;
    const char* file;
  } cases[] = {
      {{}, ""},
      {{"/tmp/a.pdf"}, "/tmp/a.pdf"},
      {{"--sync", "b.pdf", "c.pdf"}, "b.pdf"},
      {{"--", "-dashed.pdf"}, "-dashed.pdf"},
      {{"-"}, "-"},
      {{"/home/u/with blank.pdf"}, "/home/u/with blank.pdf"},
  };
  // The bare "--" is skipped and ends the options, which is why "-dashed.pdf" after it counts as
  // the file, while "-" alone is already a file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ParseCommandLineFile(c.arguments), c.file);
  }
}

TEST(HandOff, TheFileHoldsTheLengthWithItsZeroThenThePath) {
  const auto bytes = EncodeHandOff("/tmp/a.pdf");
  // Four length bytes, then the 10 characters of the path and its zero. The length counts that
  // zero, hence 11, and stands low byte first: 11, 0.
  ASSERT_EQ(bytes.size(), 4u + 11u);
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(DecodeHandOff(bytes), "/tmp/a.pdf");

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } refused[] = {
      {"empty", {}},
      {"length only", {3, 0, 0}},
      {"length 0", {0, 0, 0, 0, 'a', 0}},
      {"shorter than its length", {9, 0, 0, 0, 'a', 'b', 0}},
  };
  // Refused means no value at all, not an empty path. Three bytes cannot hold the length, and a
  // length of 9 with three bytes behind it would read past the end.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeHandOff(c.bytes).has_value());
  }
  // The text ends at its first zero.
  EXPECT_EQ(DecodeHandOff({6, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0}), "ab");
}

TEST(CopyData, ThePathEndsAtTheFirstZeroOrTheBlocksEnd) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string path;
  } cases[] = {
      {"empty block", {}, ""},
      {"zero-terminated", {'/', 'a', '.', 'p', 'd', 'f', 0}, "/a.pdf"},
      {"no zero", {'/', 'b', '.', 'p', 'd', 'f'}, "/b.pdf"},
      {"bytes after the zero", {'/', 'c', 0, 'x', 'y'}, "/c"},
      {"zero first", {0, 'x'}, ""},
  };
  // Unlike the hand-off file, this block carries no length and may lack the zero, so its own size
  // has to bound the read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CopyDataPath(c.bytes), c.path);
  }
}

TEST(HandOff, WritingReplacesTheFileAndNeverFollowsALink) {
  apptest::ScratchDir dir;
  const std::string file = dir / "quarnel-fn";
  ASSERT_TRUE(WriteHandOffFile(file, "/first.pdf"));
  ASSERT_TRUE(WriteHandOffFile(file, "/second one.pdf"));
  EXPECT_EQ(ReadHandOffFile(file), "/second one.pdf");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 077 covers all rights of group and others; the file may be open to its owner only.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A link in its place is replaced, not written through; a link is not
  // read either.
  const std::string victim = dir / "victim";
  apptest::WriteFile(victim, "precious");
  // create_symlink fails when the name is taken, so the file written above has to go first.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(victim, file);
  EXPECT_FALSE(ReadHandOffFile(file).has_value());
  ASSERT_TRUE(WriteHandOffFile(file, "/third.pdf"));
  EXPECT_EQ(apptest::ReadFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadHandOffFile(file), "/third.pdf");
  EXPECT_FALSE(ReadHandOffFile(dir / "missing").has_value());
}

TEST(RecentFiles, NewestFirstFourKeptAndStored) {
  apptest::ScratchDir dir;
  win::SetRegistryPath(dir / "registry.db");
  win::Profile profile("Velmora", "Quarnel");
  RecentFileList list(profile, 4);
  // After "/e.pdf" the list is e, d, c, b, with "/a.pdf" pushed out by the limit of 4. Adding
  // "/c.pdf" again moves it to the front without a second entry: c, e, d, b.
  for (const char* path : {"/a.pdf", "/b.pdf", "/c.pdf", "/d.pdf", "/e.pdf", "/c.pdf"}) list.Add(path);
  const std::vector<std::string> expected = {"/c.pdf", "/e.pdf", "/d.pdf", "/b.pdf"};
  EXPECT_EQ(list.entries(), expected);
  // A second list on the same profile sees the entries though nothing was saved explicitly: Add
  // has to store them itself.
  RecentFileList again(profile, 4);
  again.Load();
  EXPECT_EQ(again.entries(), expected);
  EXPECT_EQ(profile.GetString("Recent File List", "File1", ""), "/c.pdf");
  win::SetRegistryPath({});
}

TEST(ColorNames, EveryColourOfTheThreeGroupsHasItsName) {
  const auto& names = ColorNames();
  EXPECT_EQ(names.at(ui::Rgb(255, 255, 255)), "White, Background 1");
  EXPECT_EQ(names.at(ui::Rgb(242, 242, 242)), "White, Background 1, Darker 5%");
  EXPECT_EQ(names.at(ui::Rgb(17, 40, 64)), "Dark Blue, Text 2, Darker 50%");
  EXPECT_EQ(names.at(ui::Rgb(114, 50, 157)), "Purple");
  EXPECT_EQ(names.at(ui::Rgb(0, 36, 95)), "Black");
}

TEST(StatusTexts, ProgressTextsAreTheFrameworkFormats) {
  EXPECT_EQ(OpenProgressText(0, 12, 0), "Opening page 0/12");
  EXPECT_EQ(OpenProgressText(500, 1000, 1), "Performing OCR. Recognized 50%...");
  // 99.9% is cut to 99, not rounded up to 100.
  EXPECT_EQ(OpenProgressText(999, 1000, 1), "Performing OCR. Recognized 99%...");
  EXPECT_EQ(FontSizeText(10.5f), "10.5");
  EXPECT_EQ(FontSizeText(10.25f), "10");
  // Sizes are cut down to the half point below: 10.75 gives 10.5, where rounding would give 11.
  EXPECT_EQ(FontSizeText(10.75f), "10.5");
  EXPECT_EQ(FontSizeText(8.0f), "8");
}

}  // namespace
