// Clipping: clip rectangles, clip paths and regions, how they combine, what
// EMR_SAVEDC keeps, how the content carries them, and pages rendered against
// LibreOffice's drawing of the same EMF.
#include <gtest/gtest.h>

#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"
#include "UemfFixtureSupport.h"

using emffixture::Bytes;
using emffixture::PathOps;
using emffixture::PlaybackPrinter;
using emffixture::Words;

namespace {

// Plays EMF records through a PlaybackPrinter and checks clipping at three depths: the path lists
// in the current DC state, the operators written to the page content, and the pixels of the
// rendered PDF. Region builds clip-region records, malformed ones included, while Count and
// ClipPathCount measure the outcome. The two rendering tests build their pages with libUEMF
// through ClipPage and flood the page with colour, so that the clip alone shapes the ink. The
// constants are the RGN_ combine modes as the records store them.
constexpr std::int32_t kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5;

// EMR_EXTSELECTCLIPRGN with the rectangles as region data; count and size
// overwrite what the rectangles give when not negative.
Bytes Region(std::int32_t mode, const std::vector<spl2pdf::RectL>& rects, std::int64_t count = -1,
             std::int64_t cbRgnData = -1) {
  // The region data open with a 32-byte header: its own size, type 1 for rectangles, the rectangle
  // count, the byte size of the rectangles and a zero bounding box. An override changes the count
  // but not the byte size, so the two disagree in the malformed cases.
  Bytes rgn;
  for (std::uint32_t w :
       {32u, 1u, static_cast<std::uint32_t>(count >= 0 ? count : std::int64_t(rects.size())),
        static_cast<std::uint32_t>(rects.size() * 16), 0u, 0u, 0u, 0u})
    emffixture::PutU32(rgn, w);
  for (const auto& r : rects)
    for (std::int32_t v : {r.left, r.top, r.right, r.bottom})
      emffixture::PutU32(rgn, static_cast<std::uint32_t>(v));
  Bytes d;
  // With cbRgnData overridden to 0 the header bytes still follow, but the record declares no
  // region data. That is how the tests express a mode without a region.
  emffixture::PutU32(d, static_cast<std::uint32_t>(cbRgnData >= 0 ? cbRgnData : std::int64_t(rgn.size())));
  emffixture::PutU32(d, static_cast<std::uint32_t>(mode));
  return emffixture::Record(75, d + rgn);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping matches count too.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A state without a clip may hold no list at all, so a null pointer counts as zero paths.
size_t ClipPathCount(const spl2pdf::DCState& s) { return s.clipPaths ? s.clipPaths->size() : 0; }

TEST(Spl2PdfClip, RecordsCombine) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    size_t paths;  // clip paths in the state afterwards
    bool clip;
  };
  // Record types used here: 30 intersects a clip rectangle, 59 and 60 open and close a path
  // bracket, 43 draws a rectangle (into the path while the bracket is open), and 67 selects the
  // path as clip. Intersecting adds a path to the list instead of computing a shape, so two
  // rectangles give 2; RGN_COPY starts the list afresh, so a rectangle followed by a copied region
  // gives 1.
  const Case cases[] = {
      {"two clip rectangles intersect", {Words(30, {0, 0, 10, 10}), Words(30, {5, 5, 20, 20})}, 2, true},
      {"a region with RGN_COPY and no data removes the clip",
       {Words(30, {0, 0, 10, 10}), Region(kCopy, {}, 0, 0)},
       0,
       false},
      {"a region with RGN_AND and no data changes nothing",
       {Words(30, {0, 0, 10, 10}), Region(kAnd, {}, 0, 0)},
       1,
       true},
      {"a region of three rectangles is one clip path",
       {Region(kAnd, {{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}})},
       1,
       true},
      {"a region replaces the clip with RGN_COPY",
       {Words(30, {0, 0, 10, 10}), Region(kCopy, {{0, 0, 1, 1}})},
       1,
       true},
      {"union, exclusive-or and difference are ignored",
       {Region(kOr, {{0, 0, 1, 1}}), Region(kXor, {{0, 0, 1, 1}}), Region(kDiff, {{0, 0, 1, 1}})},
       0,
       false},
      {"a clip path replaces with RGN_COPY",
       {Words(30, {0, 0, 10, 10}), Words(59, {}), Words(43, {0, 0, 5, 5}), Words(60, {}), Words(67, {kCopy})},
       1,
       true},
      {"a clip path with RGN_OR is ignored",
       {Words(59, {}), Words(43, {0, 0, 5, 5}), Words(60, {}), Words(67, {kOr})},
       0,
       false},
      {"a clip path while the bracket is open is ignored",
       {Words(59, {}), Words(43, {0, 0, 5, 5}), Words(67, {kAnd})},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    for (const Bytes& r : c.records) p.Play(r);
    EXPECT_EQ(ClipPathCount(*p.printer.current()), c.paths);
    // No clip means a null pointer, not an empty list, and when there is a clip it must hold as
    // many entries as clipPaths.
    EXPECT_EQ(p.printer.current()->clip != nullptr, c.clip);
    if (c.clip) {
      EXPECT_EQ(p.printer.current()->clip->size(), c.paths);
    }
  }
}

TEST(Spl2PdfClip, RegionRectanglesAreClosedFigures) {
  PlaybackPrinter p;
  p.Play(Region(kAnd, {{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}}));
  const spl2pdf::PointArray& path = p.printer.current()->clipPaths->back();
  // Three rectangles of five elements each: a move, three lines and a close, all in one path.
  ASSERT_EQ(path.count(), 15);
  int closes = 0;
  for (const auto& e : path) closes += e.kind == spl2pdf::kClosePath;
  EXPECT_EQ(closes, 3);
  // Device units: only the page matrix, which turns y up.
  EXPECT_EQ(path[0].x0, 1 * 65536);
  // Coordinates are 16.16 fixed point. The figure starts at the top right corner, device (1, 0),
  // which the page matrix turns into (1, 792) on a page 792 units high.
  EXPECT_EQ(path[0].y0, 792 * 65536);
}

TEST(Spl2PdfClip, ClipPathConsumesTheOpenPathUnlessIgnored) {
  PlaybackPrinter p;
  for (const Bytes& r : {Words(59, {}), Words(43, {0, 0, 5, 5}), Words(60, {}), Words(67, {kOr})}) p.Play(r);
  // RGN_OR is ignored, and the finished path must survive it: the five elements of the rectangle
  // are still there for the next record.
  EXPECT_EQ(p.printer.current()->path.count(), 5);
  // Record 64 strokes the current path, which proves that the surviving path can still be drawn.
  p.Play(64, {0, 0, 0, 0});
  EXPECT_EQ(PathOps(p.content()), "5 792 m\n0 792 l\n0 787 l\n5 787 l\nh\nS\n");

  PlaybackPrinter q;
  for (const Bytes& r : {Words(59, {}), Words(43, {0, 0, 5, 5}), Words(60, {}), Words(67, {kAnd})}) q.Play(r);
  // An accepted mode moves the path into the clip, so a later stroke or fill finds nothing left to
  // draw.
  EXPECT_TRUE(q.printer.current()->path.empty());
  EXPECT_EQ(ClipPathCount(*q.printer.current()), 1u);
}

TEST(Spl2PdfClip, SaveAndRestoreKeepTheClip) {
  PlaybackPrinter p;
  p.Play(30, {0, 0, 10, 10});
  // Holding the pointer lets the test compare identity, not just equal contents.
  const auto saved = p.printer.current()->clip;
  p.Play(33, {});
  EXPECT_EQ(p.printer.current()->clip, saved);  // shared, not rebuilt
  // The second rectangle must go into a new list. Appending to the shared one would change the
  // saved level as well, and the restore would bring back two paths instead of one.
  p.Play(30, {5, 5, 20, 20});
  EXPECT_EQ(p.printer.current()->clip->size(), 2u);
  p.Play(34, {-1});
  EXPECT_EQ(p.printer.current()->clip, saved);
  EXPECT_EQ(ClipPathCount(*p.printer.current()), 1u);
}

TEST(Spl2PdfClip, ElementsSharingAClipShareOneClipGroup) {
  PlaybackPrinter p;
  p.Play(30, {0, 0, 100, 100});
  p.Play(43, {0, 0, 10, 10});
  p.Play(43, {20, 20, 30, 30});
  // Both rectangles lie under the same clip, so its path is written once, ahead of the first.
  EXPECT_EQ(Count(p.content(), "W n\n"), 1u) << p.content();
  p.Play(30, {0, 0, 50, 50});
  p.Play(43, {0, 0, 10, 10});
  // A new clip closes the group and opens one with both paths.
  EXPECT_EQ(Count(p.content(), "W n\n"), 3u) << p.content();
  // RGN_COPY without data removes the clip, so the rectangle after it adds no clip operator and
  // the count stays at 3.
  p.Play(Region(kCopy, {}, 0, 0));
  p.Play(43, {0, 0, 10, 10});
  EXPECT_EQ(Count(p.content(), "W n\n"), 3u);
  // Saves and restores balance in the page's content.
  const std::string& c = p.content();
  EXPECT_EQ(Count(c, "q\n"), Count(c, "Q\n"));
}

TEST(Spl2PdfClip, TextIsDrawnUnderTheClip) {
  PlaybackPrinter p;
  p.Play(emffixture::ExtCreateFont(1, emffixture::Font{}));
  p.Play(37, {1});
  p.Play(30, {0, 0, 100, 100});
  emffixture::TextOut t;
  t.x = 10;
  t.y = 50;
  t.text = u"Clipped";
  p.Play(emffixture::ExtTextOutW(t));
  const std::string& c = p.content();
  // W n sets the clip and BT begins the text object; the clip has to come first to affect the
  // text.
  const size_t clip = c.find("W n\n"), text = c.find("BT\n");
  ASSERT_NE(text, std::string::npos) << c;
  ASSERT_NE(clip, std::string::npos) << c;
  EXPECT_LT(clip, text);
  // At the text both the clip group and the text's own saved state are open.
  const std::string before = c.substr(0, text);
  EXPECT_GE(Count(before, "q\n") - Count(before, "Q\n"), 2u) << c;
}

TEST(Spl2PdfClip, RegionsThatDoNotFitTheirRecordAreSkipped) {
  struct Case {
    const char* name;
    Bytes record;
  };
  // A count of 0x10000000 times 16 bytes is exactly 2^32, which wraps to 0 in 32 bits, and
  // 0xFFFFFFFF times 16 wraps to 0xFFFFFFF0. A size check done in 32 bits could therefore accept
  // the first. The last case declares 8 bytes where the header alone needs 32.
  const Case cases[] = {
      {"more rectangles than the data hold", Region(kCopy, {{0, 0, 1, 1}}, 0x10000000)},
      {"a count that overflows when multiplied", Region(kCopy, {{0, 0, 1, 1}}, 0xFFFFFFFF)},
      {"data beyond the record", Region(kCopy, {{0, 0, 1, 1}}, -1, 0x7FFFFFFF)},
      {"data shorter than the region header", Region(kCopy, {}, 0, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(30, {0, 0, 10, 10});
    p.Play(c.record);
    // RGN_COPY is used so that a bad region mistaken for an empty one would remove the existing
    // clip. The log message shows that the record was noticed and refused.
    EXPECT_NE(p.Log().find("EMR_EXTSELECTCLIPRGN: a region of"), std::string::npos) << p.Log();
    EXPECT_EQ(ClipPathCount(*p.printer.current()), 1u);  // the record was left out whole
  }
}

// Clip paths written by libUEMF, drawn by us and by LibreOffice. (For clip
// rectangles and regions LibreOffice is no judge: it draws two intersected
// clip rectangles as their exclusive-or and ignores a region selected with
// RGN_COPY; those are probed on our own rendering below.)
// A libUEMF page of 100 x 100 mm without a pen and with a red brush; Fill
// paints the whole page, showing the clip.
struct ClipPage {
  testsupport::TempFolder dir{"spl2pdf-clip"};
  emffixture::UemfPage p{100, 100, 600};
  ClipPage() {
    spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
    p.Select(0x80000008).Select(p.Brush(U_BS_SOLID, 0x0000FF));
  }
  // The log path is reset before the members are destroyed, so the global setting does not go on
  // pointing into the temporary folder.
  ~ClipPage() { spl2pdf::SetSpl2PdfLogPath(""); }
  void Fill() { p.Add(U_EMRRECTANGLE_set(emffixture::Rect(0, 0, p.Px(100), p.Px(100)))); }
};

TEST(Spl2PdfClip, ClipPathsRenderedLikeLibreOffice) {
  using emffixture::Rect;
  ClipPage page;
  emffixture::UemfPage& p = page.p;
  auto fill = [&] { page.Fill(); };
  // The saved level has no clip, so the restore after the first fill drops the ellipse before the
  // second shape is built.
  p.Add(U_EMRSAVEDC_set());
  p.Add(U_EMRBEGINPATH_set());
  p.Add(U_EMRELLIPSE_set(Rect(p.Px(55), p.Px(40), p.Px(95), p.Px(70))));
  p.Add(U_EMRENDPATH_set());
  p.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
  fill();
  p.Add(U_EMRRESTOREDC_set(-1));
  p.Select(p.Brush(U_BS_SOLID, 0x00C000));
  p.Add(U_EMRBEGINPATH_set());
  // The two points set the start and end rays from the centre (25, 25): one to the right, one
  // straight down. Drawn counter-clockwise, the default direction, this gives three quarters of a
  // disc, without the lower right quarter.
  p.Add(U_EMRPIE_set(Rect(p.Px(5), p.Px(5), p.Px(45), p.Px(45)), point32_set(p.Px(45), p.Px(25)),
                     point32_set(p.Px(25), p.Px(45))));
  p.Add(U_EMRENDPATH_set());
  p.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
  fill();
  const auto cmp = emffixture::JudgeWithLibreOffice(page.dir.path(), {p.Finish()}, 100, 100, 50, 60);
  ASSERT_EQ(cmp.size(), 1u);
  // Without a minimum of ink, two blank pages would agree perfectly.
  EXPECT_GT(cmp[0].ink, 3000);
  EXPECT_LT(cmp[0].Ratio(), 0.02) << cmp[0].unmatched << " of " << cmp[0].ink;
}

TEST(Spl2PdfClip, RectanglesAndRegionsOnTheRenderedPage) {
  using emffixture::Rect;
  ClipPage page;
  emffixture::UemfPage& p = page.p;
  testsupport::TempFolder& dir = page.dir;
  auto fill = [&] { page.Fill(); };
  p.Add(U_EMRSAVEDC_set());
  p.Add(U_EMRINTERSECTCLIPRECT_set(Rect(p.Px(5), p.Px(5), p.Px(40), p.Px(40))));
  // The overlap with the first rectangle is x 20 to 40 and y 10 to 30 mm, which the probe at (30,
  // 20) hits.
  p.Add(U_EMRINTERSECTCLIPRECT_set(Rect(p.Px(20), p.Px(10), p.Px(60), p.Px(30))));
  fill();
  p.Add(U_EMRRESTOREDC_set(-1));
  U_RECTL rects[2] = {Rect(p.Px(5), p.Px(60), p.Px(25), p.Px(95)),
                      Rect(p.Px(30), p.Px(80), p.Px(50), p.Px(90))};
  // The bounding box spans both rectangles and the gap between them. The probe at (27, 85) lies in
  // that gap and stays white only if the rectangles themselves clip, not their bounds.
  PU_RGNDATA rgn = rgndata_set(rgndataheader_set(2, Rect(p.Px(5), p.Px(60), p.Px(50), p.Px(95))), rects);
  // Colours are stored as 0x00BBGGRR, so 0xC00000 is blue 192 and shows up as {0, 0, 192} in the
  // probes. Selecting it after the restore matters, since the restore brings back the red brush.
  p.Select(p.Brush(U_BS_SOLID, 0xC00000));
  p.Add(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rgn));
  free(rgn);
  fill();
  ASSERT_TRUE(emffixture::ConvertEmfPages({p.Finish()}, dir / "ours.pdf", dir.path()));
  // At 254 dpi one pixel is 0.1 mm.
  const emffixture::Raster r = emffixture::RenderPdfPage(dir / "ours.pdf", 1, 254, dir.path());
  ASSERT_FALSE(r.empty());
  struct Probe {
    const char* name;
    double xMm, yMm;
    std::array<int, 3> rgb;
  };
  const Probe probes[] = {
      {"inside both clip rectangles", 30, 20, {255, 0, 0}},
      {"inside the first only", 10, 35, {255, 255, 255}},
      {"inside the second only", 50, 20, {255, 255, 255}},
      {"inside the region's first rectangle", 15, 70, {0, 0, 192}},
      {"inside the region's second rectangle", 40, 85, {0, 0, 192}},
      {"between the region's rectangles", 27, 85, {255, 255, 255}},
      {"outside everything", 80, 20, {255, 255, 255}},
  };
  for (const Probe& pr : probes) {
    SCOPED_TRACE(pr.name);
    // Ten pixels per millimetre, so (30, 20) mm is read at pixel (300, 200).
    emffixture::ExpectPixel(r, static_cast<int>(pr.xMm * 10), static_cast<int>(pr.yMm * 10), pr.rgb);
  }
}

}  // namespace
