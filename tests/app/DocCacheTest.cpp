/*
 * Checks how the cache of PDF and .doc pairs is kept in the registry and how lookups treat the
 * files on disk. Each test points the registry at a database in its own scratch folder before it
 * makes a cache, because the cache loads its entries when constructed. Saving happens through Save
 * or the destructor, so a second cache object shows what was really stored.
 */
#include "app/DocCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppProfile.h"
#include "platform/win/Registry.h"
#include "tests/app/AppTestSupport.h"

namespace {

// A registry of its own per test, and two .doc files that exist.
class DocCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetRegistryPath(dir_ / "registry.db");
    docA_ = dir_ / "__AAAAAAAA__.doc";
    docB_ = dir_ / "__BBBBBBBB__.doc";
    apptest::WriteFile(docA_, "a");
    apptest::WriteFile(docB_, "b");
  }
  // TearDown runs before the members are destroyed, so the registry leaves the database before
  // dir_ deletes its folder.
  void TearDown() override { win::SetRegistryPath({}); }

  // Writes one numbered pair directly, past the cache: number 2 gives "2_pdf" and "2_doc". An
  // empty argument leaves that half out, which is how a test makes a gap.
  void WriteEntry(int n, const std::string& pdf, const std::string& doc) {
    const std::string name = std::to_string(n);
    if (!pdf.empty()) {
      ASSERT_TRUE(AppProfile().WriteString("DocCache", name + "_pdf", pdf));
    }
    if (!doc.empty()) {
      ASSERT_TRUE(AppProfile().WriteString("DocCache", name + "_doc", doc));
    }
  }

  apptest::ScratchDir dir_;
  std::string docA_, docB_;
};

TEST_F(DocCacheTest, RoundTripThroughTheRegistry) {
  {
    DocCache cache;
    EXPECT_TRUE(cache.entries().empty());
    // Added in the opposite of key order, so the numbering checked below cannot come from the
    // order of adding.
    cache.Add("/pdfs/b.pdf", docB_);
    cache.Add("/pdfs/a.pdf", docA_);
  }  // the destructor writes the cache
  auto key = win::RegistryKey::Open(win::RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel\\DocCache");
  ASSERT_TRUE(key);
  // In key order, numbered from 0.
  EXPECT_EQ(key->GetString("0_pdf"), "/pdfs/a.pdf");
  EXPECT_EQ(key->GetString("0_doc"), docA_);
  EXPECT_EQ(key->GetString("1_pdf"), "/pdfs/b.pdf");

  DocCache again;
  EXPECT_EQ(again.Find("/pdfs/a.pdf"), docA_);
  EXPECT_EQ(again.Find("/pdfs/b.pdf"), docB_);
  EXPECT_TRUE(again.Contains("/pdfs/b.pdf"));
  EXPECT_FALSE(again.Contains("/pdfs/c.pdf"));
}

TEST_F(DocCacheTest, LoadStopsAtAGapAndLaterNumbersWin) {
  WriteEntry(0, "/p/one.pdf", docA_);
  WriteEntry(1, "/p/one.pdf", docB_);  // the same PDF again: the later .doc wins
  WriteEntry(2, "/p/half.pdf", "");    // no 2_doc: the load ends here
  WriteEntry(3, "/p/after.pdf", docA_);
  DocCache cache;
  // Of four written numbers one entry remains: 0 and 1 share a key, 2 lacks its .doc, and 3 lies
  // behind that gap.
  EXPECT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(cache.Find("/p/one.pdf"), docB_);
  EXPECT_FALSE(cache.Contains("/p/after.pdf"));
}

TEST_F(DocCacheTest, KeysAreExactByteStrings) {
  DocCache cache;
  cache.Add("/p/Report.pdf", docA_);
  cache.Add("/p/report.pdf", docB_);
  EXPECT_EQ(cache.entries().size(), 2u);
  EXPECT_EQ(cache.Find("/p/Report.pdf"), docA_);
  EXPECT_EQ(cache.Find("/p/report.pdf"), docB_);
  EXPECT_FALSE(cache.Contains("/p/REPORT.pdf"));
  // A new .doc for a known PDF replaces the old one.
  cache.Add("/p/Report.pdf", docB_);
  EXPECT_EQ(cache.Find("/p/Report.pdf"), docB_);
}

TEST_F(DocCacheTest, EntryWhoseDocIsGoneIsNotFoundButKept) {
  DocCache cache;
  cache.Add("/p/a.pdf", docA_);
  std::filesystem::remove(docA_);
  EXPECT_EQ(cache.Find("/p/a.pdf"), "");
  EXPECT_FALSE(cache.Contains("/p/a.pdf"));
  // Find and Contains look at the disk, while entries() shows the stored pairs whether or not the
  // .doc exists.
  EXPECT_EQ(cache.entries().count("/p/a.pdf"), 1u);
  ASSERT_TRUE(cache.Save());
  DocCache again;
  EXPECT_EQ(again.entries().at("/p/a.pdf"), docA_);
  // The .doc coming back makes the entry good again.
  apptest::WriteFile(docA_, "again");
  // The same object finds it without loading again, so the file is checked at each lookup and not
  // once at load.
  EXPECT_EQ(again.Find("/p/a.pdf"), docA_);
}

TEST_F(DocCacheTest, DamagedRegistryGivesAnEmptyCacheThatStillSaves) {
  // The registry is moved off the file while it is overwritten; setting the path again makes it
  // meet the damaged content.
  win::SetRegistryPath({});
  apptest::WriteFile(dir_ / "registry.db", std::string(4096, '\x13'));
  win::SetRegistryPath(dir_ / "registry.db");
  auto lines = std::make_shared<std::vector<std::string>>();
  // The callback holds its own share of the list, so the list lives as long as the callback does.
  auto previous = win::SetRegistryLog([lines](const std::string& line) { lines->push_back(line); });
  {
    DocCache cache;
    EXPECT_TRUE(cache.entries().empty());
    cache.Add("/p/a.pdf", docA_);
    EXPECT_TRUE(cache.Save());
  }
  win::SetRegistryLog(previous);
  DocCache again;
  EXPECT_EQ(again.Find("/p/a.pdf"), docA_);
  ASSERT_FALSE(lines->empty());
  // The damaged database must be set aside under a new name, not deleted. Searching backwards from
  // position 0 is a test for the beginning of the name.
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    kept = kept || entry.path().filename().string().rfind("registry.db.damaged-", 0) == 0;
  EXPECT_TRUE(kept);
}

}  // namespace
