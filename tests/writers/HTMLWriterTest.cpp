// HTMLWriter: Close clears the formats and ends an open file once.
#include "writers/HTMLWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(HTMLWriter, CloseEndsAnOpenFileOnceAndClearsFormats) {
  const fs::path path = fs::temp_directory_path() / ("htmlwriter-" + std::to_string(::getpid()) + ".html");
  {
    HTMLWriter w;
    w.Close();  // nothing open: only the formats are cleared
    ASSERT_TRUE(w.Open(path.string()));
    // A changed format makes the reset by Close visible.
    w.Formats()[1].bold = 1;
    w.Close();
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.Formats()[1].bold, 0);
    w.Close();
  }
  // By now Close has run twice on the open writer and the destructor once more, yet the end tag
  // must stand in the file a single time.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "</HTML>\n");
  fs::remove(path);
}

TEST(HTMLWriter, DestructorClosesTheFile) {
  const fs::path path = fs::temp_directory_path() / ("htmlwriter-d-" + std::to_string(::getpid()) + ".html");
  {
    HTMLWriter w;
    ASSERT_TRUE(w.Open(path.string()));
  }
  // Eight bytes are the end tag and its line feed.
  EXPECT_EQ(fs::file_size(path), 8u);
  fs::remove(path);
  HTMLWriter w;
  // Open reports failure when the directory does not exist.
  EXPECT_FALSE(w.Open("/nonexistent-dir/x.html"));
}
