// Stroke outlines: widths split between the sides, caps, joins, the miter
// limit, and the paths that have no outline.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pagemodel/PDFShape.h"
#include "pagemodel/ShapePolygons.h"
#include "pagemodel/StrokeOutline.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

using pathtest::StrokedTwips;

TEST(StrokeOutlineTest, ButtEndsMoveTheEndPointsHalfTheWidthToEitherSide) {
  struct Case {
    int32_t width;
    std::vector<IntPoint> expected;
  };
  const Case cases[] = {
      {20, {{0, 10}, {0, -10}, {100, -10}, {100, 10}}},
      // An odd width puts the extra twip on one side, at both ends.
      {21, {{0, 11}, {0, -10}, {100, -10}, {100, 11}}},
      {1, {{0, 1}, {0, 0}, {100, 0}, {100, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto line = StrokedTwips({{0, 0}, {100, 0}}, false, c.width);
    std::unique_ptr<PDFShape> out = StrokeOutline(*line, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->synthetic);
    EXPECT_EQ(pathtest::TwipsPoints(*out), c.expected);
    ASSERT_EQ(out->SegmentCount(), 5);
    EXPECT_EQ(out->GetSegment(0).type, kSegMoveTo);
    EXPECT_EQ(out->GetSegment(4).type, kSegClosePath);
  }
}

TEST(StrokeOutlineTest, CapsAndJoinsCoverTheExpectedArea) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    std::vector<IntPoint> points;
    bool closed;
    int32_t width, cap, join;
    double miterLimit;
    double area, tolerance;
    int contours;
  };
  const Case cases[] = {
      {"butt", {{0, 0}, {1000, 0}}, false, 100, 0, 0, 10, 100000, 0, 1},
      {"square", {{0, 0}, {1000, 0}}, false, 100, 2, 0, 10, 110000, 200, 1},
      {"round", {{0, 0}, {1000, 0}}, false, 100, 1, 0, 10, 100000 + pi * 2500, 150, 1},
      // A closed square: outer edge 1100 wide, inner 900, mitred corners.
      {"square-miter", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 100, 0, 0, 10, 400000, 0, 2},
      // A miter limit below 1/sin(45°) bevels the outer corners.
      {"square-bevel-limit", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 100, 0, 0, 1.2, 395000, 8, 2},
      {"square-bevel", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 100, 0, 2, 10, 395000, 8, 2},
      // Round corners lie between the two.
      {"square-round", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 100, 0, 1, 10,
       400000 - 4 * (2500 - pi * 2500 / 4), 350, 2},
      // Turning back on itself the stroke ends square at the turn, for every
      // join kind, and the return leg stays inside it.
      {"turn-back", {{0, 0}, {1000, 0}, {500, 0}}, false, 100, 0, 0, 10, 100000, 0, 1},
      {"turn-back-round", {{0, 0}, {1000, 0}, {500, 0}}, false, 100, 0, 1, 10, 100000, 0, 1},
      {"turn-back-vertical", {{0, 0}, {0, 1000}, {0, 0}}, false, 100, 0, 0, 10, 100000, 0, 1},
      // A repeated point has no direction of its own and changes nothing.
      {"repeated-point", {{0, 0}, {0, 500}, {0, 500}, {0, 1000}}, false, 100, 0, 0, 10, 100000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = StrokedTwips(c.points, c.closed, c.width, c.cap, c.join, c.miterLimit);
    polyclip::PolygonSet set;
    ASSERT_TRUE(ToPolygons(*shape, set, true, true));
    EXPECT_EQ(set.ContourCount(), c.contours);
    EXPECT_NEAR(polyclip::FilledArea(set), c.area, c.tolerance + 1e-6);
  }
}

TEST(StrokeOutlineTest, MiterPointLiesAtRadiusTimesRootTwoFromTheCorner) {
  auto square = StrokedTwips({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 100, 0, 0, 10);
  std::unique_ptr<PDFShape> out = StrokeOutline(*square, true);
  ASSERT_TRUE(out);
  const std::vector<IntPoint> pts = pathtest::TwipsPoints(*out);
  for (IntPoint corner : {IntPoint{-50, -50}, IntPoint{1050, -50}, IntPoint{1050, 1050}, IntPoint{-50, 1050}})
    EXPECT_NE(std::find(pts.begin(), pts.end(), corner), pts.end()) << corner.x << "," << corner.y;
}

TEST(StrokeOutlineTest, PageSpaceOutlineMatchesTheTwipsOne) {
  // The same line, 100 points long and 2 points wide, in 16.16 points.
  auto shape = std::make_unique<PDFShape>();
  shape->paintOp = kPaintStroke;
  shape->synthetic = 1;
  shape->AddSegment(tPathSegment::MoveTo(0, 0), true);
  shape->AddSegment(tPathSegment::LineTo(100 * pdfl::kFixedOne, 0), true);
  shape->strokeWidth = 2 * 12700;
  std::unique_ptr<PDFShape> out = StrokeOutline(*shape, false);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->SegmentCount(), 5);
  EXPECT_EQ(out->GetSegment(0).fixedPoints[0], (pdfl::ASFixedPoint{0, pdfl::kFixedOne}));
  EXPECT_EQ(out->GetSegment(2).fixedPoints[0], (pdfl::ASFixedPoint{100 * pdfl::kFixedOne, -pdfl::kFixedOne}));
}

TEST(StrokeOutlineTest, PathsWithoutAnOutline) {
  auto filled = pathtest::TwipsRect(0, 0, 100, 100);
  filled->strokeWidth = 635;
  EXPECT_EQ(StrokeOutline(*filled, true), nullptr);  // not stroked
  auto thin = StrokedTwips({{0, 0}, {100, 0}}, false, 0);
  EXPECT_EQ(StrokeOutline(*thin, true), nullptr);  // no width
  auto lone = StrokedTwips({{5, 5}}, false, 20);
  polyclip::PolygonSet set;
  EXPECT_FALSE(ToPolygons(*lone, set, true, true));  // nothing outlined
  EXPECT_TRUE(set.Empty());
}

TEST(StrokeOutlineTest, RoundCoordRoundsHalvesUpFromTheIntegerPart) {
  const std::pair<double, int64_t> cases[] = {{2.4, 2}, {2.5, 3}, {-2.5, -2}, {-2.7, -2}, {0.0, 0}, {1e30, INT64_MAX}};
  for (auto [v, expected] : cases) EXPECT_EQ(RoundCoord(v), expected) << v;
}

TEST(StrokeOutlineTest, ManySegmentsAndHugeWidthsStayBounded) {
  std::vector<IntPoint> zigzag;
  for (int i = 0; i < 5000; ++i) zigzag.push_back({i * 10, (i % 2) * 50});
  auto shape = StrokedTwips(zigzag, false, 7, 1, 1);
  std::unique_ptr<PDFShape> out = StrokeOutline(*shape, true);
  ASSERT_TRUE(out);
  EXPECT_LT(out->SegmentCount(), 5000 * 40);
  // The widest stroke an int32 EMU width gives, with round joins.
  auto wide = StrokedTwips({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true, 1, 1, 1);
  wide->strokeWidth = INT32_MAX;
  out = StrokeOutline(*wide, true);
  ASSERT_TRUE(out);
  EXPECT_LT(out->SegmentCount(), 20000);
}

}  // namespace
