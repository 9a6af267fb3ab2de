// The line passes of the detector, each on small hand-made line lists.
#include <gtest/gtest.h>

#include "TableDetectSupport.h"
#include "tabledetect/LineOps.h"
#include "tabledetect/TableDetector.h"
#include "tabledetect/TuningLengths.h"

namespace {

// Keeps the list order, so a comparison checks the order of the lines as well as their positions.
std::vector<std::int32_t> Tops(const RulingLines& l) {
  std::vector<std::int32_t> v;
  for (const auto& x : l) v.push_back(x.top);
  return v;
}

std::vector<std::int32_t> Lefts(const RulingLines& l) {
  std::vector<std::int32_t> v;
  for (const auto& x : l) v.push_back(x.left);
  return v;
}

// The framework builds a new fixture, and with it a new detector, for each test. Tests that run
// several cases through a detector's own lists create a local one per case, so that lines and
// dropped references don't carry over.
class LinePassesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTuningLengths(1.0); }
  TableDetector d;
};

// The difference of the sides decides, not their ratio: 100 x 77 differs by 23 and counts as an H
// line although it is a fat block, while 100 x 78 differs by 22 and stays short. The same 23
// separates V lines from short segments.
TEST_F(LinePassesTest, ClassifiesBySideDifference) {
  const struct {
    std::int32_t width, height;
    int kind;  // 0 short, 1 H, 2 V
  } cases[] = {{100, 78, 0}, {100, 77, 1}, {0, 23, 2}, {0, 22, 0}, {10, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TableDetector t;
    t.ClassifyLines({Line(0, 0, c.width, c.height, 1)});
    EXPECT_EQ(t.ShortSegments().size(), c.kind == 0 ? 1u : 0u);
    EXPECT_EQ(t.HLines().size(), c.kind == 1 ? 1u : 0u);
    EXPECT_EQ(t.VLines().size(), c.kind == 2 ? 1u : 0u);
  }
}

TEST_F(LinePassesTest, PreparationFilters) {
  RulingLines h{HLine(0, 0, 1000, 1, 115), HLine(0, 0, 1000, 2, 114)};
  RulingLines v{VLine(0, 0, 1000, 3, 115), VLine(0, 0, 1000, 4, 114)};
  // A thickness of 115 goes and 114 stays, for H and V lines alike; the surviving reference tells
  // which one was kept.
  DropOverThickLines(h, v);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].indices[0], 2);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].indices[0], 4);

  RulingLines s{HLine(0, 0, 100, 1, 10, kWhite), HLine(0, 0, 100, 2, 10, Rgb{255, 255, 254}), HLine(0, 0, 100, 3)};
  // Only pure white is dropped. A colour one step off white stays, and so does one whose
  // components are all -1.
  s[2].r = s[2].g = s[2].b = -1;
  d.DropWhiteSegments(s);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].indices[0], 2);
  EXPECT_EQ(s[1].indices[0], 3);
}

TEST_F(LinePassesTest, ColourGroupsAndMeasures) {
  RulingLines l;
  for (int i = 0; i < 3; ++i) l.push_back(HLine(i, 0, 10, i, 1, kRed));
  for (int i = 0; i < 3; ++i) l.push_back(HLine(i, 0, 10, 10 + i, 1, kBlue));
  for (int i = 0; i < 5; ++i) l.push_back(HLine(i, 0, 10, 20 + i, 1, kBlack));
  auto groups = GroupLinesByColour(l);
  // Larger groups come first, so black with 5 lines leads. Red and blue tie at 3 and keep the
  // order in which they first appeared in the list.
  SortColourGroups(groups);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].count, 5);
  EXPECT_EQ(groups[1].red, 255);
  EXPECT_EQ(groups[2].blue, 255);
  // Positions are indexes into the input list: three red and three blue lines precede the black
  // ones, which start at 6.
  EXPECT_EQ(groups[0].positions, (std::vector<std::int32_t>{6, 7, 8, 9, 10}));
  const tDominantColour dom = GetDominantColour(l);
  EXPECT_EQ(dom.count, 5);
  EXPECT_EQ(GetDominantColour({}).count, 0);

  // Spacing is measured from top to top: 30, 70 and 200. The 30 is too close to count, so the mean
  // is (70 + 200) / 2 = 135. With 30 as the only spacing, nothing is left to average and the
  // result is 0.
  EXPECT_DOUBLE_EQ(AverageLineSpacing({HLine(0, 0, 9, 1), HLine(30, 0, 9, 2), HLine(100, 0, 9, 3), HLine(300, 0, 9, 4)}, true), 135.0);
  EXPECT_DOUBLE_EQ(AverageLineSpacing({HLine(0, 0, 9, 1), HLine(30, 0, 9, 2)}, true), 0.0);
  // Integer division cuts towards zero: 32 / 3 gives 10 and -7 / 2 gives -3. An empty list gives 0
  // instead of dividing by zero.
  EXPECT_EQ(AverageOfInts({10, 10, 12}), 10);
  EXPECT_EQ(AverageOfInts({-3, -4}), -3);
  EXPECT_EQ(AverageOfInts({}), 0);
}

// Tops 49 apart meet at their mean, 2049 / 2 = 1024 after truncation, while tops 50 apart stay. In
// the chain of 40 twip steps only the middle two meet, at (40 + 80) / 2 = 60; the ends keep their
// places.
TEST_F(LinePassesTest, AlignsClustersOntoTheirMean) {
  const struct {
    std::vector<std::int32_t> tops, want;
  } cases[] = {
      {{1000, 1010, 1020}, {1010, 1010, 1010}},
      {{1000, 1049}, {1024, 1024}},
      {{1000, 1050}, {1000, 1050}},
      {{0, 40, 80, 120}, {0, 60, 60, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tops));
    RulingLines h;
    for (std::int32_t t : c.tops) h.push_back(HLine(t, 0, 1000, t, 7));
    AlignHorizontalLines(h);
    EXPECT_EQ(Tops(h), c.want);
    // Aligning moves a line as a whole. If only the top moved, the thickness of 7 would change.
    for (const auto& l : h) EXPECT_EQ(l.Height(), 7);
    RulingLines v;
    for (std::int32_t t : c.tops) v.push_back(VLine(t, 0, 1000, t, 7));
    AlignVerticalLines(v);
    EXPECT_EQ(Lefts(v), c.want);
  }
}

TEST_F(LinePassesTest, AttachesShortSegments) {
  // Two identical dots, four chained dashes, a dot below a V line, a dot
  // beside it (1 twip off) and a lone dot.
  d.ShortSegments() = {Line(5000, 5000, 5010, 5010, 1), Line(5000, 5000, 5010, 5010, 2),
                       Line(6000, 0, 10, 6010, 3),       Line(6000, 10, 20, 6010, 4),
                       Line(6000, 20, 30, 6010, 5),      Line(6000, 30, 40, 6010, 6),
                       Line(1000, 100, 110, 1010, 7),    Line(500, 101, 111, 510, 8)};
  d.VLines() = {VLine(100, 500, 1000, 9)};
  d.AttachShortSegments();
  ASSERT_EQ(d.VLines().front().bottom, 1010);
  // The dot starts at 1000, just where the V line ends, and has the same left and right. It
  // lengthens the line to 1010, and its reference goes behind the line's own.
  EXPECT_EQ(d.VLines().front().indices, (std::vector<std::int32_t>{9, 7}));
  // Left: the merged twin dots, two dash pairs, the dot 1 twip off.
  ASSERT_EQ(d.ShortSegments().size(), 4u);
  // Segments that found no line are entered in both lists, as a dot has no direction: 1 + 4 V
  // lines and 0 + 4 H lines.
  EXPECT_EQ(d.VLines().size(), 5u);
  EXPECT_EQ(d.HLines().size(), 4u);
  bool twins = false, pairs = false;
  for (const auto& s : d.ShortSegments()) {
    twins |= s.indices == std::vector<std::int32_t>{1, 2};
    // The chained dashes join in twos, not into one 40 twip line: dashes 3 and 4 run from 0 to 20.
    pairs |= s.indices == std::vector<std::int32_t>{3, 4} && s.right == 20;
  }
  EXPECT_TRUE(twins);
  EXPECT_TRUE(pairs);
}

// Gaps between stacked rules run from the bottom of one to the top of the next. Rules 60 thick
// with tops 85 apart leave 25 and merge; at 86 they leave 26 and stay. How a short piece close
// below a rule ends depends on the rule's length: under 1700 it vanishes and the bottom stays
// 1010, under 1600 it is united and the bottom grows to 1030.
TEST_F(LinePassesTest, JoinsHorizontalPieces) {
  const struct {
    const char* name;
    RulingLines lines;
    std::vector<std::int32_t> tops, lefts, rights, bottoms;
    std::vector<std::int32_t> dropped;
  } cases[] = {
      {"gap 30 joins, gap 100 does not",
       {HLine(1000, 0, 1000, 1), HLine(1000, 1030, 2000, 2), HLine(1000, 2100, 3000, 3)},
       {1000, 1000}, {0, 2100}, {2000, 3000}, {1010, 1010}, {}},
      {"speck dropped", {HLine(1000, 0, 1000, 1), HLine(3000, 0, 15, 2)}, {1000}, {0}, {1000}, {1010}, {2}},
      {"double rule 20 apart", {HLine(1000, 0, 1000, 1), HLine(1030, 0, 1000, 2)}, {1000}, {0}, {1000}, {1040}, {}},
      {"rules 50 apart stay", {HLine(1000, 0, 1000, 1), HLine(1060, 0, 1000, 2)}, {1000, 1060}, {0, 0}, {1000, 1000}, {1010, 1070}, {}},
      {"distance 85 merges", {HLine(1000, 0, 1000, 1, 60), HLine(1085, 0, 1000, 2, 60)}, {1000}, {0}, {1000}, {1145}, {}},
      {"distance 86 stays", {HLine(1000, 0, 1000, 1, 60), HLine(1086, 0, 1000, 2, 60)}, {1000, 1086}, {0, 0}, {1000, 1000}, {1060, 1146}, {}},
      {"piece under a 1700 rule vanishes", {HLine(1000, 0, 1700, 1), HLine(1020, 500, 600, 2)}, {1000}, {0}, {1700}, {1010}, {}},
      {"piece under a 1600 rule is united", {HLine(1000, 0, 1600, 1), HLine(1020, 500, 600, 2)}, {1000}, {0}, {1600}, {1030}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableDetector t;
    t.HLines() = c.lines;
    t.JoinHorizontalLines();
    const auto& h = t.HLines();
    std::vector<std::int32_t> tops, lefts, rights, bottoms;
    for (const auto& l : h) {
      tops.push_back(l.top);
      lefts.push_back(l.left);
      rights.push_back(l.right);
      bottoms.push_back(l.bottom);
    }
    EXPECT_EQ(tops, c.tops);
    EXPECT_EQ(lefts, c.lefts);
    EXPECT_EQ(rights, c.rights);
    EXPECT_EQ(bottoms, c.bottoms);
    // Only the speck is reported as dropped. Pieces that were joined, united or swallowed by
    // another rule are not.
    EXPECT_EQ(t.DroppedRefs(), c.dropped);
  }
  // The double rule in two colours stays two lines.
  TableDetector t;
  // These are the positions of the double rule that merges above, so the colour alone keeps them
  // apart.
  t.HLines() = {HLine(1000, 0, 1000, 1), HLine(1030, 0, 1000, 2, 10, kRed)};
  t.JoinHorizontalLines();
  EXPECT_EQ(t.HLines().size(), 2u);
}

// Colour doesn't protect a V piece that continues another: the red one 30 below disappears, and
// the width stays that of the first. Side by side, 1000 and 1030 leave a gap of 20 and merge into
// 1000 to 1040, while 1000 and 1060 leave 50 and stay.
TEST_F(LinePassesTest, JoinsVerticalPieces) {
  const struct {
    const char* name;
    RulingLines lines;
    std::vector<std::int32_t> lefts, rights;
  } cases[] = {
      {"other colour 30 below vanishes", {VLine(1000, 0, 1000, 1), VLine(1000, 1030, 2000, 2, 10, kRed)}, {1000}, {1010}},
      {"double rule 30 apart", {VLine(1000, 0, 1000, 1), VLine(1030, 0, 1000, 2)}, {1000}, {1040}},
      {"rules 60 apart stay", {VLine(1000, 0, 1000, 1), VLine(1060, 0, 1000, 2)}, {1000, 1060}, {1010, 1070}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableDetector t;
    t.VLines() = c.lines;
    t.JoinVerticalLines();
    EXPECT_EQ(Lefts(t.VLines()), c.lefts);
    std::vector<std::int32_t> rights;
    for (const auto& l : t.VLines()) rights.push_back(l.right);
    EXPECT_EQ(rights, c.rights);
  }
}

TEST_F(LinePassesTest, CleanUpPasses) {
  // Thick H line against its neighbour goes; with room around it, it stays.
  const std::vector<std::int32_t> vWidths{10, 10, 12};
  for (const auto& [gap, stays] : {std::pair{20, false}, std::pair{30, true}}) {
    SCOPED_TRACE(gap);
    TableDetector t;
    // The first rule ends at 1010, so gap is the clear space above the 60 thick line. At 20 the
    // thick line goes; at 30 it stays.
    t.HLines() = {HLine(1000, 0, 1000, 1), HLine(1010 + gap, 0, 1000, 2, 60), HLine(3000, 0, 1000, 3)};
    t.DropThickHLinesNearRules({}, vWidths);
    EXPECT_EQ(t.HLines().size(), stays ? 3u : 2u);
  }
  {
    TableDetector t;
    t.HLines() = {HLine(1000, 0, 1000, 1, 60)};
    // With no widths to compare against and no neighbour, even a thick line stays.
    t.DropThickHLinesNearRules({}, {});
    EXPECT_EQ(t.HLines().size(), 1u);
  }
  {
    TableDetector t;
    // The third line touches only the second, at 1020. It joins because the first merge has
    // already widened the line to that edge.
    t.VLines() = {Line(0, 1000, 1010, 500, 1), Line(0, 1000, 1020, 500, 2), Line(0, 1020, 1030, 500, 3)};
    t.MergeCoincidentLines();
    ASSERT_EQ(t.VLines().size(), 1u);
    EXPECT_EQ(t.VLines()[0].right, 1030);
    EXPECT_EQ(t.VLines()[0].indices, (std::vector<std::int32_t>{1, 2, 3}));
  }
  {
    TableDetector t;
    t.HLines() = {HLine(0, 0, 40, 1), HLine(100, 0, 41, 2), HLine(1000, 0, 500, 3), HLine(1040, 0, 500, 4, 10, kRed)};
    t.VLines() = {VLine(1000, 0, 500, 5), VLine(1044, 100, 600, 6), VLine(2000, 0, 500, 7), VLine(2045, 100, 600, 8)};
    t.MergeStackedLines();
    EXPECT_EQ(Tops(t.HLines()), (std::vector<std::int32_t>{100, 1000}));
    EXPECT_EQ(Lefts(t.VLines()), (std::vector<std::int32_t>{1000, 2000, 2045}));
  }
  {
    TableDetector t;
    // One twip of thickness decides, in opposite directions: the 45 wide H line goes at 15 and
    // stays at 16, while the 300 tall V line stays at 1 and goes at 2.
    RulingLines l{HLine(0, 0, 45, 1, 15), HLine(0, 0, 45, 2, 16), VLine(0, 0, 300, 3, 1), VLine(0, 0, 300, 4, 2)};
    t.DropTinyLines(l);
    EXPECT_EQ(l.size(), 2u);
    EXPECT_EQ(t.DroppedRefs(), (std::vector<std::int32_t>{1, 4}));
  }
}

// Black is the main colour in the red cases, and a red line goes when it lies on a black one or
// starts 25 below it; at 30 it stays. In the last case blue is the main colour with four of five
// lines. The thickness limit applies to it, so 99 goes and 98 stays, while the black line passes
// at 150.
TEST_F(LinePassesTest, PrunesByColour) {
  const struct {
    const char* name;
    RulingLines lines;
    std::size_t kept;
  } cases[] = {
      {"single colour", {HLine(0, 0, 9, 1, 10, kRed), HLine(500, 0, 9, 2, 10, kRed)}, 2},
      {"red 25 below black", {HLine(0, 0, 9, 1), HLine(1000, 0, 9, 2), HLine(1035, 0, 9, 3, 10, kRed)}, 2},
      {"red 30 below black", {HLine(0, 0, 9, 1), HLine(1000, 0, 9, 2), HLine(1040, 0, 9, 3, 10, kRed)}, 3},
      {"red over black", {HLine(0, 0, 9, 1), HLine(1000, 0, 9, 2), HLine(1000, 500, 900, 3, 10, kRed)}, 2},
      {"thick blue goes, thick black stays",
       {HLine(0, 0, 9, 1, 10, kBlue), HLine(500, 0, 9, 2, 10, kBlue), HLine(1000, 0, 9, 3, 99, kBlue),
        HLine(2000, 0, 9, 4, 150), HLine(3000, 0, 9, 5, 98, kBlue)},
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pass edits its list in place, so it works on a copy of the constant case.
    RulingLines l = c.lines;
    d.PruneLinesByColour(l, true);
    EXPECT_EQ(l.size(), c.kept);
  }
}

TEST_F(LinePassesTest, MergesDuplicateLines) {
  const struct {
    const char* name;
    RulingLines v;
    std::size_t vOut;
    RulingLines h;
    std::size_t hOut;
  } cases[] = {
      {"V lefts 16 apart never merge", {VLine(100, 0, 500, 1), VLine(116, 0, 500, 2)}, 2, {HLine(0, 0, 500, 3)}, 1},
      {"V pieces 10 apart join", {VLine(100, 0, 500, 1), VLine(100, 510, 900, 2)}, 1, {HLine(0, 0, 500, 3)}, 1},
      {"V pieces 17 apart stay", {VLine(100, 0, 500, 1), VLine(100, 517, 900, 2)}, 2, {HLine(0, 0, 500, 3)}, 1},
      {"H same left 30 apart merge", {VLine(100, 0, 500, 1)}, 1, {HLine(0, 0, 500, 2), HLine(30, 0, 400, 3)}, 1},
      {"H 41 apart stay", {VLine(100, 0, 500, 1)}, 1, {HLine(0, 0, 500, 2), HLine(41, 0, 400, 3)}, 2},
      {"H 29 wide dropped", {VLine(100, 0, 500, 1)}, 1, {HLine(0, 0, 500, 2), HLine(500, 10, 39, 3)}, 1},
      {"H 30 wide kept", {VLine(100, 0, 500, 1)}, 1, {HLine(0, 0, 500, 2), HLine(500, 10, 40, 3)}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulingLines h = c.h, v = c.v;
    d.MergeDuplicateLines(h, v);
    EXPECT_EQ(v.size(), c.vOut);
    EXPECT_EQ(h.size(), c.hOut);
  }
  RulingLines h{HLine(0, 0, 500, 1)}, v{VLine(100, 0, 500, 2), VLine(100, 0, 500, 3)};
  d.MergeDuplicateLines(h, v);
  ASSERT_EQ(v.size(), 1u);
  // The line that is left carries both references, so each drawn rule can still be traced.
  EXPECT_EQ(v[0].indices, (std::vector<std::int32_t>{2, 3}));
}

}  // namespace
