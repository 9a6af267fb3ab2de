// A mapped font file reads the file's bytes, and the same bytes again after
// its resident pages are given back, also while another thread reads it.
#include "platform/fonts/MappedFontFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/TestFiles.h"

namespace {

TEST(MappedFontFileTest, BytesSurviveReleasingTheResidentPages) {
  testsupport::TempFolder folder("mapped-font");
  // A few pages of varied bytes, the last page cut short.
  std::string bytes(3 * 4096 + 123, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  testsupport::WriteFile(folder / "face.ttf", bytes);

  const auto file = fonts::MappedFontFile::Open((folder / "face.ttf").string());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->size(), bytes.size());
  auto same = [&] { return std::string(reinterpret_cast<const char*>(file->data()), file->size()) == bytes; };
  EXPECT_TRUE(same());
  file->ReleaseResidentPages();
  EXPECT_TRUE(same());

  std::atomic<bool> stop{false};
  std::thread releaser([&] {
    while (!stop) file->ReleaseResidentPages();
  });
  bool allSame = true;
  for (int i = 0; i < 200 && allSame; ++i) allSame = same();
  stop = true;
  releaser.join();
  EXPECT_TRUE(allSame);
}

TEST(MappedFontFileTest, MissingEmptyAndFolderPathsGiveNoFile) {
  testsupport::TempFolder folder("mapped-font");
  testsupport::WriteFile(folder / "empty.ttf", "");
  for (const std::string name : {"missing.ttf", "empty.ttf", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fonts::MappedFontFile::Open((folder / name).string()), nullptr);
  }
}

}  // namespace
