// EMR_FLATTENPATH and EMR_WIDENPATH on the open path: the elements they
// leave, and a widened path filled next to the same path stroked by the PDF
// renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"

using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::PlaybackPrinter;
using emffixture::PolyRecord;
using emffixture::Pt;
using emffixture::Words;
using spl2pdf::PointArray;

namespace {

// Round caps and round joins have the value zero, so kGeometric alone asks for both. A style
// without kGeometric is a cosmetic pen.
constexpr std::uint32_t kGeometric = 0x10000, kFlat = 0x200, kSquare = 0x100, kBevel = 0x1000,
                        kMiter = 0x2000;

// EMR_EXTCREATEPEN of a solid pen: index 1, style, width, colour.
Bytes ExtPen(std::uint32_t style, std::int32_t width, std::uint32_t color = 0) {
  // The four zeros after the index are the offsets and sizes of a brush bitmap, which a solid pen
  // does not have. The index is fixed, so tests select handle 1 after playing this record.
  return Words(95, {1, 0, 0, 0, 0, static_cast<std::int32_t>(style), width, 0,
                    static_cast<std::int32_t>(color), 0, 0});
}

Bytes MiterLimit(float limit) {
  Bytes d;
  // The limit is stored as the bits of a float: 1.5 goes out as 0x3FC00000.
  emffixture::PutF32(d, limit);
  return emffixture::Record(58, d);
}

// Gives one letter per element, so a whole outline can be compared as a string. Every kind other
// than the three named reads as 'h'.
std::string Kinds(const PointArray& a) {
  std::string s;
  for (const auto& e : a)
    s += e.kind == spl2pdf::kMoveTo    ? 'm'
         : e.kind == spl2pdf::kLineTo  ? 'l'
         : e.kind == spl2pdf::kCurveTo ? 'c'
                                       : 'h';
  return s;
}

// Plays the records of a path bracket around the drawing records, then the
// record after it (flatten or widen).
void Bracket(PlaybackPrinter& p, const std::vector<Bytes>& drawing, std::uint32_t after) {
  // Records 59 and 60 open and close the bracket. The last record is played after the closing one
  // because widening inside an open bracket leaves the path alone, as a later test checks.
  p.Play(59, {});
  for (const Bytes& r : drawing) p.Play(r);
  p.Play(60, {});
  p.Play(after, {});
}

TEST(Spl2PdfFlatten, CurvesBecomeLines) {
  struct Case {
    const char* name;
    std::vector<Bytes> drawing;
    const char* kinds;
    const char* log;
  };
  const Case cases[] = {
      {"a path without curves stays", {Words(43, {0, 0, 10, 10})}, "mlllh", "FlattenPath: 5 -> 5\n"},
      {"a curve with its control points on the chord is one line",
       {PolyRecord(2, {{0, 0}, {10, 0}, {20, 0}, {30, 0}})},
       "ml",
       "FlattenPath: 2 -> 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    Bracket(p, c.drawing, 65);
    EXPECT_EQ(Kinds(p.printer.current()->path), c.kinds);
    // The log line carries the element counts before and after, so it shows that the flattening
    // ran even where the path keeps its shape.
    EXPECT_NE(p.Log().find(c.log), std::string::npos) << p.Log();
  }
}

TEST(Spl2PdfFlatten, LinesFollowTheCurveWithinHalfAPoint) {
  PlaybackPrinter p;
  const Pt q[4] = {{0, 0}, {0, 300}, {300, 300}, {300, 0}};
  Bracket(p, {PolyRecord(2, {q[0], q[1], q[2], q[3]})}, 65);
  const PointArray& path = p.printer.current()->path;
  // Guards the distance checks below against a path with too few lines to say anything about the
  // curve.
  ASSERT_GT(path.count(), 8);
  for (const auto& e : path) {
    ASSERT_NE(e.kind, spl2pdf::kCurveTo);
    // The vertices must already be in page coordinates, because the distances below are measured
    // there.
    EXPECT_TRUE(e.transformed);
  }
  // Every vertex and every chord's middle lies within half a point of the
  // curve (y turned up by the page matrix).
  auto distance = [&](double x, double y) {
    double best = 1e9;
    // The curve moves at most 3 * 300 / 2000 = 0.45 between samples, so the nearest sample
    // overstates the true distance by no more than about 0.23, well inside the limit.
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, u = 1 - t;
      const double bx =
          u * u * u * q[0].x + 3 * u * u * t * q[1].x + 3 * u * t * t * q[2].x + t * t * t * q[3].x;
      // The top of the arch, at t = 0.5, has y = 225 in the drawing and 567 on the page.
      const double by =
          792 - (u * u * u * q[0].y + 3 * u * u * t * q[1].y + 3 * u * t * t * q[2].y + t * t * t * q[3].y);
      best = std::min(best, std::hypot(bx - x, by - y));
    }
    return best;
  };
  // Starts at 1 because each step needs the element before it as the start of its chord; element 0
  // is the moveto.
  for (int i = 1; i < path.count(); ++i) {
    const double x0 = path[i - 1].x0 / 65536.0, y0 = path[i - 1].y0 / 65536.0;
    const double x1 = path[i].x0 / 65536.0, y1 = path[i].y0 / 65536.0;
    EXPECT_LT(distance(x1, y1), 0.5);
    EXPECT_LT(distance((x0 + x1) / 2, (y0 + y1) / 2), 0.5);
  }
}

TEST(Spl2PdfWiden, OutlinesByCapsAndJoins) {
  struct Case {
    const char* name;
    std::vector<Bytes> setup;
    std::vector<Bytes> drawing;
    // The number of vertices tells the joins apart. A flat end takes two, a mitred corner three
    // and a bevelled one four, so one corner between two ends gives 2 + 3 + 2 = 7 or 2 + 4 + 2 =
    // 8. The closed square has no ends and 4 * 3 = 12 vertices, split into outlines of 4 and 8.
    const char* kinds;
  };
  // The miter ratio is 1 / sin(angle / 2). With a limit of 1.5, the 90 degree corner has 1.41 and
  // keeps its point, while the 60 degree corner has 2 and is cut off.
  const Case cases[] = {
      {"one segment with flat caps is a rectangle",
       {ExtPen(kGeometric | kFlat, 10)},
       {Words(27, {100, 100}), Words(54, {200, 100})},
       "mlllh"},
      {"a closed square with miter joins is two outlines",
       {ExtPen(kGeometric | kMiter, 10)},
       {Words(43, {100, 100, 200, 200})},
       "mlllhmlllllllh"},
      {"a figure of one moveto disappears",
       {ExtPen(kGeometric | kFlat, 10)},
       {Words(27, {5, 5}), Words(27, {100, 100}), Words(54, {200, 100})},
       "mlllh"},
      {"a 90 degree corner within the miter limit stays a miter",
       {ExtPen(kGeometric | kFlat | kMiter, 10), MiterLimit(1.5f)},
       {PolyRecord(4, {{100, 100}, {200, 100}, {200, 200}})},
       "mllllllh"},
      {"a 60 degree corner beyond the miter limit is bevelled",
       {ExtPen(kGeometric | kFlat | kMiter, 10), MiterLimit(1.5f)},
       {PolyRecord(4, {{100, 100}, {200, 100}, {150, 187}})},
       "mlllllllh"},
      {"bevel joins",
       {ExtPen(kGeometric | kFlat | kBevel, 10)},
       {PolyRecord(4, {{100, 100}, {200, 100}, {200, 200}})},
       "mlllllllh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    for (const Bytes& r : c.setup) p.Play(r);
    // The outline depends on the pen selected when the widen record is played, so the pen has to
    // be created and selected first.
    p.Play(37, {1});
    Bracket(p, c.drawing, 66);
    EXPECT_EQ(Kinds(p.printer.current()->path), c.kinds);
    EXPECT_NE(p.Log().find("WidenPath: "), std::string::npos);
  }
}

TEST(Spl2PdfWiden, FlatCappedSegmentCoversTheStroke) {
  PlaybackPrinter p;
  p.Play(ExtPen(kGeometric | kFlat, 10));
  p.Play(37, {1});
  Bracket(p, {Words(27, {100, 100}), Words(54, {200, 100})}, 66);
  const PointArray& path = p.printer.current()->path;
  ASSERT_EQ(path.count(), 5);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  // The fifth element only closes the figure, so the four corners are all that is measured.
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, path[i].x0 / 65536.0);
    maxX = std::max(maxX, path[i].x0 / 65536.0);
    minY = std::min(minY, path[i].y0 / 65536.0);
    maxY = std::max(maxY, path[i].y0 / 65536.0);
  }
  // Flat caps add nothing to the length, so x stays between 100 and 200. The pen reaches 5 to each
  // side of y = 100, which on the page is 792 - 105 = 687 up to 792 - 95 = 697.
  EXPECT_NEAR(minX, 100, 0.01);
  EXPECT_NEAR(maxX, 200, 0.01);
  EXPECT_NEAR(minY, 687, 0.01);
  EXPECT_NEAR(maxY, 697, 0.01);
}

TEST(Spl2PdfWiden, OnlyFlattensOrDoesNothing) {
  struct Case {
    const char* name;
    bool openBracket;
    std::uint32_t penStyle;
    const char* kinds;
    bool logged;
  };
  // Both cases play the same straight curve. The cosmetic pen turns it into one line without
  // logging a widening; in the open bracket it must remain a curve.
  const Case cases[] = {
      {"a cosmetic pen only flattens", false, kFlat, "ml", false},
      {"an open bracket leaves the path", true, kGeometric | kFlat, "mc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(ExtPen(c.penStyle, 10));
    p.Play(37, {1});
    p.Play(59, {});
    p.Play(PolyRecord(2, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    // Leaving this record out is what keeps the bracket open for the second case.
    if (!c.openBracket) p.Play(60, {});
    p.Play(66, {});
    const PointArray& path = p.printer.current()->path;
    EXPECT_EQ(Kinds(path), c.kinds);
    EXPECT_EQ(p.Log().find("WidenPath: ") != std::string::npos, c.logged);
  }
}

// A widened path filled by us and the same path stroked with the same pen by
// the PDF renderer, which strokes with its own implementation.
TEST(Spl2PdfWiden, FilledOutlineLooksLikeTheStroke) {
  testsupport::TempFolder dir{"spl2pdf-widen"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  struct Case {
    const char* name;
    std::uint32_t style;
  };
  const Case cases[] = {
      {"flat caps, miter joins", kGeometric | kFlat | kMiter},
      {"square caps, bevel joins", kGeometric | kSquare | kBevel},
      {"round caps, round joins", kGeometric},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) {
    for (bool widen : {true, false}) {
      // 100 mm across 2362 pixels is about 600 dpi, so the pen of 80 pixels is roughly 9.6 points
      // wide.
      EmfPage page(10000, 10000, 2362, 2362, 100, 100);
      // Fill mode 2 is winding. The outlines of the three figures overlap, and an alternate fill
      // would leave holes where they cross.
      page.Add(ExtPen(c.style, 80, 0x000000)).Select(1).Add(19, {2});
      // The brush has the pen's black, so the filled page and the stroked one can be compared as
      // ink.
      page.Add(Words(39, {2, 0, 0x000000, 0})).Select(2);
      page.Add(59, {});
      page.Poly(4, {{300, 300}, {1900, 500}, {600, 1100}, {2000, 1900}});
      page.Poly(2, {{300, 2000}, {300, 1400}, {1200, 1400}, {1200, 2100}});
      page.Rectangle(1500, 300, 2100, 900);
      page.Add(60, {});
      // The only difference between the two pages of a pair: widen and fill the path, or stroke it
      // directly.
      if (widen) {
        page.Add(66, {}).Add(62, {0, 0, 0, 0});
      } else {
        page.Add(64, {0, 0, 0, 0});
      }
      pages.push_back(page.Finish());
    }
  }
  ASSERT_TRUE(emffixture::ConvertEmfPages(pages, dir / "ours.pdf", dir.path()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Each case added its widened page first and its stroked page second, and page numbers start
    // at 1, so case 0 has pages 1 and 2 and case 2 has pages 5 and 6.
    const auto widened =
        emffixture::RenderPdfPage(dir / "ours.pdf", static_cast<int>(2 * i + 1), 50, dir.path());
    const auto stroked =
        emffixture::RenderPdfPage(dir / "ours.pdf", static_cast<int>(2 * i + 2), 50, dir.path());
    ASSERT_FALSE(widened.empty());
    ASSERT_FALSE(stroked.empty());
    const auto cmp = emffixture::CompareInk(widened, stroked, 1, 60);
    // Two blank pages would match perfectly, so a minimum of ink is required before the ratio
    // means anything.
    EXPECT_GT(cmp.ink, 2000);
    EXPECT_LT(cmp.Ratio(), 0.02) << cmp.unmatched << " of " << cmp.ink;
  }
  // This test has no fixture, so it clears the log path itself before the temporary folder goes
  // away.
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
