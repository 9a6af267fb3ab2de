// Vector shapes: path normalisation, rectangles, paint tests, transform,
// equality, holes and curve bounds.
#include "pagemodel/PDFShape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdfl::IntToFixed;

// A path in whole points: "m x y", "l x y", "h".
struct Op {
  // The coordinates default to 0, so a closepath can be written as {'h'}.
  char kind;
  int x = 0;
  int y = 0;
};

void Build(PDFShape& s, std::initializer_list<Op> ops) {
  for (const Op& o : ops) {
    switch (o.kind) {
      // The second argument true stores the points as given, without the shape's matrix.
      case 'm': s.AddSegment(tPathSegment::MoveTo(IntToFixed(o.x), IntToFixed(o.y)), true); break;
      case 'l': s.AddSegment(tPathSegment::LineTo(IntToFixed(o.x), IntToFixed(o.y)), true); break;
      case 'h': s.AddSegment(tPathSegment::ClosePath(), true); break;
    }
  }
}

// The path as text: kind and points in whole points, e.g. "m0,0 l20,0".
std::string Describe(const PDFShape& s) {
  std::string out;
  for (const tPathSegment& e : s.Segments()) {
    if (!out.empty()) out += ' ';
    // A segment type not named here prints as "h", like a closepath.
    out += e.type == kSegMoveTo ? "m" : e.type == kSegLineTo ? "l" : e.type == kSegRectangle ? "re" : e.type == kSegCurveTo ? "c" : "h";
    // A closepath has no points and prints as a bare letter; a folded rectangle lists its four
    // corners, as in "re0,0;10,0;10,5;0,5".
    for (int i = 0; i < e.pointCount; ++i) {
      if (i > 0) out += ';';
      out += std::to_string(pdfl::FixedToInt(e.fixedPoints[i].h)) + "," + std::to_string(pdfl::FixedToInt(e.fixedPoints[i].v));
    }
  }
  return out;
}

int32_t SumOf(const PDFShape& s) {
  // The checksum recomputed from the elements held.
  uint32_t sum = 0;
  for (const tPathSegment& e : s.Segments()) {
    // The leading 1 makes each element change the sum, even one whose other terms are all zero.
    // Only the fixed-point coordinates are added, not the twips.
    sum += 1u + e.type + e.pointCount + e.hasFixed;
    for (int i = 0; i < e.pointCount; ++i) sum += e.fixedPoints[i].h + e.fixedPoints[i].v;
  }
  return static_cast<int32_t>(sum);
}

TEST(AddSegment, NormalisesThePath) {
  // Segments are normalised as they arrive. A lineto that goes on in the same direction replaces
  // the last one, so l10,0 l20,0 becomes l20,0, but a reversal stays. A closed single line
  // encloses nothing, so its closepath turns into a moveto back to the start. Four right-angled
  // sides fold into one rectangle element when the first side is horizontal; with a vertical first
  // side they stay separate.
  struct Case {
    const char* name;
    std::initializer_list<Op> ops;
    std::string want;
  } cases[] = {
      {"moveto after moveto", {{'m', 0, 0}, {'m', 5, 5}}, "m5,5"},
      {"collinear lineto folded", {{'m', 0, 0}, {'l', 10, 0}, {'l', 20, 0}}, "m0,0 l20,0"},
      {"turning back is kept", {{'m', 0, 0}, {'l', 20, 0}, {'l', 10, 0}}, "m0,0 l20,0 l10,0"},
      {"vertical collinear", {{'m', 0, 0}, {'l', 0, 10}, {'l', 0, 30}}, "m0,0 l0,30"},
      {"repeated point", {{'m', 0, 0}, {'l', 10, 10}, {'l', 10, 10}}, "m0,0 l10,10"},
      {"rectangle horizontal first",
       {{'m', 0, 0}, {'l', 10, 0}, {'l', 10, 5}, {'l', 0, 5}, {'h'}},
       "re0,0;10,0;10,5;0,5"},
      {"rectangle vertical first kept",
       {{'m', 0, 0}, {'l', 0, 5}, {'l', 10, 5}, {'l', 10, 0}, {'h'}},
       "m0,0 l0,5 l10,5 l10,0 h"},
      {"closed line becomes a moveto", {{'m', 0, 0}, {'l', 10, 10}, {'h'}}, "m0,0 l10,10 m0,0"},
      {"closepath after closepath", {{'m', 0, 0}, {'l', 10, 10}, {'l', 0, 10}, {'h'}, {'h'}}, "m0,0 l10,10 l0,10 h"},
      {"closepath after moveto", {{'m', 0, 0}, {'h'}}, "m0,0"},
      {"closepath first is kept", {{'h'}}, "h"},
      {"closepath after rectangle",
       {{'m', 0, 0}, {'l', 10, 0}, {'l', 10, 5}, {'l', 0, 5}, {'h'}, {'h'}},
       "re0,0;10,0;10,5;0,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFShape s;
    Build(s, c.ops);
    EXPECT_EQ(Describe(s), c.want);
    // Folding drops or replaces elements already counted, so pathSum has to follow: after two
    // movetos it must equal the sum for the surviving m5,5 alone.
    EXPECT_EQ(s.pathSum, SumOf(s));
    // Segment storage grows in steps of four.
    EXPECT_EQ(s.SegmentCapacity() % 4, 0);
    // Elements point back to the shape that holds them, and must still do so after the storage has
    // grown or elements were folded.
    for (const tPathSegment& e : s.Segments()) EXPECT_EQ(e.shape, &s);
  }
}

TEST(AddSegment, SyntheticShapesKeepEveryElement) {
  PDFShape s;
  // Set before the path is built, since normalising happens inside AddSegment and not afterwards.
  s.synthetic = 1;
  Build(s, {{'m', 0, 0}, {'m', 0, 0}, {'l', 5, 0}, {'l', 5, 0}, {'h'}});
  EXPECT_EQ(Describe(s), "m0,0 m0,0 l5,0 l5,0 h");
}

TEST(AddSegment, MapsThroughTheMatrixUnlessRaw) {
  PDFShape s;
  s.matrix = {2 * pdfl::kFixedOne, 0, 0, 2 * pdfl::kFixedOne, IntToFixed(1), 0};
  // With false the point goes through the matrix: 2 * 3 + 1 = 7 and 2 * 4 + 0 = 8. The next
  // segment has the same coordinates but is raw and stays at 3,4.
  s.AddSegment(tPathSegment::MoveTo(IntToFixed(3), IntToFixed(4)), false);
  s.AddSegment(tPathSegment::LineTo(IntToFixed(3), IntToFixed(4)), true);
  EXPECT_EQ(Describe(s), "m7,8 l3,4");
}

TEST(GetRectangle, RecognisesBothDrawingOrders) {
  struct Case {
    const char* name;
    std::initializer_list<Op> ops;
    // Whether a quad is passed changes the answer: a rectangle drawn with its vertical side first
    // was not folded and is recognised only when the caller asks for the corners. The closepath
    // may be missing, but a fifth element that is something else rules the rectangle out, as does
    // a side that slants by even one point.
    bool withOut;
    bool want;
  } cases[] = {
      {"folded rectangle, no out", {{'m', 0, 0}, {'l', 10, 0}, {'l', 10, 5}, {'l', 0, 5}, {'h'}}, false, true},
      {"vertical first with out", {{'m', 0, 0}, {'l', 0, 5}, {'l', 10, 5}, {'l', 10, 0}, {'h'}}, true, true},
      {"vertical first without out", {{'m', 0, 0}, {'l', 0, 5}, {'l', 10, 5}, {'l', 10, 0}, {'h'}}, false, false},
      {"open four points", {{'m', 0, 0}, {'l', 0, 5}, {'l', 10, 5}, {'l', 10, 0}}, true, true},
      {"fifth is not closepath", {{'m', 0, 0}, {'l', 0, 5}, {'l', 10, 5}, {'l', 10, 0}, {'l', 3, 3}}, true, false},
      {"slanted", {{'m', 0, 0}, {'l', 1, 5}, {'l', 10, 5}, {'l', 10, 0}}, true, false},
      {"a line", {{'m', 0, 0}, {'l', 10, 0}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFShape s;
    Build(s, c.ops);
    // Zeroed, so that the corner compared below can match only if GetRectangle wrote it.
    IntQuad out{};
    EXPECT_EQ(s.GetRectangle(false, c.withOut ? &out : nullptr), c.want);
    if (c.want && c.withOut) {
      // Index 2 is the corner opposite the starting point, here in fixed point rather than twips.
      EXPECT_EQ(out[2], (IntPoint{IntToFixed(10), IntToFixed(5)}));
    }
  }
}

TEST(PaintTests, FollowThePaintOperation) {
  struct Case {
    const char* name;
    // Operations 1 and 2 are a plain stroke and fill, 4 is an even-odd fill, and 3 and 5 add a
    // stroke to a fill. 0x102 behaves like 2. When both are painted, the stroke counts only if it
    // differs from the fill in colour or opacity or has a width; a stroke on its own counts
    // without that comparison.
    int32_t paintOp;
    int32_t fill, stroke, width;
    pdfl::ASFixed strokeOpacity;
    bool filled, stroked;
  } cases[] = {
      {"nothing", 0, 0, 0, 0, pdfl::kFixedOne, false, false},
      {"stroke", 1, 0, 0, 0, pdfl::kFixedOne, false, true},
      {"fill", 2, 0, 0, 0, pdfl::kFixedOne, true, false},
      {"fill and stroke, stroke adds nothing", 3, 5, 5, 0, pdfl::kFixedOne, true, false},
      {"fill and stroke, other colour", 3, 5, 6, 0, pdfl::kFixedOne, true, true},
      {"fill and stroke, wide stroke", 3, 5, 5, 1, pdfl::kFixedOne, true, true},
      {"even-odd fill and stroke, other opacity", 5, 5, 5, 0, 100, true, true},
      {"even-odd", 4, 0, 0, 0, pdfl::kFixedOne, true, false},
      {"high bits ignored", 0x102, 0, 0, 0, pdfl::kFixedOne, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFShape s;
    s.paintOp = c.paintOp;
    s.fillColor = c.fill;
    s.strokeColor = c.stroke;
    s.strokeWidth = c.width;
    s.strokeOpacity = c.strokeOpacity;
    EXPECT_EQ(s.IsFilled(), c.filled);
    EXPECT_EQ(s.IsStroked(), c.stroked);
    // A stroke alone covers no area, so opacity follows the fill: operation 1 is stroked but not
    // opaque.
    EXPECT_EQ(s.IsOpaque(), c.filled);
  }
  PDFShape s;
  s.paintOp = 2;
  // mayCover at 0 overrules the fill.
  s.mayCover = 0;
  EXPECT_FALSE(s.IsOpaque());
}

TEST(ShapeTransform, MapsPointsAndBoxesThem) {
  PDFShape s;
  Build(s, {{'m', 1, 2}, {'l', 3, 1}});
  const pdfl::ASFixedMatrix identity;
  s.Transform(&identity, 1.0);
  // The points (1,2) and (3,1) become (20,40) and (60,20) in twips, 20 to the point.
  EXPECT_EQ(s.GetSegment(1).twipsPoints[0], (IntPoint{60, 20}));
  // The corners are the upright box around the points, x 20..60 and y 20..40, starting at the
  // smallest x and y and going round by way of the largest x.
  EXPECT_EQ(s.corners, (IntQuad{IntPoint{20, 20}, IntPoint{60, 20}, IntPoint{60, 40}, IntPoint{20, 40}}));

  PDFShape empty;
  empty.Transform(&identity, 1.0);
  // A shape without any element is flagged as removed by the transform.
  EXPECT_EQ(empty.removed, 1);

  PDFShape closes;
  // Normalising would drop the second closepath; a synthetic shape keeps both.
  closes.synthetic = 1;
  Build(closes, {{'h'}, {'h'}});
  // A value left over on purpose: elements without points give a zero box, and the old corner must
  // not survive. The shape itself is not removed, since it does hold elements.
  closes.corners[0] = {5, 5};
  closes.Transform(&identity, 1.0);
  EXPECT_EQ(closes.removed, 0);
  EXPECT_EQ(closes.corners, IntQuad{});
}

TEST(ShapeEquality, ComparesPathsExactly) {
  auto make = [] {
    auto s = std::make_unique<PDFShape>();
    s->paintOp = 2;
    Build(*s, {{'m', 0, 0}, {'l', 10, 10}, {'l', 0, 10}});
    return s;
  };
  struct Case {
    const char* name;
    // A plain function pointer is enough, as these lambdas capture nothing. Each is applied to one
    // of two identical shapes.
    void (*change)(PDFShape&);
    bool equal;
  } cases[] = {
      {"same", [](PDFShape&) {}, true},
      {"other paint", [](PDFShape& s) { s.paintOp = 1; }, false},
      {"other colour", [](PDFShape& s) { s.fillColor = 9; }, false},
      {"other signature", [](PDFShape& s) { s.pathSignature = 1; }, false},
      {"twips points ignored", [](PDFShape& s) { s.Transform(nullptr, 1.0); }, true},
      {"one more element", [](PDFShape& s) { Build(s, {{'l', 5, 50}}); }, false},
      {"no elements", [](PDFShape& s) { s.ClearPath(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make();
    auto b = make();
    c.change(*b);
    EXPECT_EQ(a->IsEqual(*b), c.equal);
    // Compared both ways round, so that the longer path is found unequal whether it is on the left
    // or the right.
    EXPECT_EQ(b->IsEqual(*a), c.equal);
  }
  // The clone's signature is 0, so a read shape and its clone differ.
  auto read = make();
  read->pathSignature = 0xABCD;
  auto copy = read->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(read->IsEqual(*copy));
  // With the signature cleared the two match, which shows that it was the only difference: the
  // path was already normal, so cloning it changed nothing.
  read->pathSignature = 0;
  EXPECT_TRUE(read->IsEqual(*copy));
}

TEST(ShapeCopies, CloneRenormalisesAndCopyPathCopiesAsIs) {
  PDFShape s;
  s.synthetic = 1;
  Build(s, {{'m', 0, 0}, {'m', 1, 1}, {'l', 5, 5}});
  s.pathSignature = 7;
  // The flag was needed to get two movetos into the path. Once it is off, Clone adds the segments
  // again under the normal rules and the first moveto falls away.
  s.synthetic = 0;
  auto clone = s.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Describe(static_cast<PDFShape&>(*clone)), "m1,1 l5,5");
  EXPECT_EQ(static_cast<PDFShape&>(*clone).pathSignature, 0u);

  auto path = PDFShape::CopyPath(&s, false);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Describe(*path), "m0,0 m1,1 l5,5");
  // The elements are copied one to one, but the checksum is not carried over. It stays 0, so it
  // cannot be used to compare such a copy with its source.
  EXPECT_EQ(path->pathSum, 0);
  EXPECT_EQ(path->GetSegment(0).shape, path.get());

  s.paintOp = 2;
  s.graphicState.blendMode = kBlendMultiply;
  s.fillOpacity = pdfl::kFixedOne;
  // True asks for the style without the path, so the copy has no elements.
  auto style = PDFShape::CopyPath(&s, true);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->SegmentCount(), 0);
  EXPECT_EQ(style->fillOpacity, 32768);  // multiply halves a fill: the paint was known first
  EXPECT_EQ(PDFShape::CopyPath(nullptr, true), nullptr);
}

TEST(HasHoles, ComparesNeighbouringSubpaths) {
  auto square = [](PDFShape& s, int x) {
    // Each square starts with a horizontal side and is therefore folded into a single rectangle
    // element. The subpaths compared below are such elements.
    Build(s, {{'m', x, 0}, {'l', x + 10, 0}, {'l', x + 10, 10}, {'l', x, 10}, {'h'}});
  };
  PDFShape evenOdd;
  evenOdd.paintOp = 4;
  square(evenOdd, 0);
  evenOdd.Transform(nullptr, 1.0);
  EXPECT_FALSE(evenOdd.HasHoles());
  square(evenOdd, 50);
  // Under the even-odd rule a second subpath is enough, although the squares 0..10 and 50..60 do
  // not touch.
  EXPECT_TRUE(evenOdd.HasHoles());

  const pdfl::ASFixedMatrix identity;
  PDFShape apart;
  apart.paintOp = 2;
  square(apart, 0);
  square(apart, 20);
  apart.Transform(&identity, 1.0);
  // With the other fill rule the boxes must meet: 0..10 and 20..30 are apart, while 0..10 and
  // 5..15 in the next shape share five points of width.
  EXPECT_FALSE(apart.HasHoles());

  PDFShape overlapping;
  overlapping.paintOp = 2;
  square(overlapping, 0);
  square(overlapping, 5);
  overlapping.Transform(&identity, 1.0);
  EXPECT_TRUE(overlapping.HasHoles());

  overlapping.paintOp = 1;
  // Without a fill there is nothing to cut a hole into, whatever the subpaths do.
  EXPECT_FALSE(overlapping.HasHoles());
}

TEST(CurveBounds, IncludesTheExtremes) {
  struct Case {
    const char* name;
    // For the bulge, y at t = 0.5 is (3 * 100 + 3 * 100) / 8 = 75, below the control points at
    // 100. For the s curve, x is 300t(1 - t)(1 - 2t), with extremes of about 28.87 on either side;
    // adding 0.5 and cutting gives 29 on the right but -28 on the left.
    IntPoint p0, p1, p2, p3;
    IntRect want;
  } cases[] = {
      {"straight", {0, 0}, {10, 0}, {20, 0}, {30, 0}, {0, 0, 30, 0}},
      {"bulge up", {0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0, 100, 75}},
      {"s curve", {0, 0}, {100, 100}, {-100, 100}, {0, 200}, {-28, 0, 29, 200}},  // integer part of value + 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetCurveBounds(c.p0, c.p1, c.p2, c.p3), c.want);
  }
  double roots[2];
  // The arguments are a, b and c. 0 = 1 has no solution and x² + 1 has no real root, so both
  // report 0 roots; x² - 3x + 2 gives its larger root first.
  EXPECT_EQ(SolveQuadratic(0, 0, 1, roots), 0);
  EXPECT_EQ(SolveQuadratic(1, 0, 1, roots), 0);
  ASSERT_EQ(SolveQuadratic(1, -3, 2, roots), 2);
  EXPECT_DOUBLE_EQ(roots[0], 2.0);
  EXPECT_DOUBLE_EQ(roots[1], 1.0);
}

TEST(ShapeQueries, CountsAndBounds) {
  PDFShape s;
  // This leaves three elements: the folded rectangle at 0, the moveto at 1 and the lineto at 2.
  // The curve added next becomes element 3.
  Build(s, {{'m', 0, 0}, {'l', 10, 0}, {'l', 10, 5}, {'l', 0, 5}, {'h'}, {'m', 20, 20}, {'l', 30, 30}});
  s.AddSegment(tPathSegment::CurveTo({0, 0}, {0, 0}, {0, 0}, {0, 0}), true);
  EXPECT_EQ(s.CountSubpaths(), 2);
  // The rectangle counts as five points, the moveto and the lineto as one each, and the curve as
  // three.
  EXPECT_EQ(s.CountPathPoints(), 5 + 1 + 1 + 3);
  EXPECT_FALSE(s.IsPathEmpty());
  IntRect box;
  // The first number is where the range ends, not included, and the second where it starts. 1 to 1
  // is empty and 9 lies past the four elements, so both fail.
  EXPECT_FALSE(s.GetSubpathBounds(1, 1, &box, false));
  EXPECT_FALSE(s.GetSubpathBounds(9, 0, &box, false));
  // Elements 1 and 2, the line from 20,20 to 30,30. The curve at index 3 is left out; its points
  // at 0,0 would have stretched the box.
  ASSERT_TRUE(s.GetSubpathBounds(3, 1, &box, false));
  EXPECT_EQ(box, (IntRect{IntToFixed(20), IntToFixed(20), IntToFixed(30), IntToFixed(30)}));
  const IntQuad all = {IntPoint{-IntToFixed(1), -IntToFixed(1)}, IntPoint{IntToFixed(40), -IntToFixed(1)},
                       IntPoint{IntToFixed(40), IntToFixed(40)}, IntPoint{-IntToFixed(1), IntToFixed(40)}};
  EXPECT_TRUE(s.IsPathWithin(all, false));
  const IntQuad small = {IntPoint{-IntToFixed(1), -IntToFixed(1)}, IntPoint{IntToFixed(25), -IntToFixed(1)},
                         IntPoint{IntToFixed(25), IntToFixed(25)}, IntPoint{-IntToFixed(1), IntToFixed(25)}};
  // The line ends at 30,30, outside the quad that stops at 25.
  EXPECT_FALSE(s.IsPathWithin(small, false));

  PDFShape moves;
  Build(moves, {{'m', 0, 0}});
  // A moveto alone draws nothing, so the path counts as empty although it has an element.
  EXPECT_TRUE(moves.IsPathEmpty());
  EXPECT_TRUE(s.AddLineTo(true, 12.7, 8.2));
  // With true the numbers are twips: they are cut, not rounded, to 12 and 8, and no fixed-point
  // values are set.
  EXPECT_EQ(s.Segments().back().twipsPoints[0], (IntPoint{12, 8}));
  EXPECT_EQ(s.Segments().back().hasFixed, 0);
  EXPECT_TRUE(s.AddLineTo(false, 40, 20));
  // With false the twips are turned into fixed-point points: 40 / 20 = 2 and 20 / 20 = 1.
  EXPECT_EQ(s.Segments().back().fixedPoints[0], (pdfl::ASFixedPoint{IntToFixed(2), IntToFixed(1)}));
}

}  // namespace
