// Lines, polylines, polygons, Beziers and rectangles: the path each record
// puts on the page (checked on the content stream, in points of a page
// without header: x as is, y = 792 - y), and a rendered spool page.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/TestCommand.h"

using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::PathOps;
using emffixture::PlaybackPrinter;
using emffixture::PolyRecord;
using emffixture::Pt;
using emffixture::Words;

namespace {

// The high bit marks a stock object instead of a handle from the file: with 5 it is the null
// brush, with 8 the null pen. The cast is needed because the value does not fit a signed literal.
constexpr std::int32_t kStock = static_cast<std::int32_t>(0x80000000u);

TEST(Spl2PdfPaths, RecordsOutsideABracket) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    const char* ops;
  };
  // The painting operator shows the choice made: S strokes, B* fills by the even-odd rule and
  // strokes, B does so with winding fill, and n ends the path without painting. A Bezier takes a
  // start point and groups of three, so of five points the last is dropped. After a bezier-to with
  // four points the next line still starts at 9 783, the old position.
  const Case cases[] = {
      {"line from the current position",
       {Words(27, {10, 10}), Words(54, {20, 10})},
       "10 782 m\n20 782 l\nS\n"},
      {"polyline, 16-bit points",
       {PolyRecord(87, {{0, 0}, {5, 5}, {9, 0}}, true)},
       "0 792 m\n5 787 l\n9 792 l\nS\n"},
      {"polyline-to starts at the current position",
       {Words(27, {1, 2}), PolyRecord(6, {{3, 4}, {5, 6}}), Words(54, {7, 8})},
       "1 790 m\n3 788 l\n5 786 l\nS\n5 786 m\n7 784 l\nS\n"},
      {"polygon with the default white brush and black pen",
       {PolyRecord(3, {{0, 0}, {4, 0}, {4, 4}})},
       "0 792 m\n4 792 l\n4 788 l\nh\nB*\n"},
      {"polygon with winding fill",
       {Words(19, {2}), PolyRecord(3, {{0, 0}, {4, 0}, {4, 4}})},
       "0 792 m\n4 792 l\n4 788 l\nh\nB\n"},
      {"polygon with the null brush is stroked only",
       {Words(37, {kStock | 5}), PolyRecord(3, {{0, 0}, {4, 0}, {4, 4}})},
       "0 792 m\n4 792 l\n4 788 l\nh\nS\n"},
      {"polyline with the null pen is an invisible path",
       {Words(37, {kStock | 8}), PolyRecord(4, {{0, 0}, {1, 1}})},
       "0 792 m\n1 791 l\nn\n"},
      {"rectangle, counter-clockwise",
       {Words(43, {0, 0, 10, 20})},
       "10 792 m\n0 792 l\n0 772 l\n10 772 l\nh\nB*\n"},
      {"rectangle, clockwise",
       {Words(57, {2}), Words(43, {0, 0, 10, 20})},
       "10 772 m\n0 772 l\n0 792 l\n10 792 l\nh\nB*\n"},
      {"bezier: an incomplete last group is dropped",
       {PolyRecord(2, {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 4}})},
       "0 792 m\n1 791 2 791 3 792 c\nS\n"},
      {"bezier-to with four points",
       {Words(27, {9, 9}), PolyRecord(5, {{1, 1}, {2, 1}, {3, 0}, {4, 4}}), Words(54, {0, 0})},
       "9 783 m\n1 791 2 791 3 792 c\nS\n9 783 m\n0 792 l\nS\n"},
      {"poly-polygon",
       {[] {
         Bytes d;
         // Four words of bounds, 2 polygons, 5 points in total, then the sizes 3 and 2. Each
         // polygon becomes a closed subpath, and one B* paints both together so that the fill rule
         // works across them.
         for (std::uint32_t w : {0u, 0u, 0u, 0u, 2u, 5u, 3u, 2u}) emffixture::PutU32(d, w);
         for (std::int32_t v : {0, 0, 1, 0, 1, 1, 5, 5, 6, 6})
           emffixture::PutU32(d, static_cast<std::uint32_t>(v));
         return emffixture::Record(8, d);
       }()},
       "0 792 m\n1 792 l\n1 791 l\nh\n5 787 m\n6 786 l\nh\nB*\n"},
      {"polydraw with a closed figure and a curve",
       {[] {
         Bytes d;
         for (std::uint32_t w : {0u, 0u, 0u, 0u, 6u}) emffixture::PutU32(d, w);
         for (std::int32_t v : {0, 0, 2, 0, 2, 2, 4, 4, 5, 4, 6, 0})
           emffixture::PutU32(d, static_cast<std::uint32_t>(v));
         // One type byte for each point: 6 moves, 3 draws a line and closes the figure, and three
         // 4s form one curve. The last figure is not closed, so it has no h.
         d += std::string("\x06\x03\x06\x04\x04\x04", 6);
         return emffixture::Record(56, d);
       }()},
       "0 792 m\n2 792 l\nh\n2 790 m\n4 788 5 788 6 792 c\nS\n"},
      {"points beyond the record are not drawn",
       {[] {
         Bytes d;
         // Announces 1000 points but holds a single one. The whole record is dropped, not just the
         // points that are absent.
         for (std::uint32_t w : {0u, 0u, 0u, 0u, 1000u, 1u, 2u}) emffixture::PutU32(d, w);
         return emffixture::Record(4, d);
       }()},
       ""},
      {"poly counts beyond the points are not drawn",
       {[] {
         Bytes d;
         // One polyline and one point in total, yet the polyline's own size says 9. The sizes have
         // to be checked against the total as well as the total against the record.
         for (std::uint32_t w : {0u, 0u, 0u, 0u, 1u, 1u, 9u, 0u, 0u}) emffixture::PutU32(d, w);
         return emffixture::Record(7, d);
       }()},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    for (const Bytes& r : c.records) p.Play(r);
    // The expected strings hold path operators alone; on a mismatch the full content is printed,
    // with colours and pen settings.
    EXPECT_EQ(PathOps(p.content()), c.ops) << p.content();
  }
}

TEST(Spl2PdfPaths, CurrentPosition) {
  struct Case {
    const char* name;
    bool bracket;
    std::vector<Bytes> records;
    std::int32_t x, y;
  };
  // Inside a bracket neither the move nor the line touches the stored position, which stays at 0,
  // 0. A bezier-to with four points draws its one whole group but leaves the position at 7, 7, as
  // the count is not a multiple of three.
  const Case cases[] = {
      {"line-to moves it", false, {Words(27, {10, 10}), Words(54, {20, 10})}, 20, 10},
      {"line-to inside a bracket does not", true, {Words(27, {10, 10}), Words(54, {20, 10})}, 0, 0},
      {"polyline-to ends at its last point", false, {PolyRecord(6, {{3, 4}, {5, 6}})}, 5, 6},
      {"bezier-to with a complete group", false, {PolyRecord(5, {{1, 1}, {2, 1}, {3, 0}})}, 3, 0},
      {"bezier-to with an incomplete group",
       false,
       {Words(27, {7, 7}), PolyRecord(5, {{1, 1}, {2, 1}, {3, 0}, {4, 4}})},
       7,
       7},
      {"polyline leaves it", false, {Words(27, {7, 7}), PolyRecord(4, {{1, 1}, {2, 2}})}, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    // Opens the bracket first, so that all records of the case fall inside it.
    if (c.bracket) p.Play(59, {});
    for (const Bytes& r : c.records) p.Play(r);
    EXPECT_EQ(p.printer.current()->currentX, c.x);
    EXPECT_EQ(p.printer.current()->currentY, c.y);
  }
}

TEST(Spl2PdfPaths, BracketCollectsAndPainters) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    const char* ops;
  };
  // Records 59 and 60 open and close the bracket, and 62, 63 and 64 fill, fill and stroke, or
  // stroke what it collected. Within it a line adds no S of its own, so the path is painted once
  // at the end. After an abort (68) the later fill finds no path and writes nothing.
  const Case cases[] = {
      {"line inside a bracket adds only a lineto",
       {Words(59, {}), Words(27, {10, 10}), Words(54, {20, 10}), Words(61, {}), Words(60, {}),
        Words(64, {0, 0, 0, 0})},
       "10 782 m\n20 782 l\nh\nS\n"},
      {"stroke and fill, winding",
       {Words(19, {2}), Words(59, {}), Words(43, {0, 0, 1, 1}), Words(60, {}), Words(63, {0, 0, 0, 0})},
       "1 792 m\n0 792 l\n0 791 l\n1 791 l\nh\nB\n"},
      {"abort discards the path",
       {Words(59, {}), Words(43, {0, 0, 1, 1}), Words(68, {}), Words(62, {0, 0, 0, 0})},
       ""},
      {"close figure outside a bracket is ignored", {Words(61, {}), Words(62, {0, 0, 0, 0})}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    for (const Bytes& r : c.records) p.Play(r);
    EXPECT_EQ(PathOps(p.content()), c.ops) << p.content();
    // Neither painting nor aborting may leave a bracket open, or the next records would be
    // collected instead of drawn.
    EXPECT_FALSE(p.printer.pathBracket());
  }
}

TEST(Spl2PdfPaths, GraphicsState) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // Dashes scale with the pen width and depend on the caps. Round caps add half a width at either
  // end, so a dot of width 2 is a dash of length 0 with a gap of 4; flat caps add nothing and need
  // [2 2]. In the style, 0x202 is flat caps plus dots, and 0x103 is square caps plus dash-dot.
  const Case cases[] = {
      {"dotted pen, round caps",
       {Words(38, {1, 2, 2, 0, 0}), Words(37, {1})},
       {"[0 4] 0 d\n", "1 J\n", "2 w\n"},
       {}},
      {"dotted pen, flat caps",
       {Words(38, {1, 0x202, 2, 0, 0}), Words(37, {1})},
       {"[2 2] 0 d\n", "0 J\n"},
       {}},
      {"dash-dot pen, square caps",
       {Words(38, {1, 0x103, 1, 0, 0}), Words(37, {1})},
       {"[2 2 0 2] 0 d\n", "2 J\n"},
       {}},
      {"solid pen has no dash", {Words(38, {1, 0, 3, 0, 0}), Words(37, {1})}, {"3 w\n", "1 j\n"}, {" d\n"}},
      {"cosmetic dashed pen is drawn solid",
       {Words(38, {1, 1, 0, 0, 0}), Words(37, {1})},
       {"0 w\n"},
       {" d\n"}},
      {"miter limit below 1 becomes 10",
       {[] {
         Bytes d;
         emffixture::PutF32(d, 0.5f);
         return emffixture::Record(58, d);
       }()},
       {"10 M\n"},
       {}},
      {"pen and brush colours",
       {Words(38, {1, 0, 1, 0, 0x0000FF}), Words(37, {1}), Words(39, {2, 0, 0x00FF00, 0}), Words(37, {2})},
       {"1 0 0 RG\n", "0 1 0 rg\n"},
       {}},
      {"null brush fills black on a path", {Words(37, {kStock | 5})}, {"0 0 0 rg\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    for (const Bytes& r : c.records) p.Play(r);
    // Every case paints the same triangle through a bracket with stroke and fill, so both the pen
    // and the brush settings have to reach the content stream.
    p.Play(59, {});
    p.Play(PolyRecord(3, {{0, 0}, {4, 0}, {4, 4}}));
    p.Play(60, {});
    p.Play(63, {0, 0, 0, 0});
    for (const char* s : c.present)
      EXPECT_NE(p.content().find(s), std::string::npos) << s << "\n" << p.content();
    for (const char* s : c.absent)
      EXPECT_EQ(p.content().find(s), std::string::npos) << s << "\n" << p.content();
  }
}

// Corners of a rectangle are mitred (0 j) for the default pen, although paths drawn with such a
// pen otherwise use round joins (1 j). A pen from record 95 names its join itself and must keep
// it.
TEST(Spl2PdfPaths, RectangleMitresOnlyForCreatePenPens) {
  PlaybackPrinter p;
  p.Play(43, {0, 0, 1, 1});
  EXPECT_NE(p.content().find("0 j\n"), std::string::npos) << p.content();
  // The join is changed just for this one rectangle. If the style stayed altered, later lines
  // would get mitred corners too.
  EXPECT_EQ(p.printer.current()->pen.style, 0u);  // restored afterwards

  PlaybackPrinter ext;
  // The sixth word is the style: 0x10000 for a geometric pen and 0x1000 for the bevel join, which
  // PDF writes as 2 j.
  ext.Play(95, {1, 0, 0, 0, 0, 0x00011000, 1, 0, 0, 0, 0});  // bevel join
  ext.Play(37, {1});
  ext.Play(43, {0, 0, 1, 1});
  EXPECT_NE(ext.content().find("2 j\n"), std::string::npos) << ext.content();
}

// The pixel at 3, 4 covers x from 3 to 4 and y from 4 to 5, so the box reaches from 788 down to
// 787. It is filled but not stroked.
TEST(Spl2PdfPaths, SetPixelFillsOneDeviceUnit) {
  PlaybackPrinter p;
  p.Play(15, {3, 4, 0x0000FF});
  EXPECT_EQ(PathOps(p.content()), "4 788 m\n3 788 l\n3 787 l\n4 787 l\nh\nf*\n");
  EXPECT_NE(p.content().find("1 0 0 rg\n"), std::string::npos);
  EXPECT_EQ(p.printer.current()->brush.color, 0xFFFFFFu);  // state restored
  // The temporary colour is set on a saved state. A depth of 1 shows that the state was popped
  // again.
  EXPECT_EQ(p.printer.stackDepth(), 1u);
}

// Follows a page from spool file to pixels, which catches errors that operator checks miss, such
// as a wrong scale or a flipped page.
TEST(Spl2PdfPaths, RenderedSpoolPage) {
  testsupport::TempFolder dir{"spl2pdf-render"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  // At 600 dpi on Letter: a black rectangle over the top-left inch and a
  // thick red horizontal line across the middle of the page.
  const Bytes emf = EmfPage::Letter600()
                        .CreateBrush(1, 0, 0x000000)
                        .Select(1)
                        .Select(0x80000008)  // no outline
                        .Rectangle(0, 0, 600, 600)
                        .CreatePen(2, 0x200, 60, 0x0000FF)  // flat caps, 0.1 inch wide, red
                        .Select(2)
                        .Add(27, {600, 3300})
                        .Add(54, {4500, 3300})
                        .Finish();
  const std::string spl = (dir / "in.spl").string(), pdf = (dir / "out.pdf").string();
  testsupport::WriteFile(spl, emffixture::SpoolFile().Devmode(220, 600, 600).Page(emf).bytes());
  PrintPdfSettings settings;
  ASSERT_TRUE(spl2pdf::CreatePdfFromSpool(spl.c_str(), pdf.c_str(), &settings, nullptr, nullptr));
  int status = 0;
  // At 72 dpi one pixel is one point, so probe positions can be read as points from the top left
  // corner.
  testsupport::RunCommand("pdftoppm -r 72 " + testsupport::ShellQuote(pdf) + " " +
                              testsupport::ShellQuote((dir / "page").string()) + " 2>&1",
                          &status);
  ASSERT_EQ(status, 0);
  emffixture::Raster img;
  ASSERT_TRUE(img.Load((dir / "page-1.ppm").string()));
  ASSERT_EQ(img.width, 612);
  ASSERT_EQ(img.height, 792);
  struct Probe {
    const char* name;
    int x, y;
    std::array<int, 3> rgb;
  };
  // The rectangle ends at 600 / 600 * 72 = 72 pixels. The line lies at 3300 / 600 * 72 = 396 and
  // is 7.2 pixels thick, from 392.4 to 399.6, so 380 is clear of it. It ends at 4500 / 600 * 72 =
  // 540, before the probe at 560.
  const Probe probes[] = {
      {"inside the rectangle", 36, 36, {0, 0, 0}},
      {"right of the rectangle", 100, 36, {255, 255, 255}},
      {"on the line", 300, 396, {255, 0, 0}},
      {"above the line", 300, 380, {255, 255, 255}},
      {"beyond the line's flat end", 560, 396, {255, 255, 255}},
  };
  for (const Probe& pr : probes) {
    SCOPED_TRACE(pr.name);
    emffixture::ExpectPixel(img, pr.x, pr.y, pr.rgb);
  }
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
