/*
 * Runs single layout passes on small pages built from JSON and checks what each leaves behind:
 * margins, links, wrapped lines, collapsed blanks and clipped objects. A test describes its runs
 * by id, text, x, baseline and width in twips, and may add chains of ids and link areas. It then
 * calls the pass on the page directly and finds the runs again by id, or compares the chains as
 * texts joined with a bar. The last test runs two passes on one page, so its second result builds
 * on the first.
 */
#include <gtest/gtest.h>

#include "pagemodel/Paragraphs.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {
// 8.5 by 11 inches at 1440 twips to the inch.
const IntRect kPage{0, 0, 12240, 15840};
}

TEST(DomainPasses, ComputeMargins) {
  const IntRect defaults{1417, 1417, 1417, 1417};
  struct Case {
    const char* name;
    bool content;
    bool withDefaults;
    IntRect expected;
  } cases[] = {
      // The right margin leaves the lines room against rewrapping.
      {"content near every edge", true, true, {100, 100, 100 - kRewrapSlack, 80}},
      {"empty page with defaults", false, true, defaults},
      {"empty page without defaults", false, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json objects = json::array();
    if (c.content) {
      // Corners reach 100 twips from every edge (the right edge of content
      // counts 5 twips further).
      objects.push_back(TextRun("tl", "a", 100, 280, 100));
      // The right edge is 12135 + 0 + 5 = 12140, which leaves 100 of the 12240 twips before the
      // slack is taken off.
      objects.push_back(TextRun("br", "b", 12135, 15680, 0));
    }
    PageFixture fx = MakePage(objects);
    // Starting from -1 shows that the pass writes all four sides, even when the answer is 0.
    IntRect margins{-1, -1, -1, -1};
    fx.page->ComputeMargins(c.withDefaults ? &defaults : nullptr, &margins, kPage);
    EXPECT_EQ(margins, c.expected);
  }
  // Content far from the edges would give margins of thousands of twips, such as 6000 on the left.
  // The defaults cap them at 1417.
  PageFixture middle = MakePage({TextRun("m", "m", 6000, 8000, 100)});
  IntRect margins{};
  middle.page->ComputeMargins(&defaults, &margins, kPage);
  EXPECT_EQ(margins, defaults);
}

TEST(DomainPasses, ApplyLinksLaterAreaWins) {
  json links = json::array({json{{"box", {900, 1700, 1300, 2100}}, {"target", "http://first"}},
                            json{{"box", {1150, 1700, 1600, 2100}}, {"target", "http://second"}}});
  // Run a (1000 to 1100) lies in the first area only, b (1200 to 1300) in both, and c in neither,
  // so its link stays null.
  PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 100), TextRun("b", "b", 1200, 2000, 100),
                             TextRun("c", "c", 5000, 2000, 100)},
                            json::array(), links);
  fx.page->ApplyLinks();
  EXPECT_STREQ(RunOf(fx, "a")->link, "http://first");
  EXPECT_STREQ(RunOf(fx, "b")->link, "http://second");
  EXPECT_EQ(RunOf(fx, "c")->link, nullptr);
}

TEST(DomainPasses, WrapLinesInDomainsKeepsChainsWhole) {
  // The chain a-c is not adjacent in the child list.
  PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 100), TextRun("x", "x", 1000, 4000, 100),
                             TextRun("c", "c", 1100, 2000, 100), TextRun("f", "f", 1000, 6000, 100)},
                            json::array({json::array({"a", "c"})}));
  RunOf(fx, "f")->attributes.freeStanding = 1;
  fx.page->WrapLinesInDomains();
  // Four runs become three children: the free-standing f, one domain for the chain a-c and one for
  // x. The new domains follow f, in the order of their first runs.
  ASSERT_EQ(fx.page->GetCount(), 3);
  EXPECT_EQ(fx.page->GetObjectAt(0), fx.byId.at("f"));  // free-standing runs stay
  auto* first = static_cast<PDFObjectDomain*>(fx.page->GetObjectAt(1));
  auto* second = static_cast<PDFObjectDomain*>(fx.page->GetObjectAt(2));
  ASSERT_EQ(first->GetType(), PDFOBJ_DOMAIN);
  EXPECT_EQ(Chains(*first), (std::vector<std::string>{"a|c"}));
  EXPECT_EQ(Chains(*second), (std::vector<std::string>{"x"}));
  EXPECT_EQ(first->root, fx.page.get());
  EXPECT_EQ(RunOf(fx, "a")->parent, first);
  EXPECT_EQ(first->corners[0].x, 1000);  // fitted to its runs
}

TEST(DomainPasses, CollapseBlankRunsAndRemoveOutside) {
  json chain = json::array({"a", "s1", "s2", "s3", "b"});
  PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 100), TextRun("s1", " ", 1100, 2000, 50),
                             TextRun("s2", " ", 1150, 2000, 50), TextRun("s3", " ", 1200, 2000, 50),
                             TextRun("b", "b", 1250, 2000, 100)},
                            json::array({chain}));
  fx.page->CollapseBlankRuns();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"a| |b"}));
  // The first blank survives and takes over the width of the other two, so it still reaches b at
  // 1250.
  EXPECT_EQ(RunOf(fx, "s1")->corners[1].x, 1250);
  // b spans 1250 to 1350 and crosses the right edge at 1300, so it goes. The blank ends at 1250
  // and stays at the end of the chain.
  fx.page->RemoveObjectsOutside({0, 0, 1300, 3000});
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"a| "}));
}
