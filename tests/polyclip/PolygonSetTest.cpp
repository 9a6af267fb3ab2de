// The polygon clipper: areas of intersections, unions, differences and
// exclusive-ors, the two fill rules, and input it must survive.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/polyclip/PolygonSet.h"

using polyclip::ClipOperation;
using polyclip::Contour;
using polyclip::FillRule;
using polyclip::PolygonSet;
using polyclip::Vertex;

namespace {

Contour Rect(double l, double b, double r, double t) { return Contour{{{l, b}, {r, b}, {r, t}, {l, t}}, false}; }

PolygonSet Set(std::vector<Contour> contours, FillRule rule = FillRule::kNonZero) {
  PolygonSet s;
  s.contours = std::move(contours);
  s.fillRule = rule;
  return s;
}

Contour Reversed(Contour c) {
  std::reverse(c.vertices.begin(), c.vertices.end());
  return c;
}

TEST(PolygonSetTest, OperationAreasMatchHandComputedValues) {
  struct Case {
    const char* name;
    ClipOperation op;
    PolygonSet a, b;
    double area;
  };
  const Case cases[] = {
      // Two 100 x 100 squares overlapping in a 50 x 50 corner.
      {"overlap-int", ClipOperation::kIntersection, Set({Rect(0, 0, 100, 100)}), Set({Rect(50, 50, 150, 150)}), 2500},
      {"overlap-union", ClipOperation::kUnion, Set({Rect(0, 0, 100, 100)}), Set({Rect(50, 50, 150, 150)}), 17500},
      {"overlap-diff", ClipOperation::kDifference, Set({Rect(0, 0, 100, 100)}), Set({Rect(50, 50, 150, 150)}), 7500},
      {"overlap-xor", ClipOperation::kXor, Set({Rect(0, 0, 100, 100)}), Set({Rect(50, 50, 150, 150)}), 15000},
      {"disjoint-int", ClipOperation::kIntersection, Set({Rect(0, 0, 10, 10)}), Set({Rect(20, 20, 30, 30)}), 0},
      {"disjoint-union", ClipOperation::kUnion, Set({Rect(0, 0, 10, 10)}), Set({Rect(20, 20, 30, 30)}), 200},
      {"contained-int", ClipOperation::kIntersection, Set({Rect(0, 0, 100, 100)}), Set({Rect(10, 10, 20, 30)}), 200},
      // Edges that only touch share no area.
      {"touching-int", ClipOperation::kIntersection, Set({Rect(0, 0, 10, 10)}), Set({Rect(10, 0, 20, 10)}), 0},
      {"touching-union", ClipOperation::kUnion, Set({Rect(0, 0, 10, 10)}), Set({Rect(10, 0, 20, 10)}), 200},
      // A right triangle (legs 100) cut by a square over its right angle.
      {"triangle", ClipOperation::kIntersection, Set({Contour{{{0, 0}, {100, 0}, {0, 100}}, false}}),
       Set({Rect(0, 0, 50, 50)}), 2500},
      {"triangle-half", ClipOperation::kIntersection, Set({Contour{{{0, 0}, {100, 0}, {0, 100}}, false}}),
       Set({Rect(0, 0, 100, 100)}), 5000},
      // Empty operands.
      {"empty-clip", ClipOperation::kIntersection, Set({Rect(0, 0, 10, 10)}), Set({}), 0},
      {"empty-union", ClipOperation::kUnion, Set({Rect(0, 0, 10, 10)}), Set({}), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = polyclip::Clip(c.op, c.a, c.b);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(polyclip::FilledArea(*r), c.area, 1e-6);
  }
}

TEST(PolygonSetTest, FillRulesDecideWhatNestedAndOverlappingContoursCover) {
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    double nonZero, evenOdd;
  };
  const Case cases[] = {
      // A square inside a square, both drawn the same way round: non-zero
      // fills the inner one too, even-odd leaves a hole.
      {"nested-same", {Rect(0, 0, 100, 100), Rect(25, 25, 75, 75)}, 10000, 7500},
      // The inner one drawn the other way round is a hole under both rules.
      {"nested-reversed", {Rect(0, 0, 100, 100), Reversed(Rect(25, 25, 75, 75))}, 7500, 7500},
      // Two overlapping squares: the overlap is covered twice.
      {"overlap", {Rect(0, 0, 100, 100), Rect(50, 0, 150, 100)}, 15000, 10000},
      // The same square twice: covered twice, so even-odd leaves nothing.
      {"same-twice", {Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(polyclip::FilledArea(Set(c.contours, FillRule::kNonZero)), c.nonZero, 1e-6);
    EXPECT_NEAR(polyclip::FilledArea(Set(c.contours, FillRule::kEvenOdd)), c.evenOdd, 1e-6);
  }
  // Each operand is read with its own rule.
  const PolygonSet ring = Set({Rect(0, 0, 100, 100), Rect(25, 25, 75, 75)}, FillRule::kEvenOdd);
  const PolygonSet centre = Set({Rect(40, 40, 60, 60)});
  auto r = polyclip::Intersect(centre, ring);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Empty());
}

TEST(PolygonSetTest, ResultsFlagHolesAndKeepCollinearVertices) {
  auto r = polyclip::Clip(ClipOperation::kDifference, Set({Rect(0, 0, 100, 100)}), Set({Rect(25, 25, 75, 75)}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->ContourCount(), 2);
  EXPECT_NE(r->contours[0].hole, r->contours[1].hole);
  // A subject wholly inside the clip comes back with its own vertices,
  // including a collinear one.
  const Contour c{{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, false};
  r = polyclip::Intersect(Set({c}), Set({Rect(-10, -10, 200, 200)}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->ContourCount(), 1);
  EXPECT_EQ(r->contours[0].vertices.size(), 5u);
}

TEST(PolygonSetTest, DegenerateAndExtremeInputNeitherCrashesNorHangs) {
  // Fewer than three vertices: no area.
  auto r = polyclip::Intersect(Set({Contour{{{0, 0}, {10, 10}}, false}}), Set({Rect(0, 0, 10, 10)}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Empty());
  // Zero-area contour.
  r = polyclip::Intersect(Set({Contour{{{0, 0}, {10, 0}, {20, 0}}, false}}), Set({Rect(0, -5, 10, 5)}));
  ASSERT_TRUE(r);
  EXPECT_NEAR(polyclip::FilledArea(*r), 0, 1e-9);
  // Coordinates far beyond any page, and beyond what the clipper takes.
  const double huge = 1e300;
  r = polyclip::Intersect(Set({Rect(-huge, -huge, huge, huge)}), Set({Rect(0, 0, 10, 10)}));
  ASSERT_TRUE(r);
  EXPECT_NEAR(polyclip::FilledArea(*r), 100, 1e-6);
  r = polyclip::Intersect(Set({Rect(-2147483648.0, -2147483648.0, 2147483647.0, 2147483647.0)}),
                          Set({Rect(-2147483648.0, 0, 2147483647.0, 1)}));
  ASSERT_TRUE(r);
  EXPECT_NEAR(polyclip::FilledArea(*r), 4294967295.0, 1.0);
  // A NaN vertex is taken as 0 rather than poisoning the result.
  r = polyclip::Intersect(Set({Contour{{{NAN, 0}, {10, 0}, {10, 10}, {0, 10}}, false}}), Set({Rect(0, 0, 10, 10)}));
  ASSERT_TRUE(r);
  EXPECT_NEAR(polyclip::FilledArea(*r), 100, 1e-6);
  // Thousands of vertices: a zig-zag comb against a band.
  Contour comb;
  for (int i = 0; i < 5000; ++i) {
    comb.vertices.push_back({i * 10.0, 0});
    comb.vertices.push_back({i * 10.0 + 5, 100});
  }
  comb.vertices.push_back({50000, -10});
  comb.vertices.push_back({0, -10});
  r = polyclip::Intersect(Set({comb}, FillRule::kEvenOdd), Set({Rect(0, 40, 50000, 60)}));
  ASSERT_TRUE(r);
  EXPECT_GT(r->VertexCount(), 1000u);
}

}  // namespace
