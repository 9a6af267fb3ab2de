// The pending bitmap list: when it is flushed, how strips are joined into one
// picture, and how the three-step transparent drawing becomes one image with
// a soft mask.
#include <gtest/gtest.h>

#include "BitmapFixtureSupport.h"
#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"
#include "spl2pdf/PendingBitmaps.h"

using emffixture::BitmapRecord;
using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::MakeDib;
using emffixture::PlaybackPrinter;
using emffixture::StretchDIBits;
using emffixture::TestDib;
using emffixture::Words;
using spl2pdf::BlitItem;

namespace {

constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The packed DIB of a test DIB (its header already counts its colours).
spl2pdf::PackedDib Packed(const TestDib& d) {
  spl2pdf::PackedDib out(d.bmi.begin(), d.bmi.end());
  out.insert(out.end(), d.bits.begin(), d.bits.end());
  return out;
}

BlitItem Item(const TestDib& d, std::uint32_t rop, std::int32_t cx, std::int32_t cy) {
  BlitItem item;
  item.bitmap = Packed(d);
  item.cxSrc = cx;
  item.cySrc = cy;
  item.xDest = 10;
  item.yDest = 20;
  item.cxDest = 30;
  item.cyDest = 40;
  item.rop = rop;
  return item;
}

TEST(Spl2PdfPendingBitmaps, FlushedBeforeEveryOtherRecord) {
  const TestDib dib = MakeDib(1, 1, 24, [](int, int) { return kRed; });
  PlaybackPrinter p;
  p.Play(StretchDIBits(0, 0, 10, 10, dib));
  p.Play(StretchDIBits(0, 20, 10, 10, dib));
  EXPECT_EQ(p.printer.pendingBitmaps().size(), 2u);  // blits do not flush
  EXPECT_EQ(Count(p.content(), " Do\n"), 0u);
  p.Play(43, {0, 0, 5, 5});
  EXPECT_TRUE(p.printer.pendingBitmaps().empty());
  // Drawn before the rectangle that flushed them.
  const std::string& c = p.content();
  EXPECT_EQ(Count(c, " Do\n"), 2u);
  EXPECT_LT(c.rfind(" Do\n"), c.find(" m\n"));

  // EMR_PLGBLT flushes the list first and then draws at once.
  PlaybackPrinter q;
  q.Play(StretchDIBits(0, 0, 10, 10, dib));
  std::vector<std::pair<std::size_t, std::uint32_t>> fields = {{24, 0}, {28, 0},  {32, 10}, {36, 0},
                                                               {40, 0}, {44, 10}, {56, 1},  {60, 1}};
  for (auto f : emffixture::XformFields(64, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
  q.Play(BitmapRecord(79, 140, fields, {{96, dib}}));
  EXPECT_TRUE(q.printer.pendingBitmaps().empty());
  EXPECT_EQ(Count(q.content(), " Do\n"), 2u);

  // A page that ends without EMR_EOF still draws what it queued.
  PlaybackPrinter r;
  r.PlayPage(EmfPage::Letter600().Add(StretchDIBits(0, 0, 10, 10, dib)).BytesWithoutEof());
  EXPECT_EQ(Count(r.content(), " Do\n"), 1u);
}

TEST(Spl2PdfPendingBitmaps, StripsJoinIntoOnePicture) {
  struct Case {
    const char* name;
    int movedStrip;  // -1: none
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"ten strips below each other", -1, {"image 1000x100 jpeg"}},
      {"a strip moved by one unit breaks the run",
       5,
       {"image 1000x50 image", "image 1000x10 image", "image 1000x40 image"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder dir{"spl2pdf-strips"};
    spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
    // A page whose logical units are points; red and blue strips.
    EmfPage page(21590, 27940, 612, 792, 216, 279);
    for (int i = 0; i < 10; ++i) {
      const std::uint32_t colour = i % 2 ? kBlue : kRed;
      page.Add(StretchDIBits(i == c.movedStrip ? 51 : 50, 100 + 10 * i, 500, 10,
                             MakeDib(1000, 10, 24, [&](int, int) { return colour; })));
    }
    ASSERT_TRUE(emffixture::ConvertEmfPages({page.Finish()}, dir / "out.pdf", dir.path()));
    EXPECT_EQ(emffixture::PdfImageList(dir / "out.pdf"), c.images);
    const auto r = emffixture::RenderPdfPage(dir / "out.pdf", 1, 72, dir.path());
    ASSERT_FALSE(r.empty());
    // The first strip on top, the last at the bottom.
    for (int i : {0, 3, 9}) {
      SCOPED_TRACE(i);
      const auto px = r.At(300, 105 + 10 * i);
      const std::array<int, 3> want = i % 2 ? std::array<int, 3>{0, 0, 255} : std::array<int, 3>{255, 0, 0};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], want[k], 40);
    }
    spl2pdf::SetSpl2PdfLogPath("");
  }
}

TEST(Spl2PdfPendingBitmaps, TransparentTripleBecomesOneMaskedImage) {
  const TestDib picture = MakeDib(2, 2, 24, [](int x, int y) { return (x + y) % 2 ? kRed : kBlue; });
  // The mask, y from the top: the 4 x 4 block at the bottom left all black,
  // the bottom right all white, the top left half black, the top right one
  // black pixel.
  const TestDib mask = MakeDib(8, 8, 1,
                               [](int x, int y) -> std::uint32_t {
                                 const bool top = y < 4, left = x < 4;
                                 if (!top && left) return 0;
                                 if (!top && !left) return 1;
                                 if (top && left) return (y % 4) < 2 ? 0 : 1;
                                 return x == 4 && y == 0 ? 0 : 1;
                               },
                               {kBlack, kWhite});
  std::vector<BlitItem> group;
  group.push_back(Item(picture, spl2pdf::kRopSrcInvert, 2, 2));
  group.push_back(Item(mask, spl2pdf::kRopSrcAnd, 8, 8));
  group.push_back(Item(picture, spl2pdf::kRopSrcInvert, 2, 2));
  group = spl2pdf::GroupAndFold(std::move(group));
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].rop, spl2pdf::kRopSrcCopy);
  EXPECT_EQ(group[0].xDest, 10);
  // Stored order, bottom row first: 255 all black, 0 all white, 8 of 16 and
  // 1 of 16 black.
  EXPECT_EQ(group[0].mask, (spl2pdf::AlphaMask{255, 0, 127, 15}));

  // A third picture that differs in one pixel: nothing is drawn at all.
  const TestDib other = MakeDib(2, 2, 24, [](int x, int y) {
    return x == 1 && y == 1 ? kWhite : (x + y) % 2 ? kRed : kBlue;
  });
  std::vector<BlitItem> differing;
  differing.push_back(Item(picture, spl2pdf::kRopSrcInvert, 2, 2));
  differing.push_back(Item(mask, spl2pdf::kRopSrcAnd, 8, 8));
  differing.push_back(Item(other, spl2pdf::kRopSrcInvert, 2, 2));
  EXPECT_TRUE(spl2pdf::GroupAndFold(std::move(differing)).empty());

  // Other groups stay as they are: two drawings on one destination (a mask
  // blit's background and foreground), or the triple with other sizes.
  std::vector<BlitItem> pair;
  pair.push_back(Item(picture, spl2pdf::kRopDstCopy, 2, 2));
  pair.push_back(Item(picture, spl2pdf::kRopSrcCopy, 2, 2));
  pair = spl2pdf::GroupAndFold(std::move(pair));
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].rop, spl2pdf::kRopDstCopy);
  std::vector<BlitItem> sizes;
  sizes.push_back(Item(picture, spl2pdf::kRopSrcInvert, 2, 2));
  sizes.push_back(Item(mask, spl2pdf::kRopSrcAnd, 4, 4));
  sizes.push_back(Item(picture, spl2pdf::kRopSrcInvert, 2, 2));
  EXPECT_EQ(spl2pdf::GroupAndFold(std::move(sizes)).size(), 3u);
}

TEST(Spl2PdfPendingBitmaps, TransparentTripleOnThePage) {
  testsupport::TempFolder dir{"spl2pdf-triple"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  const TestDib picture = MakeDib(2, 1, 24, [](int, int) { return kBlue; });
  // Left half of the mask black (drawn), right half white (transparent).
  const TestDib mask = MakeDib(8, 4, 1, [](int x, int) { return x < 4 ? 0u : 1u; }, {kBlack, kWhite});
  auto blt = [](std::uint32_t rop, const TestDib& d, std::uint32_t cx, std::uint32_t cy) {
    std::vector<std::pair<std::size_t, std::uint32_t>> fields = {{24, 100}, {28, 100}, {32, 200}, {36, 100},
                                                                 {40, rop}, {100, cx}, {104, cy}};
    for (auto f : emffixture::XformFields(52, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
    return BitmapRecord(77, 108, fields, {{84, d}});
  };
  EmfPage page(21590, 27940, 612, 792, 216, 279);
  page.Add(39, {1, 0, static_cast<std::int32_t>(kRed), 0})
      .Select(1)
      .Select(0x80000008)
      .Rectangle(0, 0, 400, 300);
  page.Add(blt(0x660046, picture, 2, 1)).Add(blt(0x8800C6, mask, 8, 4)).Add(blt(0x660046, picture, 2, 1));
  ASSERT_TRUE(emffixture::ConvertEmfPages({page.Finish()}, dir / "out.pdf", dir.path()));
  EXPECT_EQ(emffixture::PdfImageList(dir / "out.pdf"),
            (std::vector<std::string>{"image 2x1 image", "smask 2x1 image"}));
  const auto r = emffixture::RenderPdfPage(dir / "out.pdf", 1, 72, dir.path());
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.At(150, 150), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(r.At(250, 150), (std::array<int, 3>{255, 0, 0}));
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
