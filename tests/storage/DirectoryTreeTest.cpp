// The directory of a written compound file: siblings form a binary search
// tree in directory order that is a valid red-black tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"

namespace {

constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

struct Entry {
  std::u16string name;
  int type, color;
  std::uint32_t left, right, child;
};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads the directory, which fits in the sectors following its first one
// for the small files of these tests.
std::vector<Entry> ReadDirectory(const std::vector<std::uint8_t>& file) {
  std::uint32_t first = U32(file, 48);
  std::vector<Entry> entries;
  for (std::size_t at = 512 * (1 + first); at + 128 <= file.size(); at += 128) {
    Entry e;
    std::size_t len = (file[at + 64] | (file[at + 65] << 8)) / 2;
    for (std::size_t i = 0; i + 1 < len; ++i) e.name.push_back(static_cast<char16_t>(file[at + 2 * i] | (file[at + 2 * i + 1] << 8)));
    e.type = file[at + 66];
    e.color = file[at + 67];
    e.left = U32(file, at + 68);
    e.right = U32(file, at + 72);
    e.child = U32(file, at + 76);
    if (e.type == 0) break;
    entries.push_back(e);
  }
  return entries;
}

bool Less(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return x < y;
  }
  return false;
}

// Checks the subtree at id; returns its black height, -1 when invalid.
// Collects the names in order.
int Check(const std::vector<Entry>& e, std::uint32_t id, bool parentRed, std::vector<std::u16string>& names) {
  if (id == kNoStream) return 1;
  if (id >= e.size()) return -1;
  bool red = e[id].color == 0;
  if (red && parentRed) return -1;
  int l = Check(e, e[id].left, red, names);
  names.push_back(e[id].name);
  int r = Check(e, e[id].right, red, names);
  if (l < 0 || r < 0 || l != r) return -1;
  return l + (red ? 0 : 1);
}

TEST(DirectoryTreeTest, SiblingsFormAValidRedBlackSearchTree) {
  for (int count = 1; count <= 40; ++count) {
    SCOPED_TRACE(count);
    storage::Storage root(u"Root Entry");
    for (int i = 0; i < count; ++i) {
      std::string n = (i % 3 ? "b" : "A") + std::to_string((i * 37) % 101);
      ASSERT_NE(root.CreateStream(std::u16string(n.begin(), n.end())), nullptr);
    }
    auto entries = ReadDirectory(storage::CompoundFile::Serialize(root));
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(count + 1));
    EXPECT_EQ(entries[0].type, 5);
    std::uint32_t top = entries[0].child;
    ASSERT_NE(top, kNoStream);
    EXPECT_EQ(entries[top].color, 1);  // the root of the tree is black
    std::vector<std::u16string> names;
    EXPECT_GT(Check(entries, top, false, names), 0);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_TRUE(Less(names[i - 1], names[i]));
  }
}

}  // namespace
