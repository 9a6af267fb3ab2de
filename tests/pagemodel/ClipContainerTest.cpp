// Clip containers: equality and copies, and the reduction of their clip
// paths (redundant rectangles, intersections, clips that hide everything).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/ShapePolygons.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

using pathtest::El;
using pathtest::TwipsRect;
using pathtest::TwipsShape;

// US Letter in twips; in twips the box gives its bottom (larger y) first.
const std::array<int32_t, 4> kPageBox = {0, 15840, 12240, 0};

// Builds one closed subpath from points in twips. The first point becomes the move, the others
// lines, and the close draws the last edge, so callers do not repeat the first point. Two points
// give a path with no area.
std::unique_ptr<PDFShape> Polygon(std::vector<IntPoint> pts, int32_t paintOp = kPaintFillNonZero) {
  auto s = std::make_unique<PDFShape>();
  s->paintOp = paintOp;
  for (size_t i = 0; i < pts.size(); ++i)
    s->AddSegment(tPathSegment::TwipsSegment(i == 0 ? kSegMoveTo : kSegLineTo, {pts[i]}), true);
  s->AddSegment(tPathSegment::TwipsSegment(kSegClosePath, {}), true);
  return s;
}

// The corners lie every 45 degrees from the x axis, so r is the distance to a corner and the shape
// reaches exactly r to each side. Octagon(2000, 2000, 1000) has corners at (3000, 2000), (2707,
// 2707), (2000, 3000) and so on.
std::unique_ptr<PDFShape> Octagon(int32_t cx, int32_t cy, int32_t r) {
  std::vector<IntPoint> pts;
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    pts.push_back({cx + static_cast<int32_t>(std::lround(r * std::cos(a))),
                   cy + static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return Polygon(pts);
}

// A text clip: a domain with one run whose corners span the box.
std::unique_ptr<PDFObjectDomain> TextClip(int32_t l, int32_t t, int32_t r, int32_t b) {
  // The run gets corners but no text; its box is what the tests here rely on.
  auto domain = std::make_unique<PDFObjectDomain>();
  domain->SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
  auto run = std::make_unique<PDFTextRun>();
  run->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
  domain->AddObject(run);
  return domain;
}

// Holds the container under test, which starts empty because googletest builds a new fixture for
// each test, and gives the tests typed access to its children.
class ClipContainerTest : public ::testing::Test {
 protected:
  template <class T>
  void Add(std::unique_ptr<T> object) {
    // A failed ASSERT here leaves only Add, not the test that called it.
    ASSERT_TRUE(clip.AddObject(object));
  }
  // Gives null when the child is not a shape, so a text clip is not cast to one. Tests that use
  // the result directly first assert the number of children.
  const PDFShape* ShapeAt(int32_t i) const {
    const PDFObject* o = clip.GetChildAt(i);
    return o && o->GetType() == PDFOBJ_SHAPE ? static_cast<const PDFShape*>(o) : nullptr;
  }
  // The filled area in square twips, or -1 when there is no shape or it cannot be converted, so a
  // check for a positive area also catches those cases.
  double ShapeArea(int32_t i) const {
    polyclip::PolygonSet set;
    if (!ShapeAt(i) || !ToPolygons(*ShapeAt(i), set, true, false)) return -1;
    return polyclip::FilledArea(set);
  }
  PDFClipContainer clip;
};

// Each point of the rectangle lies inside two subpaths, an even number, so the even-odd rule fills
// nothing. The container loses its child, and emptyClip has to record that everything is hidden,
// since a container without children would otherwise not clip at all.
TEST_F(ClipContainerTest, EvenOddRectangleDrawnTwiceHidesEverything) {
  auto s = TwipsShape({{kSegRectangle, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
                       {kSegRectangle, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}}},
                      kPaintFillEvenOdd);
  Add(std::move(s));
  clip.ReduceClipPaths(kPageBox, true);
  EXPECT_EQ(clip.ChildCount(), 0);
  EXPECT_TRUE(clip.emptyClip);
}

TEST_F(ClipContainerTest, RedundantRectanglesGo) {
  // A page-sized rectangle beside a smaller clip path.
  Add(TwipsRect(0, 0, 12240, 15840));
  // The octagon reaches from 500 to 1500 both ways, well inside the page rectangle, so dropping
  // the rectangle does not change what is visible.
  Add(Octagon(1000, 1000, 500));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 1);
  // Shows which of the two was kept: the octagon is not a rectangle.
  EXPECT_FALSE(ShapeAt(0)->GetRectangle(true, nullptr));
  EXPECT_FALSE(clip.emptyClip);
}

// The text box, 200 to 1000 by 200 to 400, lies wholly inside the rectangle, which therefore cuts
// off nothing that the text clip lets through.
TEST_F(ClipContainerTest, RectangleHoldingATextClipGoes) {
  Add(TwipsRect(100, 100, 5000, 5000));
  Add(TextClip(200, 200, 1000, 400));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 1);
  EXPECT_EQ(clip.GetChildAt(0)->GetType(), PDFOBJ_DOMAIN);
}

TEST_F(ClipContainerTest, RectangleCoveringThePageAloneGoes) {
  Add(TwipsRect(-100, -100, 20000, 20000));
  clip.ReduceClipPaths(kPageBox, true);
  EXPECT_EQ(clip.ChildCount(), 0);
  EXPECT_FALSE(clip.emptyClip);  // nothing is hidden
}

TEST_F(ClipContainerTest, IntersectionTable) {
  struct Case {
    const char* name;
    // Functions that build the paths rather than the paths themselves: a unique_ptr cannot be
    // copied out of an initializer list.
    std::vector<std::function<std::unique_ptr<PDFShape>()>> paths;
    int32_t children;
    bool empty;
    double area;  // of the one shape left; < 0: not checked
  };
  const Case cases[] = {
      {"disjoint", {[] { return TwipsRect(0, 0, 100, 100); }, [] { return TwipsRect(200, 200, 300, 300); }}, 0, true,
       -1},
      {"overlapping", {[] { return TwipsRect(0, 0, 100, 100); }, [] { return TwipsRect(50, 50, 150, 150); }}, 1,
       false, 2500},
      // Octagon inside a rectangle, then a band across both: the rectangle
      // goes as redundant, the octagon is cut by the band.
      {"nested",
       {[] { return TwipsRect(0, 0, 4000, 4000); }, [] { return Octagon(2000, 2000, 1000); },
        [] { return Polygon({{0, 1500}, {4000, 1500}, {4000, 2500}, {0, 2500}}); }},
       1, false, -1},
      // A clip path inside another: only the inner one is kept.
      {"contained", {[] { return Octagon(2000, 2000, 1000); }, [] { return Octagon(2000, 2000, 500); }}, 1, false,
       -1},
      // A zero-area clip hides everything.
      {"line", {[] { return Octagon(2000, 2000, 1000); }, [] { return Polygon({{0, 2000}, {4000, 2000}}); }}, 0, true,
       -1},
      // An even-odd ring around a hole that holds the other path.
      {"ring-hole",
       {[] {
          // Between the two rectangles a point is inside one of them and is filled; within the
          // inner one it is inside both and is not. The octagon covers 1500 to 2500, all within
          // the hole from 1000 to 3000, so the two clips have nothing in common.
          return TwipsShape({{kSegRectangle, {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}}},
                             {kSegRectangle, {{1000, 1000}, {3000, 1000}, {3000, 3000}, {1000, 3000}}}},
                            kPaintFillEvenOdd);
        },
        [] { return Octagon(2000, 2000, 500); }},
       0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs an empty container with emptyClip unset, so the fixture's own one is not
    // used.
    PDFClipContainer container;
    for (const auto& make : c.paths) {
      std::unique_ptr<PDFShape> s = make();
      ASSERT_TRUE(container.AddObject(s));
    }
    container.ReduceClipPaths(kPageBox, true);
    EXPECT_EQ(container.ChildCount(), c.children);
    EXPECT_EQ(container.emptyClip != 0, c.empty);
    // The overlapping squares share 50 to 100 both ways, 50 * 50 = 2500 square twips.
    if (c.area >= 0 && container.ChildCount() == 1) {
      polyclip::PolygonSet set;
      ASSERT_TRUE(ToPolygons(static_cast<const PDFShape&>(*container.GetChildAt(0)), set, true, false));
      EXPECT_NEAR(polyclip::FilledArea(set), c.area, 1);
    }
  }
}

TEST_F(ClipContainerTest, OverlappingRectanglesBecomeTheirCommonRectangle) {
  Add(TwipsRect(0, 0, 100, 100));
  Add(TwipsRect(50, 50, 150, 150));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 1);
  IntQuad r;
  // The intersection must still be recognised as a rectangle, not just have the right bounds.
  ASSERT_TRUE(ShapeAt(0)->GetRectangle(true, &r));
  const IntRect b = GetQuadBounds(r);
  EXPECT_EQ(b, (IntRect{50, 50, 100, 100}));
}

TEST_F(ClipContainerTest, NestedClipsCutTheOctagonToTheBand) {
  Add(TwipsRect(0, 0, 4000, 4000));
  Add(Octagon(2000, 2000, 1000));
  Add(Polygon({{0, 1500}, {4000, 1500}, {4000, 2500}, {0, 2500}}));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 1);
  // The octagon's middle band: 1000 twips high, its sides slanting in
  // only near the corners; bounds are the band's.
  IntRect box;
  ASSERT_TRUE(ShapeAt(0)->GetSubpathBounds(ShapeAt(0)->SegmentCount(), 0, &box, true));
  EXPECT_EQ(box.top, 1500);
  EXPECT_EQ(box.bottom, 2500);
  // At the band's edges, 500 from the centre, the octagon is about 1586 wide, and 2000 in the
  // middle. That gives about 1.79 million square twips, between the two limits.
  EXPECT_GT(ShapeArea(0), 1000.0 * 1500);
  EXPECT_LT(ShapeArea(0), 1000.0 * 2000);
}

// The two octagons are intersected although a text clip stands between them. The text clip is kept
// as it is and follows the resulting shape.
TEST_F(ClipContainerTest, TextClipsStayBesideTheIntersection) {
  Add(Octagon(2000, 2000, 1000));
  Add(TextClip(0, 0, 10000, 10000));
  Add(Octagon(2500, 2000, 1000));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 2);
  EXPECT_EQ(clip.GetChildAt(0)->GetType(), PDFOBJ_SHAPE);
  EXPECT_EQ(clip.GetChildAt(1)->GetType(), PDFOBJ_DOMAIN);
  // A first child that is a text clip stops the intersection.
  PDFClipContainer textFirst;
  std::unique_ptr<PDFObjectDomain> text = TextClip(0, 0, 10, 10);
  ASSERT_TRUE(textFirst.AddObject(text));
  // The octagons' centres are 600 apart with a radius of 1000, so they overlap and could be
  // intersected. Three children afterwards show that they were left alone.
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<PDFShape> s = Octagon(2000 + 600 * i, 2000, 1000);
    ASSERT_TRUE(textFirst.AddObject(s));
  }
  textFirst.ReduceClipPaths(kPageBox, true);
  EXPECT_EQ(textFirst.ChildCount(), 3);
}

TEST_F(ClipContainerTest, EqualityFollowsTheChildrenInOrder) {
  auto make = [](std::vector<uint32_t> signatures) {
    auto c = std::make_unique<PDFClipContainer>();
    int i = 0;
    for (uint32_t sig : signatures) {
      std::unique_ptr<PDFShape> s = TwipsRect(0, 0, 100 + 10 * i, 100);
      s->AddSegment(tPathSegment::MoveTo(i, i), true);  // page-space points tell them apart
      s->pathSignature = sig;
      c->AddObject(s);
      ++i;
    }
    return c;
  };
  auto a = make({1, 2});
  auto b = make({1, 2});
  // The container's signature is built from its children's: 1 and 2 give 3.
  EXPECT_EQ(a->signature, 3u);
  EXPECT_TRUE(a->IsEqual(*b));
  // The same paths in the other order are not equal.
  auto c = std::make_unique<PDFClipContainer>();
  // Counts down, so the copies go in with the second child first.
  for (int k = 1; k >= 0; --k) {
    std::unique_ptr<PDFObject> copy = a->GetChildAt(k)->Clone();
    // Cloned shapes have signature 0, so each copy gets its original's value back. Only the order
    // then differs between the two containers.
    static_cast<PDFShape&>(*copy).pathSignature = a->GetChildAt(k) == a->GetChildAt(0) ? 1 : 2;
    c->AddObject(copy);
  }
  EXPECT_FALSE(a->IsEqual(*c));
  // A copy holds copies of the children (their signatures 0).
  std::unique_ptr<PDFObject> clone = a->Clone();
  ASSERT_TRUE(clone);
  auto& cc = static_cast<PDFClipContainer&>(*clone);
  EXPECT_EQ(cc.ChildCount(), 2);
  EXPECT_EQ(cc.refCount, 0);
  // The copied container keeps the signature 3 even though its children's own signatures are 0,
  // and it starts with no references.
  EXPECT_EQ(cc.signature, 3u);
  EXPECT_NE(cc.GetChildAt(0), a->GetChildAt(0));
}

// Reserve rounds up to the next multiple of four, so 5 gives 8. The ninth child then goes past
// that capacity and forces the list to grow, again to a multiple of four.
TEST_F(ClipContainerTest, ReserveGrowsInBlocksOfFour) {
  EXPECT_TRUE(clip.Reserve(5));
  EXPECT_EQ(clip.children.capacity(), 8u);
  for (int i = 0; i < 9; ++i) Add(TwipsRect(0, 0, 10, 10));
  EXPECT_EQ(clip.children.capacity() % 4, 0u);
}

TEST_F(ClipContainerTest, ManyVerticesAndHugeCoordinatesReduceQuickly) {
  // A star with 4000 corners that alternate between 2000 and 3000 twips from the centre, so its
  // outline crosses the octagon of radius 2500 again and again.
  std::vector<IntPoint> star;
  for (int i = 0; i < 4000; ++i) {
    const double a = i * 2 * std::numbers::pi / 4000;
    const double r = i % 2 ? 3000 : 2000;
    star.push_back({6000 + static_cast<int32_t>(r * std::cos(a)), 8000 + static_cast<int32_t>(r * std::sin(a))});
  }
  Add(Polygon(star));
  // Everything below the star's centre, across the whole int32_t range. The width of this path,
  // INT32_MAX - INT32_MIN, does not fit in 32 bits. All three paths share an area below y 8000, so
  // one shape with a positive area must remain.
  Add(Polygon({{INT32_MIN, 8000}, {INT32_MAX, 8000}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}}));
  Add(Octagon(6000, 8000, 2500));
  clip.ReduceClipPaths(kPageBox, true);
  ASSERT_EQ(clip.ChildCount(), 1);
  EXPECT_GT(ShapeArea(0), 0);
}

}  // namespace
