// Whole hand-made pages: load, clone, transform, dump.
#include "tests/pagemodel/PageFixtureSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pagemodel/PDFTextRun.h"

namespace {

const std::string kDir = std::string(QUARNEL_TEST_DATA_DIR) + "/pagemodel/";

// A file that cannot be opened gives empty input, on which parse throws, so the test fails instead
// of comparing against nothing.
nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

TEST(PageFixture, ClonedTransformedPageDumpsAsExpected) {
  PageFixture fx = LoadPageFixtureFile(kDir + "letter-page.json");
  ASSERT_EQ(fx.page->GetCount(), 7);
  EXPECT_EQ(fx.images.at("I1")->refCount, 1);

  // The clone shares image record I1 with the source, hence the refCount of 2 below. Being
  // declared after fx, it is destroyed before fx frees that record.
  auto clone = fx.page->Clone();
  ASSERT_NE(clone, nullptr);
  auto& page = static_cast<PDFObjectDomain&>(*clone);
  EXPECT_EQ(fx.images.at("I1")->refCount, 2);
  // Links are not copied, and the clone becomes its own root instead of pointing into the source
  // tree.
  EXPECT_TRUE(page.links.empty());
  EXPECT_EQ(page.root, &page);

  // Page space (792 points high, y up) into twips (y down).
  const pdfl::ASFixedMatrix flip = FlipMatrix(792);
  page.TransformObjects(&flip);
  const nlohmann::json got = DumpDomain(page);
  const nlohmann::json want = ReadJson(kDir + "letter-page.expected.json");
  EXPECT_EQ(got, want) << "got: " << got.dump(1);

  // The source page is untouched.
  EXPECT_EQ(static_cast<PDFTextRun*>(fx.byId.at("H"))->originX, pdfl::IntToFixed(72));
}

TEST(PageFixture, PurgingDuringAPassKeepsTheRestInOrder) {
  PageFixture fx = LoadPageFixtureFile(kDir + "letter-page.json");
  const pdfl::ASFixedMatrix flip = FlipMatrix(792);
  fx.page->TransformObjects(&flip);
  // A pass that drops every shape while walking the page, then purges.
  for (int32_t i = 0; i < fx.page->GetCount(); ++i) {
    PDFObject* o = fx.page->GetObjectAt(i);
    // Purging inside the loop would shift the next object into slot i, and ++i would then skip it.
    if (o->GetType() == PDFOBJ_SHAPE) o->Remove();
  }
  fx.page->Purge();
  std::vector<std::string> kinds;
  for (const auto& j : DumpDomain(*fx.page)) kinds.push_back(j.at("type"));
  // The page loads with seven objects, so three shapes went and the other four kept their order.
  EXPECT_EQ(kinds, (std::vector<std::string>{"text", "text", "image", "domain"}));
  // The chain H-i survived with its links.
  EXPECT_EQ(fx.byId.at("H")->next, fx.byId.at("i"));
}

TEST(PageFixture, BadDescriptionsAreReported) {
  const char* bad[] = {
      R"({"page": {"objects": [{"type": "blob"}]}})",
      R"({"page": {"objects": [{"type": "text", "font": "nope", "origin": [0,0], "quad": [0,0,0,0,0,0,0,0]}]}})",
      R"({"page": {"objects": [], "chains": [["missing"]]}})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // The JSON library's own exceptions do not derive from std::runtime_error, so a row passes
    // only when the loader's Fail rejects it.
    EXPECT_THROW(LoadPageFixture(nlohmann::json::parse(text)), std::runtime_error);
  }
}

}  // namespace
