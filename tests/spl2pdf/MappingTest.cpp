// Logical units to PDF points: map modes, extents, origins, world transforms
// and the page matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "PlaybackSupport.h"

using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::PlaybackPrinter;

namespace {

// Packs the matrix as floats. Record 35, which sets the transform, takes the matrix alone; record
// 36, which modifies it, needs a mode after it, so the default of -1 means that no mode is
// written.
Bytes Xform(std::uint32_t type, std::initializer_list<float> m, std::int32_t mode = -1) {
  Bytes d;
  for (float f : m) emffixture::PutF32(d, f);
  if (mode >= 0) emffixture::PutU32(d, static_cast<std::uint32_t>(mode));
  return emffixture::Record(type, d);
}

// Where a logical point lands, in points.
std::pair<double, double> Map(const spl2pdf::PDFPrinter& printer, std::int32_t x, std::int32_t y) {
  // TransformPoint works in place: it takes whole logical units and leaves 16.16 points in the
  // same fields, hence the division by 65536.
  spl2pdf::PathElement e;
  e.x0 = x;
  e.y0 = y;
  printer.TransformPoint(false, &e);
  return {e.x0 / 65536.0, e.y0 / 65536.0};
}

TEST(Spl2PdfMapping, LogicalPointsToPagePoints) {
  struct Case {
    const char* name;
    bool header;  // play the Letter 600 dpi header first
    std::vector<Bytes> records;
    std::int32_t x, y;
    double px, py;
    // The metric modes go through the header's whole millimetres (216 x 279
    // for 215.9 x 279.4), so they land within a few hundredths of a point.
    double tolerance = 1e-3;
  };
  using emffixture::Words;
  // At 600 dpi a device unit is 72 / 600 = 0.12 points, so 5100 gives 612. With origins, 200 * 500
  // / 1000 + 100 = 200 device units, or 24 points; in y, 200 * -500 / 1000 + 100 = 0, the top of
  // the page at 792. For the modify modes, x = 0 gives (0 + 10) * 2 = 20 in mode 2 and 0 * 2 + 10
  // = 10 in mode 3.
  const Case cases[] = {
      {"no header: one point per unit, y turned", false, {}, 10, 20, 10, 772},
      {"MM_TEXT at 600 dpi", true, {}, 5100, 0, 612, 792},
      {"MM_ANISOTROPIC with origins",
       true,
       {Words(17, {8}), Words(9, {1000, 1000}), Words(11, {500, -500}), Words(12, {100, 100})},
       200,
       200,
       200 * 0.12,
       792},
      {"window origin", true, {Words(10, {50, 0})}, 100, 0, 6, 792},
      {"MM_LOMETRIC: 0.1 mm", true, {Words(17, {2})}, 254, -254, 72, 792 - 72, 0.15},
      {"MM_HIMETRIC: 0.01 mm", true, {Words(17, {3})}, 2540, 0, 72, 792, 0.05},
      {"MM_LOENGLISH: 0.01 inch", true, {Words(17, {4})}, 100, 0, 72, 792, 0.05},
      {"MM_TWIPS", true, {Words(17, {6})}, 1440, 0, 72, 792, 0.05},
      {"unknown map mode changes nothing", true, {Words(17, {9})}, 5100, 0, 612, 792},
      {"window extent ignored in MM_TEXT", true, {Words(9, {2, 2})}, 5100, 0, 612, 792},
      {"viewport scale ignored in MM_LOMETRIC",
       true,
       {Words(17, {2}), Words(31, {2, 1, 2, 1})},
       254,
       0,
       72,
       792,
       0.05},
      {"world transform: scale 2", false, {Xform(35, {2, 0, 0, 2, 0, 0})}, 5, 0, 10, 792},
      {"modify mode 2: translation before the scale",
       false,
       {Xform(35, {2, 0, 0, 2, 0, 0}), Xform(36, {1, 0, 0, 1, 10, 0}, 2)},
       0,
       0,
       20,
       792},
      {"modify mode 3: translation after the scale",
       false,
       {Xform(35, {2, 0, 0, 2, 0, 0}), Xform(36, {1, 0, 0, 1, 10, 0}, 3)},
       0,
       0,
       10,
       792},
      {"modify mode 1: identity",
       false,
       {Xform(35, {2, 0, 0, 2, 0, 0}), Xform(36, {0, 0, 0, 0, 0, 0}, 1)},
       3,
       0,
       3,
       792},
      {"modify with an unknown mode changes nothing",
       false,
       {Xform(35, {2, 0, 0, 2, 0, 0}), Xform(36, {1, 0, 0, 1, 10, 0}, 9)},
       1,
       0,
       2,
       792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    if (c.header) p.Play(EmfPage::Letter600().header());
    // Order matters: the map mode comes before the extents, because extents set in MM_TEXT are
    // ignored.
    for (const Bytes& r : c.records) p.Play(r);
    const auto [px, py] = Map(p.printer, c.x, c.y);
    EXPECT_NEAR(px, c.px, c.tolerance);
    EXPECT_NEAR(py, c.py, c.tolerance);
  }
}

// Looks at the stored extents directly, since a mapped point would not show which of them was
// rounded, clamped or left alone.
TEST(Spl2PdfMapping, Extents) {
  using emffixture::Words;
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    std::int32_t wx, wy, vx, vy;
  };
  // Scaling uses integers: 500 * 1 / 1000 is 0 and is raised to 1, and 2000000000 * 4 is clamped
  // to INT32_MAX. In the balanced case 1000 pixels measure 1000 * 216 / 5100 = 42.35 mm across but
  // 1000 * 279 / 6600 = 42.27 mm down, so the wider side shrinks to 998.
  const Case cases[] = {
      {"scale to zero becomes 1",
       {Words(17, {8}), Words(9, {500, 500}), Words(32, {1, 1000, 1, 1000})},
       1,
       1,
       1,
       1},
      {"scale with yNum 0", {Words(17, {8}), Words(9, {500, 500}), Words(32, {2, 1, 0, 1})}, 1000, 1, 1, 1},
      {"scale with a zero denominator is ignored",
       {Words(17, {8}), Words(9, {500, 500}), Words(32, {2, 0, 1, 1})},
       500,
       500,
       1,
       1},
      {"large scale stays in range",
       {Words(17, {8}), Words(9, {2000000000, 1}), Words(32, {4, 1, 1, 1})},
       INT32_MAX,
       1,
       1,
       1},
      {"zero extent is ignored", {Words(17, {8}), Words(9, {0, 5})}, 1, 1, 1, 1},
      {"isotropic twice keeps the first", {Words(17, {7}), Words(17, {7})}, 2160, 2790, 5100, -6600},
      {"isotropic extents are balanced",
       {Words(17, {7}), Words(9, {1000, 1000}), Words(11, {1000, 1000})},
       1000,
       1000,
       998,
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(EmfPage::Letter600().header());
    for (const Bytes& r : c.records) p.Play(r);
    const spl2pdf::DCState& s = *p.printer.current();
    EXPECT_EQ(s.windowExtX, c.wx);
    EXPECT_EQ(s.windowExtY, c.wy);
    EXPECT_EQ(s.viewportExtX, c.vx);
    EXPECT_EQ(s.viewportExtY, c.vy);
  }
}

// Record 33 saves the state and record 34 with -1 restores the latest one. The transform belongs
// to that state, so the scale of 3 has to vanish with the restore.
TEST(Spl2PdfMapping, TransformsFollowTheStateStack) {
  PlaybackPrinter p;
  p.Play(33, {});
  p.Play(Xform(35, {3, 0, 0, 3, 0, 0}));
  EXPECT_NEAR(Map(p.printer, 1, 0).first, 3, 1e-6);
  p.Play(34, {-1});
  EXPECT_NEAR(Map(p.printer, 1, 0).first, 1, 1e-6);
}

TEST(Spl2PdfMapping, PointsAreTransformedOnceAndStayInRange) {
  PlaybackPrinter p;
  spl2pdf::PathElement e;
  e.x0 = 10;
  p.printer.TransformPoint(false, &e);
  const std::int32_t once = e.x0;
  // A second call must leave the element alone. Otherwise the value already in 16.16 would be
  // taken for logical units and scaled again.
  p.printer.TransformPoint(false, &e);
  EXPECT_EQ(e.x0, once);

  // The product is far beyond what 16.16 in 32 bits can hold, so both coordinates have to stop at
  // the limit instead of wrapping round.
  p.Play(Xform(35, {1e30f, 0, 0, 1e30f, 0, 0}));
  spl2pdf::PathElement far;
  far.x0 = 1000;
  far.y0 = -1000;
  p.printer.TransformPoint(false, &far);
  EXPECT_EQ(far.x0, INT32_MAX);
  EXPECT_EQ(far.y0, INT32_MAX);  // y turned up
}

TEST(Spl2PdfMapping, HeaderWithoutDeviceSizeKeepsTheScale) {
  PlaybackPrinter p;
  // The four zeros leave no device size to derive a scale from. The scale keeps its initial 1.0,
  // and the metric mode below must not turn the zero size into an infinite or undefined
  // coordinate.
  p.Play(EmfPage(21590, 27940, 0, 0, 0, 0).header());
  p.Play(emffixture::Words(17, {2}));  // MM_LOMETRIC over a zero millimetre size
  const auto [x, y] = Map(p.printer, 10, 10);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  EXPECT_EQ(p.printer.xScale(), 1.0);
}

}  // namespace
