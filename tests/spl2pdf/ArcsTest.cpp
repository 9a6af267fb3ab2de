// Arcs, chords, pies, ellipses, angle arcs, arc-to and round rectangles:
// the Bezier geometry before the page matrix, the records' paths and
// current position, and pages rendered against LibreOffice's drawing of the
// same EMF.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"
#include "UemfFixtureSupport.h"

using emffixture::Bytes;
using emffixture::PathOps;
using emffixture::PlaybackPrinter;
using emffixture::Words;
using spl2pdf::PathElement;
using spl2pdf::PDFPrinter;
using spl2pdf::PointArray;

namespace {

// The comparison adds 0 or 1, so the result is the number of elements of that kind, 0 for an empty
// array.
int CountKind(const PointArray& a, int kind) {
  int n = 0;
  for (const PathElement& e : a) n += e.kind == kind;
  return n;
}

// The point an element ends at.
std::pair<int, int> EndOf(const PathElement& e) {
  // A curve keeps its two control points in x0, y0 and x1, y1 and its end in x2, y2. The other
  // kinds that the tests ask about, moveto and lineto, have their one point in x0, y0.
  return e.kind == spl2pdf::kCurveTo ? std::pair{e.x2, e.y2} : std::pair{e.x0, e.y0};
}

// Lays the integers down before the floats, which is the field order of the angle arc record (41):
// centre and radius, then start angle and sweep in degrees. Words cannot be used for that record,
// as it would store the angles as integers.
Bytes FloatRecord(std::uint32_t type, std::initializer_list<std::int32_t> ints,
                  std::initializer_list<float> floats) {
  Bytes d;
  for (std::int32_t v : ints) emffixture::PutU32(d, static_cast<std::uint32_t>(v));
  for (float f : floats) emffixture::PutF32(d, f);
  return emffixture::Record(type, d);
}

TEST(Spl2PdfArcs, QuarterArcHasTheCircleControlDistance) {
  PlaybackPrinter p;
  PointArray out;
  // Angle 0 (middle of the right edge) to -pi/2 (middle of the top edge),
  // counter-clockwise, on a circle of radius 1000.
  p.printer.AppendArcPath(out, -1000, -1000, 1000, 1000, 1000, 0, 0, -1000, PDFPrinter::kArcOpen);
  // Fatal on a mismatch, since the lines below index both elements.
  ASSERT_EQ(out.count(), 2);
  EXPECT_EQ(out[0].kind, spl2pdf::kMoveTo);
  EXPECT_EQ(EndOf(out[0]), (std::pair{1000, 0}));
  ASSERT_EQ(out[1].kind, spl2pdf::kCurveTo);
  // Control points lie 4/3 * tan(sweep / 4) radii from the ends along the tangents. For a quarter
  // circle sweep / 4 is pi / 8, so the factor is 4/3 * 0.41421 = 0.5523.
  const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8) * 1000;  // 552.3
  EXPECT_NEAR(out[1].x0, 1000, 1);
  EXPECT_NEAR(out[1].y0, -k, 1.5);  // negative values round up: -552.3 + 0.5 truncates to -551
  EXPECT_NEAR(out[1].x1, k, 1);
  EXPECT_NEAR(out[1].y1, -1000, 1);
  // Compared exactly, because the end is rounded like the control points: -1000 + 0.5 = -999.5
  // truncates to -999.
  EXPECT_EQ(EndOf(out[1]), (std::pair{0, -999}));
}

// Checks how a sweep is cut into curves at the quadrant boundaries, how the direction picks the
// way round, and which elements follow the last curve for an open arc (kind 0), a chord (1) and a
// pie (2).
TEST(Spl2PdfArcs, SweepsByDirectionAndKind) {
  struct Case {
    const char* name;
    int direction;
    int xs, ys, xe, ye;
    int kind;
    int curves;
    std::pair<int, int> end;  // of the last curve
    std::vector<int> tail;    // kinds after the curves
  };
  // The start and end points only give directions from the centre and may lie off the circle.
  // (1000, 400) is 1077 away, so the arc ends at 1000 / 1077 of it, (928, 371). That point is
  // inside a quadrant, so a full turn needs a part, three whole quarters and another part: five
  // curves.
  const Case cases[] = {
      {"equal radials on a quadrant boundary: four quarters", 1, 1000, 0, 1000, 0, 0, 4, {1000, 0}, {}},
      {"equal radials inside a quadrant: five curves", 1, 1000, 400, 1000, 400, 0, 5, {928, 371}, {}},
      {"clockwise takes the long way round", 2, 1000, 0, 0, -1000, 0, 3, {0, -1000}, {}},
      {"chord closes", 1, 1000, 0, -1000, 0, 1, 2, {-1000, 0}, {spl2pdf::kClosePath}},
      {"pie runs to the centre",
       1,
       1000,
       0,
       0,
       -1000,
       2,
       1,
       {0, -1000},
       {spl2pdf::kLineTo, spl2pdf::kClosePath}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    // The direction is read from the graphics state, not passed in: 1 is counter-clockwise, 2
    // clockwise. From the right middle to the top middle that makes one quarter or three.
    p.printer.current()->arcDirection = c.direction;
    PointArray out;
    p.printer.AppendArcPath(out, -1000, -1000, 1000, 1000, c.xs, c.ys, c.xe, c.ye, c.kind);
    EXPECT_EQ(CountKind(out, spl2pdf::kCurveTo), c.curves);
    // One moveto, the curves, then the tail. This has to hold before the indexing below, where
    // out[c.curves] is the last curve because the moveto takes index 0.
    ASSERT_EQ(out.count(), 1 + c.curves + static_cast<int>(c.tail.size()));
    EXPECT_EQ(out[0].kind, spl2pdf::kMoveTo);
    const auto end = EndOf(out[c.curves]);
    // A tolerance of 1 takes in the rounding of negative values, which gives -999 for -1000.
    EXPECT_NEAR(end.first, c.end.first, 1);
    EXPECT_NEAR(end.second, c.end.second, 1);
    for (size_t i = 0; i < c.tail.size(); ++i)
      EXPECT_EQ(out[1 + c.curves + static_cast<int>(i)].kind, c.tail[i]);
    if (c.kind == PDFPrinter::kArcPie) {
      // The box runs from -1000 to 1000 on both axes, so its centre is the origin.
      EXPECT_EQ(EndOf(out[1 + c.curves]), (std::pair{0, 0}));
    }
  }
}

// Left and right are both 10, so the box has height but no width, and no radial can be scaled to
// it.
TEST(Spl2PdfArcs, BoxesWithoutArea) {
  struct Case {
    const char* name;
    std::uint32_t type;
    const char* ops;
  };
  const Case cases[] = {
      {"arc adds nothing", 45, ""},
      {"chord adds nothing, not even its closepath", 46, ""},
      {"pie adds nothing", 47, ""},
      // Only its closepath, a path without a start point: nothing is painted.
      {"ellipse is only its closepath", 42, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    // An ellipse record holds just its box, while arc, chord and pie records also carry the start
    // and end points.
    if (c.type == 42) {
      p.Play(42, {10, 10, 10, 50});
    } else {
      p.Play(c.type, {10, 10, 10, 50, 0, 0, 5, 5});
    }
    EXPECT_EQ(PathOps(p.content()), c.ops);
  }
}

TEST(Spl2PdfArcs, EllipseStartsAtTheLeftMiddle) {
  struct Case {
    std::int32_t bottom;
    const char* first;  // the left edge's middle by integer division, y turned up
    int curves;
  };
  // With bottom 50 the middle is 25 and 792 - 25 = 767. With bottom 51 integer division gives 25
  // again, but the true centre is 25.5, so the start is slightly off the quadrant boundary and the
  // turn takes five curves instead of four.
  for (const Case& c : {Case{50, "0 767 m", 4}, Case{51, "0 767 m", 5}}) {
    SCOPED_TRACE(c.bottom);
    PlaybackPrinter p;
    p.Play(42, {0, 0, 100, c.bottom});
    const std::string ops = PathOps(p.content());
    EXPECT_EQ(ops.substr(0, ops.find('\n')), c.first);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 'c'), c.curves) << ops;
    // The figure is closed, then filled by the even-odd rule and stroked in one operator.
    EXPECT_NE(ops.find("h\nB*\n"), std::string::npos) << ops;
  }
}

TEST(Spl2PdfArcs, ArcToAndAngleArcMoveTheCurrentPosition) {
  struct Case {
    const char* name;
    bool bracket;
    std::vector<Bytes> records;
    std::int32_t x, y;
    int curves;
    const char* firstOps;  // moveto and lineto to the arc's start
  };
  // The arc-to starts at (300, 150), the right middle of its box, which is 792 - 150 = 642 on the
  // page, and ends at the top middle (200, 100). The angle arcs start at angle 0 of a circle of
  // radius 100 around (200, 200), that is (300, 200) or 592 on the page. No sweep comes back to
  // that point, and 90 degrees ends at (200, 100).
  const Case cases[] = {
      {"arc-to ends on the end radial",
       false,
       {Words(27, {0, 0}), Words(55, {100, 100, 300, 200, 300, 150, 200, 100})},
       200,
       100,
       1,
       "0 792 m\n300 642 l\n"},
      {"arc-to inside a bracket leaves it",
       true,
       {Words(55, {100, 100, 300, 200, 300, 150, 200, 100})},
       7,
       7,
       1,
       "0 792 m\n300 642 l\n"},
      {"angle arc of no sweep: line to the start and a full circle",
       false,
       {Words(27, {0, 0}), FloatRecord(41, {200, 200, 100}, {0.0f, 0.0f})},
       300,
       200,
       4,
       "0 792 m\n300 592 l\n"},
      {"angle arc of a quarter",
       false,
       {Words(27, {0, 0}), FloatRecord(41, {200, 200, 100}, {0.0f, 90.0f})},
       200,
       100,
       1,
       "0 792 m\n300 592 l\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    if (c.bracket) {
      // Record 59 opens a path bracket. The position is set to (7, 7) first, a point that lies on
      // none of the arcs, so a change by the arc-to would show.
      p.Play(27, {7, 7});
      p.Play(59, {});
    }
    for (const Bytes& r : c.records) p.Play(r);
    EXPECT_EQ(p.printer.current()->currentX, c.x);
    EXPECT_EQ(p.printer.current()->currentY, c.y);
    // Inside the bracket the figure is collected in the graphics state instead of being painted,
    // so its curves are counted there.
    if (c.bracket) {
      const PointArray& path = p.printer.current()->path;
      EXPECT_EQ(CountKind(path, spl2pdf::kCurveTo), c.curves);
      continue;
    }
    const std::string ops = PathOps(p.content());
    // rfind with position 0 can match at the very start and nowhere else, which makes this a
    // prefix test.
    EXPECT_EQ(ops.rfind(c.firstOps, 0), 0u) << ops;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 'c'), c.curves) << ops;
  }
}

TEST(Spl2PdfArcs, AngleArcDirectionAndBadRadii) {
  PlaybackPrinter p;
  p.Play(27, {0, 0});
  p.Play(FloatRecord(41, {200, 200, 100}, {0.0f, -90.0f}));
  // Clockwise on the page's logical axes: from angle 0 down to (200, 300).
  EXPECT_EQ(p.printer.current()->currentY, 300);
  // The negative sweep is drawn clockwise, yet the direction in the state must still be
  // counter-clockwise for the arcs that follow.
  EXPECT_EQ(p.printer.current()->arcDirection, 1);
  const std::string ops = PathOps(p.content());
  EXPECT_NE(ops.find(" 200 492 c\n"), std::string::npos) << ops;

  // A negative radius, and one that leaves the 32-bit range when added to the centre: 200 +
  // 0x7FFFFFF0 is above 0x7FFFFFFF. Both must be logged and leave the content without a path.
  for (std::int32_t radius : {-1, 0x7FFFFFF0}) {
    SCOPED_TRACE(radius);
    PlaybackPrinter bad;
    bad.Play(FloatRecord(41, {200, 200, radius}, {0.0f, 90.0f}));
    EXPECT_NE(bad.Log().find("AngleArc failed!\n"), std::string::npos);
    EXPECT_EQ(PathOps(bad.content()), "");
  }
}

TEST(Spl2PdfArcs, RoundRectCorners) {
  struct Case {
    const char* name;
    int direction;
    std::initializer_list<std::int32_t> words;
    const char* first;  // the figure's first point
    int lines;
  };
  // The figure starts on the right edge, half a corner height from the top: 20 / 2 = 10 gives 792
  // - 10 = 782. A corner height of 300 is cut to the box's 100, so the start is 50 down, at 742.
  // Clockwise it starts at the lower end of that edge, 100 - 10 = 90 down, at 702.
  const Case cases[] = {
      {"corners inside the box", 1, {0, 0, 200, 100, 40, 20}, "200 782 m", 3},
      {"corners larger than the box use the box", 1, {0, 0, 200, 100, 400, 300}, "200 742 m", 3},
      {"clockwise walks the figure backwards", 2, {0, 0, 200, 100, 40, 20}, "200 702 m", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(57, {c.direction});
    p.Play(44, c.words);
    const std::string ops = PathOps(p.content());
    EXPECT_EQ(ops.substr(0, ops.find('\n')), c.first) << ops;
    // One curve for each corner and three lines for the sides; the fourth side is left to the
    // closepath.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 'c'), 4);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 'l'), c.lines);
    EXPECT_NE(ops.find("h\nB*\n"), std::string::npos);
  }
}

// One page of elliptic records written by libUEMF, drawn by us and by
// LibreOffice. Round rectangles and angle arcs are left out: LibreOffice
// takes a round rectangle's corner size as the radius, where GDI takes it as
// the corner ellipse's size, and draws no angle arc.
TEST(Spl2PdfArcs, RenderedLikeLibreOffice) {
  testsupport::TempFolder dir{"spl2pdf-arcs"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  using emffixture::Rect;
  std::vector<std::string> emfs;
  // Both pages use the same boxes and radials, so the second one shows the complementary part of
  // the pie, chord and arcs.
  for (int direction : {1, 2}) {
    emffixture::UemfPage p(100, 100, 600);
    // Colours are COLORREFs with red in the low byte: a blue pen and a red brush.
    p.Select(p.Pen(U_PS_SOLID, 20, 0xFF0000)).Select(p.Brush(U_BS_SOLID, 0x0000FF));
    p.Add(U_EMRSETARCDIRECTION_set(direction));
    auto at = [&](double x, double y) { return point32_set(p.Px(x), p.Px(y)); };
    p.Add(U_EMRELLIPSE_set(Rect(p.Px(5), p.Px(5), p.Px(35), p.Px(25))));
    p.Add(U_EMRPIE_set(Rect(p.Px(45), p.Px(5), p.Px(85), p.Px(35)), at(85, 20), at(65, 5)));
    p.Add(U_EMRCHORD_set(Rect(p.Px(5), p.Px(40), p.Px(35), p.Px(70)), at(35, 48), at(5, 65)));
    p.Add(U_EMRARC_set(Rect(p.Px(45), p.Px(40), p.Px(85), p.Px(70)), at(45, 40), at(85, 70)));
    // Arc-to needs a position to draw its joining line from, and the line after it shows where the
    // arc left the position.
    p.Add(U_EMRMOVETOEX_set(at(5, 95)));
    p.Add(U_EMRARCTO_set(Rect(p.Px(10), p.Px(75), p.Px(40), p.Px(95)), at(10, 85), at(40, 85)));
    p.Add(U_EMRLINETO_set(at(45, 95)));
    emfs.push_back(p.Finish());
  }
  const auto cmp = emffixture::JudgeWithLibreOffice(dir.path(), emfs, 100, 100, 50, 60);
  ASSERT_EQ(cmp.size(), emfs.size());
  for (size_t i = 0; i < cmp.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "counter-clockwise" : "clockwise");
    // A blank page would have hardly anything to mismatch, so a minimum of ink is asked for beside
    // the ratio.
    EXPECT_GT(cmp[i].ink, 1500);
    EXPECT_LT(cmp[i].Ratio(), 0.02) << cmp[i].unmatched << " of " << cmp[i].ink;
  }
  // Moves the log off the temporary folder before dir goes out of scope.
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
