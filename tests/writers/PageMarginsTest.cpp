// Margins shrunk to what a page can hold.
#include "writers/PageMargins.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Runs FitMarginsToPage over a table of pages and checks the four margins it leaves in the
// caller's array. A pair that needs more than half of its side is scaled down to that half: on a
// width of 800, 1417 and 720 share 400 as 265 and 135. INT32_MAX margins check that the pair's sum
// does not wrap.
TEST(PageMarginsTest, PairsTakeAtMostHalfOfTheirSide) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::array<std::int32_t, 4> in, out;  // left, top, right, bottom
  } cases[] = {
      {"letter keeps the default margins", 12240, 15840, {1417, 1417, 720, 1417}, {1417, 1417, 720, 1417}},
      {"a label shrinks them in proportion", 800, 300, {1417, 1417, 720, 1417}, {265, 75, 135, 75}},
      {"exactly half stays", 800, 300, {200, 100, 200, 50}, {200, 100, 200, 50}},
      {"negative margins become 0", 12240, 15840, {-20, -1, 300, 400}, {0, 0, 300, 400}},
      {"one side only", 400, 15840, {0, 1417, 1440, 1417}, {0, 1417, 200, 1417}},
      {"no page", 0, -5, {1417, 1417, 720, 1417}, {0, 0, 0, 0}},
      {"huge margins do not overflow", 23820, 23820, {INT32_MAX, INT32_MAX, INT32_MAX, 0}, {5955, 11910, 5955, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::int32_t, 4> m = c.in;
    FitMarginsToPage(c.width, c.height, m.data());
    EXPECT_EQ(m, c.out);
  }
}

}  // namespace
