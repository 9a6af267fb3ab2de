// Path reading: path elements of small PDFs into shapes (segments, paint
// operations, colours, signatures, splitting, Darken forms), the folding of
// drawn rectangles, and the shape count over the sample PDFs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "tests/pdfl/PdfTestTools.h"
#include "tests/pdfreader/PathReadTestPdf.h"
#include "tests/support/Shortfalls.h"

namespace {

using pathread::PagePdf;
using pathread::Shapes;
using pathread::WalkPage;

constexpr pdfl::ASFixed F = pdfl::kFixedOne;

TEST(PathReadTest, FoldRectangleSubpathTable) {
  struct Case {
    const char* name;
    std::vector<int32_t> in, out;
  };
  const int32_t a = 10 * F, b = 20 * F, c = 110 * F, d = 70 * F;
  const std::vector<int32_t> rect = {5, a, b, c - a, d - b};
  const Case cases[] = {
      {"closed", {0, a, b, 1, c, b, 1, c, d, 1, a, d, 6}, rect},
      {"fourth-lineto", {0, a, b, 1, c, b, 1, c, d, 1, a, d, 1, a, b, 6}, rect},
      {"open", {0, a, b, 1, c, b, 1, c, d, 1, a, d}, rect},
      {"vertical-first", {0, a, b, 1, a, d, 1, c, d, 1, c, b, 6}, rect},
      {"after-other-subpath",
       {0, 0, 0, 1, F, 2 * F, 1, 3 * F, 0, 0, a, b, 1, c, b, 1, c, d, 1, a, d, 6},
       {0, 0, 0, 1, F, 2 * F, 1, 3 * F, 0, 5, a, b, c - a, d - b}},
      // A rectangle followed by another subpath is kept as drawn.
      {"followed", {0, a, b, 1, c, b, 1, c, d, 1, a, d, 6, 0, 0, 0, 1, F, F}, {0, a, b, 1, c, b, 1, c, d, 1, a, d, 6, 0, 0, 0, 1, F, F}},
      {"slanted", {0, a, b, 1, c, d, 1, c, 2 * d, 1, a, d, 6}, {0, a, b, 1, c, d, 1, c, 2 * d, 1, a, d, 6}},
      {"cut-off", {0, a, b, 1, c, b, 1, c}, {0, a, b, 1, c, b, 1, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<int32_t> data = k.in;
    FoldRectangleSubpath(data);
    EXPECT_EQ(data, k.out);
  }
}

TEST(PathReadTest, PathElementsBecomeShapes) {
  struct Case {
    const char* name;
    std::string content;
    size_t shapes;
    std::vector<int32_t> types;  // of the first shape's segments
    int32_t paintOp;
  };
  const Case cases[] = {
      {"re-f", "0 0 100 50 re f", 1, {kSegRectangle}, 2},
      {"lines-f", "0 0 m 100 0 l 100 50 l 0 50 l h f", 1, {kSegRectangle}, 2},
      {"lines-back-f", "0 0 m 100 0 l 100 50 l 0 50 l 0 0 l h f", 1, {kSegRectangle}, 2},
      {"stroke", "0 0 m 100 0 l 50 80 l S", 1, {kSegMoveTo, kSegLineTo, kSegLineTo}, 1},
      {"close-stroke", "0 0 m 100 0 l 50 80 l s", 1, {kSegMoveTo, kSegLineTo, kSegLineTo, kSegClosePath}, 1},
      {"fill-stroke", "1 0 0 rg 0 0 1 RG 0 0 m 100 0 l 50 80 l b", 1,
       {kSegMoveTo, kSegLineTo, kSegLineTo, kSegClosePath}, 3},
      {"curves", "0 0 m 10 10 20 10 30 0 c 40 10 50 0 v 60 10 70 0 y S", 1,
       {kSegMoveTo, kSegCurveTo, kSegCurveTo, kSegCurveTo}, 1},
      // An even-odd rectangle is stored as a non-zero fill; two subpaths stay even-odd.
      {"eo-rect", "0 0 100 50 re f*", 1, {kSegRectangle}, 2},
      {"eo-two", "0 0 100 100 re 25 25 50 50 re f*", 1, {kSegRectangle, kSegRectangle}, 4},
      // n paints nothing: no shape, but the clip applies to what follows.
      {"clip-n", "0 0 100 100 re W n 10 10 50 50 re f", 1, {kSegRectangle}, 2},
      {"only-n", "0 0 100 100 re n", 0, {}, 0},
      {"zero-area-line", "0 0 m 0 0 l S", 1, {kSegMoveTo, kSegLineTo}, 1},
      {"zero-area-fill", "5 5 m f", 1, {kSegMoveTo}, 2},
      {"dashed", "[3 2] 0 d 0 0 m 100 0 l S", 1, {kSegMoveTo, kSegLineTo}, 1},
      {"leading-close", "h 0 0 m 10 10 l S", 1, {kSegMoveTo, kSegLineTo}, 1},
      {"clipped", "q 0 0 50 50 re W n 0 0 m 100 100 l S Q 0 0 m 10 0 l S", 2, {kSegMoveTo, kSegLineTo}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(PagePdf(std::string("pathread-") + c.name + ".pdf", c.content)));
    WalkPage(doc, 0);
    const std::vector<PDFShape*> shapes = Shapes(doc.pageDomain);
    ASSERT_EQ(shapes.size(), c.shapes);
    if (shapes.empty()) continue;
    std::vector<int32_t> types;
    for (const tPathSegment& s : shapes[0]->Segments()) types.push_back(s.type);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(shapes[0]->paintOp, c.paintOp);
    EXPECT_NE(shapes[0]->pathSignature, 0u);
  }
}

TEST(PathReadTest, ShapesCarryColoursClipsPointsAndSignatures) {
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(PagePdf("pathread-state.pdf",
                               "1 0 0 rg 0 0 1 RG 2 w 10 20 30 40 re f "
                               "10 20 30 40 re f "
                               "q 2 0 0 2 0 0 cm 0 0 100 100 re W n 0 0 m 10 0 l S Q "
                               "0 0 m 30 60 l S")));
  WalkPage(doc, 0);
  const std::vector<PDFShape*> s = Shapes(doc.pageDomain);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0]->fillColor, 0x0000FF);  // red as 0x00BBGGRR
  EXPECT_EQ(s[0]->strokeColor, kNoColorValue);
  EXPECT_EQ(s[0]->GetSegment(0).fixedPoints[2], (pdfl::ASFixedPoint{40 * F, 60 * F}));
  // Two identical path elements share their signature.
  EXPECT_EQ(s[0]->pathSignature, s[1]->pathSignature);
  EXPECT_NE(s[0]->pathSignature, s[3]->pathSignature);
  // The clipped line: points through the matrix, width through it too, and
  // a clip container of one path.
  EXPECT_EQ(s[2]->GetSegment(1).fixedPoints[0], (pdfl::ASFixedPoint{20 * F, 0}));
  EXPECT_EQ(s[2]->strokeColor, 0xFF0000);
  EXPECT_EQ(s[2]->strokeWidth, 4 * 12700);
  ASSERT_NE(s[2]->GetClipContainer(), nullptr);
  EXPECT_EQ(s[2]->GetClipContainer()->ChildCount(), 1);
  EXPECT_EQ(s[3]->GetClipContainer(), nullptr);
  EXPECT_EQ(doc.maxPathPoints, 5);
}

TEST(PathReadTest, LongStrokedPolylinesAreSplitAtSubpathStarts) {
  // 90 subpaths of 100 points each: 9000 points.
  std::string lines;
  for (int k = 0; k < 90; ++k) {
    lines += std::to_string(k) + " 0 m ";
    for (int i = 1; i < 100; ++i) lines += std::to_string(k + (i % 2)) + " " + std::to_string(i) + " l ";
  }
  struct Case {
    const char* name;
    std::string paint;
    std::vector<int> points;
  };
  const Case cases[] = {
      {"stroked", "S", {4000, 4000, 1000}},
      {"filled", "f", {9000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(PagePdf(std::string("pathread-long-") + c.name + ".pdf",
                                 "q 0 0 500 500 re W n " + lines + c.paint + " Q")));
    WalkPage(doc, 0);
    const std::vector<PDFShape*> s = Shapes(doc.pageDomain);
    std::vector<int> points;
    for (const PDFShape* p : s) points.push_back(p->CountPathPoints());
    EXPECT_EQ(points, c.points);
    // Every piece is clipped like the whole.
    for (const PDFShape* p : s) EXPECT_NE(p->GetClipContainer(), nullptr);
  }
}

TEST(PathReadTest, WhitePathsInDarkenFormsDrawNothing) {
  const std::string gs = "/ExtGState << /GS1 << /ca 1 /CA 1 /op false /BM /Darken >> >>";
  struct Case {
    const char* name;
    std::string page, form;
    size_t shapes;
  };
  const Case cases[] = {
      {"darken-white", "/GS1 gs /Fm1 Do", "1 1 1 rg 0 0 50 50 re f", 0},
      {"darken-grey", "/GS1 gs /Fm1 Do", "0.5 g 0 0 50 50 re f", 1},
      {"darken-white-stroke-black", "/GS1 gs /Fm1 Do", "1 1 1 rg 0 G 0 0 50 50 re B", 1},
      {"normal-white", "/Fm1 Do", "1 1 1 rg 0 0 50 50 re f", 1},
      {"page-white", "/GS1 gs 1 1 1 rg 0 0 50 50 re f", "0 0 m", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(PagePdf(std::string("pathread-") + c.name + ".pdf", c.page, "/BBox [0 0 100 100]", c.form, gs)));
    WalkPage(doc, 0);
    EXPECT_EQ(Shapes(doc.pageDomain).size(), c.shapes);
  }
}

TEST(PathReadTest, ReadPathsOffReadsNothing) {
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(PagePdf("pathread-off.pdf", "0 0 10 10 re f")));
  doc.readPaths = false;
  WalkPage(doc, 0);
  EXPECT_TRUE(Shapes(doc.pageDomain).empty());
}

TEST(PathReadTest, HostilePathDataNeitherCrashesNorHangs) {
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(PagePdf("pathread-hostile.pdf",
                               "1e30 1e30 -1e30 -1e30 re f 32767 32767 m -32767 -32767 l 1e38 0 1e38 1e38 0 0 c S "
                               "0 0 m 0 0 0 0 0 0 c h f* 1 0 0 1 1e20 1e20 cm 0 0 10 10 re f")));
  WalkPage(doc, 0);
  for (PDFShape* s : Shapes(doc.pageDomain)) EXPECT_GT(s->SegmentCount(), 0);
}

// Per page (0-based) of a sample PDF, the path operators and those among
// them that paint nothing (n), counted by the independent tokenizer; fails
// the calling test when it fails.
std::map<int32_t, std::pair<int64_t, int64_t>> TokenizerPaths(const std::filesystem::path& pdf) {
  int status = -1;
  std::istringstream rows(testsupport::RunCommand(
      testsupport::Python() + std::string(" ") +
          testsupport::ShellQuote(std::string(QUARNEL_SOURCE_DIR) + "/tests/pdfl/ContentOpCount.py") +
          " --clip-only " + testsupport::ShellQuote(pdf.string()),
      &status));
  EXPECT_EQ(status, 0) << "ContentOpCount.py fails on " << pdf;
  std::map<int32_t, std::pair<int64_t, int64_t>> pages;
  for (int64_t page, text, paths, images, clips; rows >> page >> text >> paths >> images >> clips;)
    pages[static_cast<int32_t>(page)] = {paths, clips};
  return pages;
}

// Share of a file's painting path operators (less those the reader is meant
// to draw otherwise: shading-pattern fills, white in Darken forms) that must
// give a shape.
constexpr double kMinPathsShaped = 1.0;

// Over the sample PDFs: every file opens and every page walks; the walk
// meets the path elements the independent tokenizer counts; every path
// element that paints something gives one shape, except those the reader
// drops (white in Darken forms, paths filled with a shading pattern, handled
// by the walk) and plus the extra pieces of split polylines; and the share
// of painting operators that became shapes holds the target, or the floor
// listed in tests/corpus_shortfalls.tsv.
TEST(PathReadTest, CorpusShapeCountsMatchThePaintingOperations) {
  const auto started = std::chrono::steady_clock::now();
  testsupport::ShortfallTable shortfalls({"shapes"});
  int files = 0;
  for (const auto& file : pdftest::CorpusFiles()) {
    SCOPED_TRACE(file.filename().string());
    PDFDocument doc;
    EXPECT_TRUE(doc.Open(file.string()));
    if (doc.pageCount == 0) continue;
    ++files;
    auto independent = TokenizerPaths(file);
    EXPECT_EQ(static_cast<int32_t>(independent.size()), doc.pageCount) << "pages counted by the tokenizer";
    int64_t painted = 0, shapes = 0, dropped = 0, patterns = 0, pieces = 0, painting = 0;
    for (int32_t p = 0; p < doc.pageCount; ++p) {
      const std::string where = file.filename().string() + " page " + std::to_string(p + 1);
      pathread::WalkResult r;
      try {
        r = WalkPage(doc, p);
      } catch (const pdfl::Error& e) {
        ADD_FAILURE() << where << " does not walk: " << e.what();
        continue;
      }
      const int32_t n = static_cast<int32_t>(Shapes(doc.pageDomain).size());
      const PathReadCounters& k = doc.pathCounters;
      // Split pieces beyond the first of each split shape.
      const int32_t extra = k.shapes - (r.painted - k.noShape);
      EXPECT_EQ(r.counters.paths, independent[p].first) << where << ": path elements, and the tokenizer's count";
      EXPECT_EQ(n, k.shapes) << where;
      // Every path element the walk saw was painted, only clipped (n), or
      // filled with a shading pattern.
      EXPECT_EQ(r.counters.paths, r.painted + k.invisible + r.counters.shadingPatterns) << where;
      EXPECT_EQ(extra == 0, k.split == 0) << where;
      EXPECT_EQ(k.noShape, k.darkenWhite) << where;  // the sample files hold no empty paths
      painted += r.painted;
      shapes += n;
      dropped += k.noShape;
      patterns += r.counters.shadingPatterns;
      pieces += extra;
      painting += independent[p].first - independent[p].second - r.counters.shadingPatterns - k.darkenWhite;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "painted %lld, shading-pattern paths %lld, dropped %lld, split extra %lld",
                  static_cast<long long>(painted), static_cast<long long>(patterns), static_cast<long long>(dropped),
                  static_cast<long long>(pieces));
    if (painting == 0) {
      std::printf("%-16s no painting path operator (%s): %s\n", "shapes", detail, file.stem().c_str());
      continue;
    }
    shortfalls.Judge(file.stem().string(), "shapes", static_cast<double>(shapes - pieces) / painting,
                     kMinPathsShaped, detail);
  }
  shortfalls.ExpectEveryRowJudged();
  EXPECT_GT(files, 10);
  std::printf("%d files in %.1f s\n", files,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace
