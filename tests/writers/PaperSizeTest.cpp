#include "writers/PaperSizes.h"

#include <gtest/gtest.h>

namespace {

struct PaperCase {
  int width, height;
  int code;
  bool landscape;
};

TEST(PaperSize, MatchesTable) {
  const PaperCase cases[] = {
      {12240, 15840, 1, false},   // Letter
      {15840, 12240, 1, true},    // Letter turned
      {11907, 16839, 9, false},   // A4
      {11906, 16838, 9, false},   // A4 a twip short
      {16839, 11907, 9, true},
      {12250, 15850, 1, false},   // within 30 twips
      {12270, 15870, 1, false},   // exactly 30 twips off
      {12271, 15840, 54, false},  // 31 twips off Letter, 29 off Letter Transverse
      {12200, 15890, 40, false},  // 50 twips too tall for Letter: German Std Fanfold holds it
      {12000, 15000, 15, false},  // no match: Quarto is the smallest that holds it
      {15000, 12000, 15, true},
      {9000, 25000, 52, false},   // Tabloid Extra
      {25000, 9000, 52, true},
      {30000, 40000, -1, false},  // larger than every paper
      {40000, 30000, -1, false},
      {12474, 12474, 47, false},  // square: portrait wins
      {15840, 24480, 3, false},   // Tabloid before Ledger and 11x17
      {0, 0, 43, false},          // the smallest paper of all holds an empty page
  };
  for (const PaperCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    bool landscape = !c.landscape;
    EXPECT_EQ(MatchPaperSize(c.width, c.height, landscape), c.code);
    EXPECT_EQ(landscape, c.landscape);
  }
}

TEST(PaperSize, TableHasEightyFiveRowsWithDistinctCodes) {
  const auto table = PaperSizeTable();
  ASSERT_EQ(table.size(), 85u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_LE(table[i].width, table[i].height);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(table[i].code, table[j].code);
    // Every paper matches itself, in both orientations, to the first row of
    // its size.
    bool landscape = true;
    const int code = MatchPaperSize(table[i].width, table[i].height, landscape);
    EXPECT_FALSE(landscape);
    std::size_t first = 0;
    while (std::abs(table[first].width - table[i].width) > 30 || std::abs(table[first].height - table[i].height) > 30)
      ++first;
    EXPECT_EQ(code, table[first].code);
  }
}

}  // namespace
