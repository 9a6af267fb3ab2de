// Page objects: culling, chains, graphic state, dash styles, clip counts and
// the shared geometry helpers.
#include "pagemodel/PDFObject.h"

#include <gtest/gtest.h>

#include "pagemodel/ColorConverter.h"
#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"

namespace {

using pdfl::kFixedOne;

// Builds shapes, images and clip containers by hand and checks what their methods leave in public
// fields such as bounds, removed, opaque and refCount. BoxShape supplies the corners, clockwise
// from the top left, from which UpdateBounds takes the bounds. Chains and clip references are raw
// pointers, so several tests destroy objects in a chosen order to see that links and counts are
// released. The remaining tests feed tables of inputs to the geometry, dash and ordering helpers,
// with values placed on either side of each limit.
std::unique_ptr<PDFShape> BoxShape(IntRect r, int32_t paintOp = 2) {
  auto s = std::make_unique<PDFShape>();
  s->paintOp = paintOp;
  s->corners = {IntPoint{r.left, r.top}, IntPoint{r.right, r.top}, IntPoint{r.right, r.bottom},
                IntPoint{r.left, r.bottom}};
  return s;
}

// The limits are not symmetric. With u = 12240 / 8 + 1 = 1531, a box goes once its left edge
// reaches 8u = 12248, just past the page, but on the other side its right edge may lie up to 1530
// outside. Vertically v = 1981 gives 15848 and -1981 in the same way.
TEST(UpdateBounds, CullsAgainstAnEighthOfThePage) {
  // Letter page: u = 1531, v = 1981.
  struct Case {
    const char* name;
    IntRect box;
    bool kept;
  } cases[] = {
      {"left edge 12247 stays", {12247, 100, 12300, 200}, true},
      {"left edge 12248 goes", {12248, 100, 12300, 200}, false},
      {"right edge -1530 stays", {-3000, 100, -1530, 200}, true},
      {"right edge -1531 goes", {-3000, 100, -1531, 200}, false},
      {"top edge 15847 stays", {100, 15847, 200, 15900}, true},
      {"top edge 15848 goes", {100, 15848, 200, 15900}, false},
      {"bottom edge -1980 stays", {100, -4000, 200, -1980}, true},
      {"bottom edge -1981 goes", {100, -4000, 200, -1981}, false},
      {"inside", {100, 100, 200, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = BoxShape(c.box);
    s->AddSegment(tPathSegment::MoveTo(0, 0), true);
    s->UpdateBounds(12240, 15840);
    EXPECT_EQ(s->removed == 0, c.kept);
    // Checked for culled boxes as well: the bounds are written even when the object ends up
    // removed.
    EXPECT_EQ(s->bounds, c.box);
  }
}

TEST(UpdateBounds, DropsOffPageSubpathsOfStrokedShapes) {
  PDFShape s;
  s.paintOp = 1;
  s.strokeWidth = 100;
  // This subpath ends at x = -100, which is less than an eighth of the 1000 wide page away. The
  // margin granted to whole boxes does not save it: subpaths of a stroke are judged more strictly.
  const tPathSegment off[] = {tPathSegment::TwipsSegment(kSegMoveTo, {{-500, 10}}),
                              tPathSegment::TwipsSegment(kSegLineTo, {{-100, 10}})};
  for (const auto& e : off) s.AddSegment(e, true);
  s.AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{10, 10}}), true);
  s.AddSegment(tPathSegment::TwipsSegment(kSegLineTo, {{90, 10}}), true);
  s.Transform(nullptr, 1.0);
  s.UpdateBounds(1000, 1000);
  ASSERT_EQ(s.removed, 0);
  // Four segments went in. The off-page moveto and its lineto go together, so the path still
  // starts with a moveto, now the one at (10, 10).
  ASSERT_EQ(s.SegmentCount(), 2);
  EXPECT_EQ(s.GetSegment(0).twipsPoints[0], (IntPoint{10, 10}));

  // With its one subpath dropped nothing is left to draw, so the object itself is removed.
  PDFShape gone;
  gone.paintOp = 1;
  for (const auto& e : off) gone.AddSegment(e, true);
  gone.Transform(nullptr, 1.0);
  gone.UpdateBounds(1000, 1000);
  EXPECT_EQ(gone.removed, 1);
}

TEST(Remove, SplitsTheChainAroundTheObject) {
  PDFShape a, b, c;
  a.next = &b;
  b.prev = &a;
  b.next = &c;
  c.prev = &b;
  b.Remove();
  // The neighbours are not joined to each other: a-b-c falls apart into a and c, each without a
  // link to the other.
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(c.prev, nullptr);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.removed, 1);
  // A second call finds null links and the flag already set, and must change nothing.
  b.Remove();
  EXPECT_EQ(b.removed, 1);
}

TEST(Remove, DeletingAChainMemberLeavesNoDanglingLink) {
  PDFObjectDomain domain;
  PDFShape a;
  {
    // The links are raw pointers and b dies at the end of this block, before a. Its destructor has
    // to clear a.next, or a would keep the address of freed memory.
    auto b = std::make_unique<PDFShape>();
    a.next = b.get();
    b->prev = &a;
  }
  EXPECT_EQ(a.next, nullptr);
}

// An opacity is the state's value times the factor passed in, in 16.16 fixed point: 65536 times
// one half gives 32768. Multiply halves it once more, but just for the parts that paintOp paints,
// which is why the first two rows differ in wantStroke. A shape counts as opaque when the blend
// mode is normal or compatible, overprint is off and the fill opacity is full.
TEST(ApplyGraphicState, DerivesOpacityAndOpaqueness) {
  struct Case {
    const char* name;
    int32_t blendMode;
    pdfl::ASFixed stateFill;
    int16_t overprint;
    pdfl::ASFixed fillFactor;
    int32_t paintOp;
    pdfl::ASFixed wantFill;
    pdfl::ASFixed wantStroke;
    uint8_t wantOpaque;
  } cases[] = {
      {"multiply halves a fill", kBlendMultiply, kFixedOne, 0, kFixedOne, 2, 32768, kFixedOne, 0},
      {"multiply halves a fill and a stroke", kBlendMultiply, kFixedOne, 0, kFixedOne, 1 | 2, 32768, 32768, 0},
      {"normal keeps full opacity", kBlendNormal, kFixedOne, 0, kFixedOne, 2, kFixedOne, kFixedOne, 1},
      {"compatible keeps full opacity", kBlendCompatible, kFixedOne, 0, kFixedOne, 2, kFixedOne, kFixedOne, 1},
      {"screen is not opaque", 3, kFixedOne, 0, kFixedOne, 2, kFixedOne, kFixedOne, 0},
      {"overprint is not opaque", kBlendNormal, kFixedOne, 1, kFixedOne, 2, kFixedOne, kFixedOne, 0},
      {"half opacity state", kBlendNormal, 32768, 0, kFixedOne, 2, 32768, kFixedOne, 0},
      {"half fill factor", kBlendNormal, kFixedOne, 0, 32768, 2, 32768, kFixedOne, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFShape s;
    s.paintOp = c.paintOp;
    // A visible stroke is set up in every row, so that the paintOp bit alone decides whether
    // Multiply touches the stroke opacity.
    s.strokeWidth = 100;
    s.strokeColor = 1;
    PDFGraphicState state;
    state.blendMode = c.blendMode;
    state.fillOpacity = c.stateFill;
    state.overprintFill = c.overprint;
    s.ApplyGraphicState(&state, c.fillFactor, kFixedOne);
    EXPECT_EQ(s.fillOpacity, c.wantFill);
    EXPECT_EQ(s.strokeOpacity, c.wantStroke);
    EXPECT_EQ(s.opaque, c.wantOpaque);
  }
}

TEST(ApplyGraphicState, WithoutStateResets) {
  PDFShape s;
  s.paintOp = 2;
  // Values other than the defaults, so that a call which left the old state in place would show
  // below.
  s.graphicState.lineWidth = 5 * kFixedOne;
  s.graphicState.blendMode = kBlendMultiply;
  s.opaque = 0;
  s.ApplyGraphicState(nullptr, kFixedOne, kFixedOne);
  EXPECT_EQ(s.graphicState, PDFGraphicState());
  EXPECT_EQ(s.opaque, 1);
  EXPECT_EQ(s.fillOpacity, kFixedOne);
  EXPECT_EQ(s.strokeOpacity, kFixedOne);
}

TEST(UpdateLineWidth, MapsTheLineWidthThroughTheMatrix) {
  PDFShape s;
  s.paintOp = 1;
  s.graphicState.lineWidth = 2 * kFixedOne;
  s.matrix = {3 * kFixedOne, 0, 0, 3 * kFixedOne, 0, 0};
  s.UpdateLineWidth();
  // The width of 2 points is scaled by 3 to 6 points, and one point is 12700 EMU, giving 76200.
  EXPECT_EQ(s.strokeWidth, 6 * 12700);  // 6 points in EMU
  // Without the stroke bit the width becomes 0 although graphicState.lineWidth still holds 2
  // points.
  s.paintOp = 2;
  s.UpdateLineWidth();
  EXPECT_EQ(s.strokeWidth, 0);
}

TEST(GetLineDashStyle, ClassifiesDashArrays) {
  struct Case {
    const char* name;
    std::vector<double> dashes;  // in points
    int32_t cap;
    int32_t want;
    // Dash count left in the state afterwards, as the call may shorten the array in place: 3 1 3 1
    // is cut to its period 3 1, count 2. The single 2 is classified as 2 on, 2 off, yet its count
    // stays 1.
    int32_t wantCount;
  } cases[] = {
      {"solid", {}, 0, 0, 0},
      {"3 1 system dash", {3, 1}, 0, 1, 2},
      {"1 1 system dot", {1, 1}, 0, 2, 2},
      {"1 3 dot", {1, 3}, 0, 5, 2},
      {"odd 2 doubled is dash", {2}, 0, 6, 1},
      {"3 1 1 1 dash-dot", {3, 1, 1, 1}, 0, 3, 4},
      {"3 1 3 1 repeats", {3, 1, 3, 1}, 0, 1, 2},
      {"4 3 dash", {4, 3}, 0, 6, 2},
      {"8 3 long dash", {8, 3}, 0, 7, 2},
      {"4 3 1 3 dash-dot", {4, 3, 1, 3}, 0, 8, 4},
      {"8 3 1 3 long dash-dot", {8, 3, 1, 3}, 0, 9, 4},
      {"3 1 1 1 1 1 dash-dot-dot", {3, 1, 1, 1, 1, 1}, 0, 4, 6},
      {"8 3 1 3 1 3 long dash-dot-dot", {8, 3, 1, 3, 1, 3}, 0, 10, 6},
      {"unknown six", {5, 5, 2, 7, 1, 1}, 0, 6, 6},
      {"eight lengths", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 6, 8},
      {"round caps 0 2 becomes 1 1", {0, 2}, 1, 2, 2},
      {"short gap long dash", {10, 1}, 0, 1, 2},
      {"gap of zero long", {9, 0}, 0, 7, 2},
      {"gap of zero short", {2, 0}, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFGraphicState s;
    // With a line one point wide, the lengths in points are also multiples of the line width.
    // Round caps lengthen each dash by that width and shorten the gap, so 0 2 is classified as 1
    // 1.
    s.lineWidth = kFixedOne;
    s.lineCap = c.cap;
    s.dashCount = static_cast<int32_t>(c.dashes.size());
    for (size_t i = 0; i < c.dashes.size(); ++i) s.dashes[i] = pdfl::FloatToFixed(c.dashes[i]);
    EXPECT_EQ(GetLineDashStyle(&s), c.want);
    EXPECT_EQ(s.dashCount, c.wantCount);
  }
}

// Stands in for real colour conversion: the first component shifted right by 8 becomes the RGB
// value, so 0x1234 << 8 comes back as 0x1234. A negative component makes the conversion fail.
class FakeColors : public ColorConverter {
 public:
  bool ConvertToRGB(const pdfl::ColorSpec& c, const std::string&, int32_t* rgb, int32_t* family) override {
    // Returns before either output is written, so the values expected after a failure come from
    // SetFromPDE.
    if (c.value.components[0] < 0) return false;
    *rgb = c.value.components[0] >> 8;
    *family = 2;
    return true;
  }
};

TEST(SetFromPDE, TakesColoursLineParametersAndExtGState) {
  pdfl::GraphicState rec;
  // Just a non-null address, which must not be dereferenced as a colour space. The deleter does
  // nothing because rec lives on the stack.
  auto space = std::shared_ptr<const pdfl::ColorSpace>(reinterpret_cast<const pdfl::ColorSpace*>(&rec),
                                                       [](const pdfl::ColorSpace*) {});
  rec.fill.space = space;
  rec.fill.value.components[0] = 0x1234 << 8;
  rec.stroke.space = space;
  rec.stroke.value.components[0] = -1;  // fails to convert
  rec.lineWidth = 3 * kFixedOne;
  rec.lineCap = 1;
  rec.dash.count = 40;  // more than the record holds
  rec.extGState = pdfl::ExtGraphicState{};
  rec.extGState->opacityFill = 32768;
  rec.extGState->opacityStroke = 16384;
  // overprintFill missing: the blend mode after it is not read.
  rec.extGState->blendMode = "Multiply";

  FakeColors colors;
  PDFGraphicState s;
  s.SetFromPDE(rec, &colors);
  EXPECT_EQ(s.fillColor, 0x1234);
  EXPECT_EQ(s.fillSpace, 2);
  // A failed conversion is stored as colour -1 with space 0.
  EXPECT_EQ(s.strokeColor, -1);
  EXPECT_EQ(s.strokeSpace, 0);
  EXPECT_EQ(s.lineWidth, 3 * kFixedOne);
  EXPECT_EQ(s.lineCap, 1);
  // The count of 40 is cut to the capacity, which keeps later loops over dashes inside the array.
  EXPECT_EQ(s.dashCount, pdfl::kMaxDashes);
  EXPECT_EQ(s.fillOpacity, 32768);
  EXPECT_EQ(s.strokeOpacity, 16384);
  EXPECT_EQ(s.blendMode, 0);

  rec.extGState->overprintFill = true;
  s.SetFromPDE(rec, &colors);
  EXPECT_EQ(s.overprintFill, 1);
  EXPECT_EQ(s.blendMode, kBlendMultiply);
  rec.extGState->blendMode = "multiply";  // names compare case-sensitively
  // The state is reused and held Multiply from the call before. An unknown name puts the mode back
  // to 0 instead of keeping the old one.
  s.SetFromPDE(rec, &colors);
  EXPECT_EQ(s.blendMode, 0);
}

TEST(IsEqual, NoToleranceOnTheMatrix) {
  PDFImage a, b;
  EXPECT_TRUE(a.IsEqual(b));
  // The smallest step of a fixed-point number, 1/65536, is already a difference.
  b.matrix.c = 1;
  EXPECT_FALSE(a.IsEqual(b));
  PDFShape s;
  EXPECT_FALSE(a.IsEqual(s));
  // Makes the matrices equal again, so that the line join is the one remaining difference.
  b.matrix = a.matrix;
  b.graphicState.lineJoin = 1;
  EXPECT_FALSE(a.IsEqual(b));
}

TEST(ClipContainer, CountsReferencesAndIsRemovedWithTheLast) {
  // Declared before the shapes so that it outlives them: it owns the container, while the shapes
  // merely count references to it.
  PDFObjectDomain clipDomain;
  auto owned = std::make_unique<PDFClipContainer>();
  PDFClipContainer* clip = owned.get();
  clipDomain.AddObject(owned);
  {
    PDFShape a;
    a.SetClipContainer(clip);
    // The clone takes a reference of its own, raising the count from 1 to 2.
    auto copy = a.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetClipContainer(), clip);
    EXPECT_EQ(clip->refCount, 2);
    a.SetClipContainer(clip);  // the same container again changes nothing
    EXPECT_EQ(clip->refCount, 2);
    copy.reset();
    EXPECT_EQ(clip->refCount, 1);
    EXPECT_EQ(clip->removed, 0);
  }
  // Destroying a took the count from 1 to 0, which marks the container but does not free it, so it
  // can still be read here. Purge then deletes it, and clip must not be used after that.
  EXPECT_EQ(clip->removed, 1);
  clipDomain.Purge();
  EXPECT_EQ(clipDomain.GetCount(), 0);
}

TEST(Geometry, IsPointInQuad) {
  const IntQuad box = {IntPoint{0, 0}, IntPoint{100, 0}, IntPoint{100, 100}, IntPoint{0, 100}};
  struct Case {
    const char* name;
    IntPoint p;
    int32_t margin;
    bool inside;
  } cases[] = {
      {"centre", {50, 50}, 0, true},
      {"on an edge", {100, 50}, 0, false},
      {"on a corner", {0, 0}, 0, false},
      {"10 outside, margin 20", {110, 50}, 20, true},
      {"30 outside, margin 20", {130, 50}, 20, false},
      {"10 outside, no margin", {110, 50}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPointInQuad(box, c.p, c.margin), c.inside);
  }
  // Coordinates near the limits neither wrap nor overflow.
  const IntQuad huge = {IntPoint{-2000000000, -2000000000}, IntPoint{2000000000, -2000000000},
                        IntPoint{2000000000, 2000000000}, IntPoint{-2000000000, 2000000000}};
  // The sides are 4000000000 long, more than an int32 can hold, so differences need a wider type.
  EXPECT_TRUE(IsPointInQuad(huge, {0, 0}, 0));
  // The point lies 100000000 beyond the right edge, within the margin, but edge plus margin is
  // 2200000000 and would wrap in 32 bits.
  EXPECT_TRUE(IsPointInQuad(huge, {2100000000, 0}, 200000000));
}

// The cases fit rectangles that exclude their right and bottom edges, with an empty side counted
// as one unit. Touching at x = 10 is thus no overlap, while a zero width at x = 0 overlaps 0 to
// 20. At INT32_MAX that extra unit must not wrap.
TEST(Geometry, RectsOverlap) {
  struct Case {
    const char* name;
    IntRect a, b;
    bool overlap;
  } cases[] = {
      {"touching along an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, false},
      {"zero width on the left edge", {0, 0, 0, 10}, {0, 0, 20, 10}, true},
      {"identical empty", {5, 5, 5, 5}, {5, 5, 5, 5}, true},
      {"malformed", {10, 0, 0, 10}, {0, 0, 20, 10}, false},
      {"overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, true},
      {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}, false},
      {"zero width at int32 max", {INT32_MAX, 0, INT32_MAX, 10}, {0, 0, INT32_MAX, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
  }
}

TEST(Geometry, DistancesCornersAndAreas) {
  EXPECT_EQ(PointDistance({0, 0}, {3, 4}), 5);
  // The distance 1.41 is returned as the integer 1.
  EXPECT_EQ(PointDistance({0, 0}, {1, 1}), 1);
  // The true distance, 4294967295, does not fit the result and is held at INT32_MAX.
  EXPECT_EQ(PointDistance({INT32_MIN, 0}, {INT32_MAX, 0}), INT32_MAX);
  PDFImage a, b;
  a.corners = {IntPoint{0, 0}, IntPoint{10, 0}, IntPoint{10, 10}, IntPoint{0, 10}};
  b.corners = a.corners;
  // Off by 7 on both axes, about 9.9 in a straight line, and still the same corner. The next value
  // is off by 8 on one axis and fails, so the tolerance is 7 for each axis separately.
  b.corners[2] = {17, 3};
  EXPECT_TRUE(SameCorners(a, b));
  b.corners[2] = {18, 10};
  EXPECT_FALSE(SameCorners(a, b));
  // An A0 page in twips is beyond 32 bits as an area.
  const IntRect a0{0, 0, 47678, 67416};
  EXPECT_EQ(a0.Area(), int64_t{47678} * 67416);
  // Start, end and ticks per second: 3000 ticks at 1000 a second are 3 seconds.
  EXPECT_DOUBLE_EQ(ElapsedMilliseconds({100, 3100, 1000}), 3000.0);
}

TEST(CompareSequenceIds, IsAStrictWeakOrdering) {
  PDFImage a, b, c;
  a.sequenceId = 5;
  b.sequenceId = 2;
  c.sequenceId = 9;
  std::vector<const PDFObject*> v = {&a, nullptr, &b, &c};
  std::sort(v.begin(), v.end(), SequenceIdLess());
  // Ids ascend and null sorts behind every object.
  EXPECT_EQ(v, (std::vector<const PDFObject*>{&b, &a, &c, nullptr}));
  EXPECT_EQ(CompareSequenceIds(&a, &a), 0);
  // std::sort requires that no element is less than itself, null included; breaking this is
  // undefined behaviour.
  EXPECT_FALSE(SequenceIdLess()(&a, &a));
  EXPECT_FALSE(SequenceIdLess()(nullptr, nullptr));
}

}  // namespace
