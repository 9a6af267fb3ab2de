// Shapes as polygon sets and back: contours per subpath, simplification,
// comparison, and the path rebuilt from a set.
#include <gtest/gtest.h>

#include "pagemodel/PDFShape.h"
#include "pagemodel/ShapePolygons.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

using polyclip::Contour;
using polyclip::PolygonSet;
using polyclip::Vertex;

// Turns shapes into polygon sets with ToPolygons, works on the sets, and writes them back with
// FromPolygons. The boolean after the set chooses the coordinates in both directions: true for
// twips, false for fixed-point page space, and a round trip has to use the same one twice.
// SimplifyPolygon and PolygonsEqual need no shape, so their tests fill sets directly, with C
// making one contour from a vertex list.
Contour C(std::vector<Vertex> v, bool hole = false) { return Contour{std::move(v), hole}; }

// Each subpath gives one contour, with its vertices in path order. The fill rule comes from
// paintOp, and nonzero wins when both fill bits are set, as in the two-subpaths row.
TEST(PolygonShapeTest, ContoursFollowTheSubpaths) {
  struct Case {
    const char* name;
    std::unique_ptr<PDFShape> shape;
    std::vector<std::vector<Vertex>> contours;
    polyclip::FillRule rule;
  };
  Case cases[] = {
      {"rectangle", pathtest::TwipsRect(0, 0, 100, 50),
       {{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, polyclip::FillRule::kNonZero},
      // A closepath returns to the start, which then goes as a repeat.
      {"triangle-closed",
       pathtest::TwipsShape({{kSegMoveTo, {{0, 0}}}, {kSegLineTo, {{100, 0}}}, {kSegLineTo, {{0, 100}}},
                             {kSegClosePath, {}}}, kPaintFillEvenOdd, true),
       {{{0, 0}, {100, 0}, {0, 100}}}, polyclip::FillRule::kEvenOdd},
      {"two-subpaths",
       pathtest::TwipsShape({{kSegMoveTo, {{0, 0}}}, {kSegLineTo, {{10, 0}}}, {kSegLineTo, {{10, 10}}},
                             {kSegMoveTo, {{20, 20}}}, {kSegLineTo, {{30, 20}}}, {kSegLineTo, {{30, 30}}}},
                            kPaintFillNonZero | kPaintFillEvenOdd, true),
       {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}, {30, 30}}}, polyclip::FillRule::kNonZero},
      // A lone moveto: one empty contour.
      {"lone-moveto", pathtest::TwipsShape({{kSegMoveTo, {{5, 5}}}}), {{}}, polyclip::FillRule::kNonZero},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonSet set;
    ASSERT_TRUE(ToPolygons(*c.shape, set, true, false));
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // same counter.
    ASSERT_EQ(set.contours.size(), c.contours.size());
    for (size_t i = 0; i < c.contours.size(); ++i) {
      EXPECT_EQ(set.contours[i].vertices, c.contours[i]);
      // Subpaths are not sorted into outlines and holes here; the fill rule carries that meaning.
      EXPECT_FALSE(set.contours[i].hole);
    }
    EXPECT_EQ(set.fillRule, c.rule);
  }
  PolygonSet set;
  auto empty = std::make_unique<PDFShape>();
  // A shape without segments is reported by the return value, unlike a lone moveto, which succeeds
  // with an empty contour.
  EXPECT_FALSE(ToPolygons(*empty, set, true, false));
}

// A vertex goes when it repeats its neighbour or lies between two others on a horizontal or
// vertical line. In vertical-run, (0, 5) is on the way from (0, 0) to (0, 10) and goes, as does
// the last (0, 0), which repeats the start.
TEST(PolygonShapeTest, SimplifyDropsRepeatsAndStraightAxisRunsOnly) {
  struct Case {
    const char* name;
    std::vector<Vertex> in, out;
  };
  const Case cases[] = {
      {"vertical-run", {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {0, 0}}, {{0, 0}, {0, 10}, {10, 10}}},
      {"horizontal-run", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
      {"repeats", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
      // Slanted collinear vertices stay.
      {"slanted", {{0, 0}, {5, 5}, {10, 10}, {0, 10}}, {{0, 0}, {5, 5}, {10, 10}, {0, 10}}},
      // Going back along the run is no straight run: the vertex stays.
      {"spike", {{0, 0}, {0, 10}, {0, 5}, {10, 5}}, {{0, 0}, {0, 10}, {0, 5}, {10, 5}}},
      {"single", {{3, 3}, {3, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonSet set;
    set.contours = {C(c.in)};
    SimplifyPolygon(set);
    // The contour stays in the set even when it loses its vertices, as in the single row, so
    // contour indices do not shift.
    EXPECT_EQ(set.contours[0].vertices, c.out);
  }
}

// Start vertex and direction are free, but the neighbours have to match. The reversed row is the
// square read backwards from (10, 0), while shuffled has the same four points joined in another
// order and differs.
TEST(PolygonShapeTest, EqualityReadsContoursCyclicallyInEitherDirection) {
  const std::vector<Vertex> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    const char* name;
    std::vector<Contour> a, b;
    bool equal;
  };
  const Case cases[] = {
      {"same", {C(sq)}, {C(sq)}, true},
      {"rotated", {C(sq)}, {C({{10, 10}, {0, 10}, {0, 0}, {10, 0}})}, true},
      {"reversed", {C(sq)}, {C({{10, 0}, {0, 0}, {0, 10}, {10, 10}})}, true},
      {"other-vertex", {C(sq)}, {C({{0, 0}, {10, 0}, {10, 11}, {0, 10}})}, false},
      {"shuffled", {C(sq)}, {C({{0, 0}, {10, 10}, {10, 0}, {0, 10}})}, false},
      {"second-differs", {C(sq), C(sq)}, {C(sq), C({{0, 0}, {1, 0}, {1, 1}})}, false},
      {"hole-flag", {C(sq)}, {C(sq, true)}, false},
      {"count", {C(sq)}, {C(sq), C(sq)}, false},
      {"both-empty", {C({})}, {C({})}, true},
      {"no-contours", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonSet a, b;
    a.contours = c.a;
    b.contours = c.b;
    EXPECT_EQ(PolygonsEqual(a, b), c.equal);
    // Asked both ways round, since a comparison led by one side's contours could miss extra ones
    // on the other.
    EXPECT_EQ(PolygonsEqual(b, a), c.equal);
  }
}

TEST(PolygonShapeTest, FromPolygonsRebuildsThePathOrRemovesTheShape) {
  PolygonSet set;
  // The fractions tell truncation from rounding: 200.7 has to become 200 and 90.9 has to become
  // 90.
  set.contours = {C({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), C({{200.7, 0}, {300, 0}, {250, 90.9}})};
  auto shape = pathtest::TwipsRect(-5, -5, 5, 5);
  // A scale of 2 that must be gone afterwards. The set's coordinates are final, and keeping the
  // old matrix would leave it out of step with the new path.
  shape->matrix = pdfl::ASFixedMatrix{2 * pdfl::kFixedOne, 0, 0, 2 * pdfl::kFixedOne, 0, 0};
  FromPolygons(*shape, set, true);
  EXPECT_FALSE(shape->removed);
  EXPECT_EQ(shape->matrix, pdfl::ASFixedMatrix::Identity());
  // The closed axis-parallel square folds into one rectangle element; the
  // triangle keeps its truncated vertices.
  ASSERT_EQ(shape->SegmentCount(), 5);
  // One rectangle, then moveto, two linetos and closepath for the triangle make the five segments,
  // so the triangle starts at index 1.
  EXPECT_EQ(shape->GetSegment(0).type, kSegRectangle);
  EXPECT_EQ(shape->GetSegment(1).twipsPoints[0], (IntPoint{200, 0}));
  EXPECT_EQ(shape->GetSegment(3).twipsPoints[0], (IntPoint{250, 90}));
  EXPECT_EQ(shape->GetSegment(4).type, kSegClosePath);
  // Round trip: the polygons of the rebuilt shape are the set's (truncated).
  PolygonSet back;
  ASSERT_TRUE(ToPolygons(*shape, back, true, false));
  ASSERT_EQ(back.ContourCount(), 2);
  EXPECT_TRUE(PolygonsEqual(back, [] {
    PolygonSet e;
    e.contours = {C({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), C({{200, 0}, {300, 0}, {250, 90}})};
    return e;
  }()));

  // The shape still holds the path from above, so this shows that an empty set clears the segments
  // as well as marking the shape removed.
  FromPolygons(*shape, PolygonSet{}, true);
  EXPECT_TRUE(shape->removed);
  EXPECT_EQ(shape->SegmentCount(), 0);
}

TEST(PolygonShapeTest, PageSpaceSetsHoldFixedCoordinates) {
  auto shape = std::make_unique<PDFShape>();
  shape->paintOp = kPaintFillNonZero;
  // Corners in 16.16 fixed point: 65536 is 1 and 131072 is 2. No Transform is needed, as the
  // polygons are taken from the fixed points.
  shape->AddSegment(tPathSegment::Rectangle({0, 0}, {65536, 0}, {65536, 131072}, {0, 131072}), true);
  PolygonSet set;
  ASSERT_TRUE(ToPolygons(*shape, set, false, false));
  ASSERT_EQ(set.ContourCount(), 1);
  // The vertices are the raw fixed-point integers, not scaled down to page units.
  EXPECT_EQ(set.contours[0].vertices, (std::vector<Vertex>{{0, 0}, {65536, 0}, {65536, 131072}, {0, 131072}}));
  FromPolygons(*shape, set, false);
  // The four vertices fold back into a single rectangle element, as in twips, and hasFixed marks
  // its points as page space.
  ASSERT_EQ(shape->SegmentCount(), 1);
  EXPECT_EQ(shape->GetSegment(0).hasFixed, 1);
  EXPECT_EQ(shape->GetSegment(0).fixedPoints[2], (pdfl::ASFixedPoint{65536, 131072}));
}

}  // namespace
