#include "app/FilePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "tests/app/AppTestSupport.h"

namespace fs = std::filesystem;

TEST(FilePath, NumberedPathSkipsExistingNames) {
  apptest::ScratchDir dir;
  for (const char* name : {"b.pdf", "b(1).pdf", "c", "x.d", ".profile", "y.tar.gz"})
    apptest::WriteFile(dir / name, "");
  fs::create_directory(dir / "folder.pdf");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"b.pdf", "b(2).pdf"},        // b.pdf and b(1).pdf exist
      {"new.pdf", "new.pdf"},       // a free name stays as it is
      {"c", "c(1)"},                // no extension: only the number
      {"x.d", "x(1).d"},
      {".profile", ".profile(1)"},  // a leading dot starts no extension
      {"y.tar.gz", "y.tar(1).gz"},  // only the last extension
      {"folder.pdf", "folder(1).pdf"},  // a folder of that name counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MakeNumberedPath(dir / c.in), dir / c.out);
  }
}

TEST(FilePath, UniqueNameHasTheTemplateAndDoesNotExist) {
  apptest::ScratchDir dir;
  std::string path = MakeUniqueFileName(dir.path());
  EXPECT_TRUE(std::regex_match(path, std::regex(std::regex_replace(dir.path(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                "/__[0-9A-F]{8}__")))
      << path;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(MakeUniqueFileName(dir.path() + "/").substr(0, dir.path().size() + 3), dir.path() + "/__");
}

TEST(FilePath, UniqueNameDrawsAgainWhileTheNameExists) {
  apptest::ScratchDir dir;
  // The first two draws give names that are taken (a file and a dangling
  // link), the third a free one.
  apptest::WriteFile(dir / "__00000000__", "");
  fs::create_symlink(dir / "nowhere", dir / "__11111111__");
  std::vector<unsigned> draws;
  for (unsigned digit : {0u, 1u, 0xAu})
    for (int i = 0; i < 8; ++i) draws.push_back(0x30u | digit);  // high bits are ignored
  size_t next = 0;
  auto random = [&] { return draws.at(next++); };
  EXPECT_EQ(MakeUniqueFileName(dir.path(), random), dir / "__AAAAAAAA__");
  EXPECT_EQ(next, draws.size());
}

TEST(FilePath, ExtensionsAndWidening) {
  struct Case {
    const char* path;
    const char* ext;
    const char* renamed;
  } cases[] = {{"/a/b.pdf", ".pdf", "/a/b.doc"}, {"/a/b", "", "/a/b.doc"}, {"/a.b/c", "", "/a.b/c.doc"},
               {"/a/.hidden", "", "/a/.hidden.doc"}, {"/a/x.tar.gz", ".gz", "/a/x.tar.doc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FindExtension(c.path), c.ext);
    EXPECT_EQ(RenameExtension(".doc", c.path), c.renamed);
  }
  EXPECT_EQ(WidenAnsiString("caf\xE9"), u"caf\u00E9");
}

TEST(FilePath, FoldersComeFromTheEnvironment) {
  apptest::ScopedEnv tmp("TMPDIR", "/var/tmp/");
  apptest::ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(GetTempFolder(), "/var/tmp");
  EXPECT_EQ(GetAppDataFolder(), "/srv/data");
}
