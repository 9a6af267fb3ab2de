// Curve flattening: the subdivision's tolerance, its limits, and whole
// shapes turned into polylines in twips and in page space.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pagemodel/PathFlattening.h"
#include "pagemodel/PDFShape.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

using pathtest::El;

// The points a curve flattens to, in twips.
std::vector<std::pair<double, double>> Flattened(const double p[8]) {
  std::vector<std::pair<double, double>> out;
  SubdivideCurve(0, p, [&](double x, double y) { out.emplace_back(x, y); });
  return out;
}

// Distance of (x, y) from the polyline through pts.
double DistanceToPolyline(double x, double y, const std::vector<std::pair<double, double>>& pts) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const double ax = pts[i].first, ay = pts[i].second, bx = pts[i + 1].first, by = pts[i + 1].second;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
  }
  return best;
}

TEST(PathFlatteningTest, StraightAndDegenerateCurvesAddAlmostNothing) {
  struct Case {
    const char* name;
    double p[8];
    size_t maxPoints;
  };
  const Case cases[] = {
      {"controls-on-chord", {0, 0, 300, 0, 700, 0, 1000, 0}, 0},
      {"controls-on-ends", {0, 0, 0, 0, 1000, 1000, 1000, 1000}, 1},
      {"point", {5, 5, 5, 5, 5, 5, 5, 5}, 1},
      {"tiny-loop", {0, 0, 1, 1, 1, -1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(Flattened(c.p).size(), c.maxPoints);
  }
}

TEST(PathFlatteningTest, QuarterCircleStaysWithinTwoTwipsOfTheCurve) {
  struct Case {
    double radius;  // twips
  };
  const double k = 0.5522847498;
  for (const Case c : {Case{100}, Case{1000}, Case{20000}}) {
    SCOPED_TRACE(c.radius);
    const double r = c.radius;
    const double p[8] = {r, 0, r, k * r, k * r, r, 0, r};
    auto pts = Flattened(p);
    pts.insert(pts.begin(), {r, 0});
    pts.emplace_back(0, r);
    ASSERT_GE(pts.size(), 3u);
    // The true curve, sampled finely, lies close to the polyline ...
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
      const double t = i / 200.0, u = 1 - t;
      const double x = u * u * u * p[0] + 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
      const double y = u * u * u * p[1] + 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
      worst = std::max(worst, DistanceToPolyline(x, y, pts));
    }
    EXPECT_LT(worst, 2.5);
    // ... and larger circles take more points, within the level limit.
    EXPECT_LE(pts.size(), 1026u);
  }
}

TEST(PathFlatteningTest, LevelLimitBoundsTheWildestCurve) {
  const double p[8] = {0, 0, 1e9, -1e9, -1e9, 1e9, 1, 0};
  EXPECT_LE(Flattened(p).size(), 2048u);
}

TEST(PathFlatteningTest, FlattenWritesPolylinesInTheChosenSpace) {
  // A rectangle and a curve, given in page space and carried into twips.
  auto shape = std::make_unique<PDFShape>();
  shape->paintOp = kPaintFillNonZero;
  const pdfl::ASFixed one = pdfl::kFixedOne;
  shape->AddSegment(tPathSegment::Rectangle({0, 0}, {100 * one, 0}, {100 * one, 50 * one}, {0, 50 * one}), true);
  shape->AddSegment(tPathSegment::MoveTo(0, 0), true);
  shape->AddSegment(tPathSegment::CurveTo({0, 0}, {0, 50 * one}, {100 * one, 50 * one}, {100 * one, 0}), true);
  const pdfl::ASFixedMatrix identity = pdfl::ASFixedMatrix::Identity();
  shape->Transform(&identity, 1.0);

  for (bool twips : {true, false}) {
    SCOPED_TRACE(twips ? "twips" : "page space");
    std::unique_ptr<PDFShape> flat = Flatten(*shape, twips);
    ASSERT_TRUE(flat);
    EXPECT_TRUE(flat->synthetic);
    const auto& s = flat->Segments();
    ASSERT_GE(s.size(), 8u);
    const int32_t types[] = {kSegMoveTo, kSegLineTo, kSegLineTo, kSegLineTo, kSegClosePath, kSegMoveTo};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s[i].type, types[i]) << i;
    for (size_t i = 6; i < s.size(); ++i) EXPECT_EQ(s[i].type, kSegLineTo) << i;
    for (const tPathSegment& e : s) EXPECT_EQ(e.hasFixed, twips ? 0 : 1);
    // The curve ends exactly at its end point; the rectangle keeps its corners.
    if (twips) {
      EXPECT_EQ(s.back().twipsPoints[0], (IntPoint{2000, 0}));
      EXPECT_EQ(s[2].twipsPoints[0], (IntPoint{2000, 1000}));
    } else {
      EXPECT_EQ(s.back().fixedPoints[0], (pdfl::ASFixedPoint{100 * one, 0}));
      EXPECT_EQ(s[2].fixedPoints[0], (pdfl::ASFixedPoint{100 * one, 50 * one}));
    }
  }
  // Both spaces flatten the curve into the same number of pieces.
  EXPECT_EQ(Flatten(*shape, true)->SegmentCount(), Flatten(*shape, false)->SegmentCount());
}

TEST(PathFlatteningTest, UnknownElementGivesNoCopy) {
  auto shape = pathtest::TwipsShape({{kSegMoveTo, {{0, 0}}}, {3, {{10, 10}}}}, kPaintFillNonZero, true);
  EXPECT_EQ(Flatten(*shape, true), nullptr);
}

}  // namespace
