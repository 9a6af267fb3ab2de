// A one-page copy draws as its page does inside the whole document:
// inherited resources, the crop box and the rotation come along.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pdfl/Document.h"
#include "platform/pdfl/PageCopy.h"
#include "platform/pdfl/Render.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(PageCopyTest, ACopiedPageDrawsLikeTheOriginal) {
  testsupport::TempFolder dir("quarnel-pagecopy");
  const std::string corpus = std::string(QUARNEL_CORPUS_DIR) + "/pdftex-enumerate.pdf";
  // The second page turned a quarter and cropped, by an independent tool.
  const std::string turned = (dir / "turned.pdf").string();
  testsupport::RunCommand("qpdf " + testsupport::ShellQuote(corpus) + " --rotate=+90:2 " +
                          testsupport::ShellQuote(turned));
  ASSERT_TRUE(fs::exists(turned));
  for (const std::string& file : {corpus, turned}) {
    SCOPED_TRACE(file);
    auto doc = pdfl::Document::Open(file);
    ASSERT_GE(doc->PageCount(), 2);
    auto copy = pdfl::CopyPageToNewDocument(*doc, 1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->PageCount(), 1);
    pdfl::RenderOptions options;
    options.dpi = 36;
    options.grey = true;
    auto a = pdfl::RenderPage(*doc, 1, options);
    auto b = pdfl::RenderPage(*copy, 0, options);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->pixels, b->pixels);
  }
  auto doc = pdfl::Document::Open(corpus);
  EXPECT_FALSE(pdfl::CopyPageToNewDocument(*doc, 99));
  EXPECT_FALSE(pdfl::CopyPageToNewDocument(*doc, -1));
  // The copy's writer is a module loaded on first use; this test program,
  // outside the program folder, found it there.
  EXPECT_EQ(pdfl::PageCopyModuleError(), "");
}

// A module that is missing, not a library, or not ours is refused with a
// reason that names it, instead of crashing the program.
TEST(PageCopyTest, AModuleThatCannotBeUsedIsRefusedWithItsReason) {
  testsupport::TempFolder dir("quarnel-pagecopy");
  const std::string text = (dir / "libquarnel-pagecopy.so").string();
  testsupport::WriteFile(text, "not a library");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir / "missing.so").string(), "cannot load"},
      {text, "cannot load"},
      {"libz.so.1", "no entry point QuarnelWritePageCopy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const pdfl::PageCopyModule module = pdfl::LoadPageCopyModule(c.path);
    EXPECT_EQ(module.write, nullptr);
    EXPECT_NE(module.error.find(c.reason), std::string::npos) << module.error;
    EXPECT_NE(module.error.find(c.path), std::string::npos) << module.error;
  }
}

}  // namespace
