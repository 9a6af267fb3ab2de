/*
 * Rewrites pending bitmap drawings into fewer, simpler ones. GroupAndFold cuts the list wherever
 * the destination rectangle changes and hands each run to FoldTransparentBlit, which leaves it
 * alone, replaces it with one item or empties it. JoinBitmapStrips is a separate pass that edits
 * its list in place: it decodes neighbouring bitmaps, lets Continues decide how far a run reaches,
 * and blanks the absorbed items instead of erasing them.
 */
#include "spl2pdf/PendingBitmaps.h"

#include <cstring>
#include <optional>

#include "platform/image/Image.h"

namespace spl2pdf {

namespace {

bool SameDestination(const BlitItem& a, const BlitItem& b) {
  return a.xDest == b.xDest && a.yDest == b.yDest && a.cxDest == b.cxDest && a.cyDest == b.cyDest;
}

std::optional<imaging::Image> Decode(const PackedDib& dib) {
  if (dib.empty()) return std::nullopt;
  return imaging::Image::FromPackedDib(dib);
}

}  // namespace

std::vector<BlitItem> GroupAndFold(std::vector<BlitItem> pending) {
  std::vector<BlitItem> out, group;
  auto close = [&] {
    FoldTransparentBlit(group);
    for (BlitItem& item : group) out.push_back(std::move(item));
    group.clear();
  };
  for (BlitItem& item : pending) {
    if (!group.empty() && !SameDestination(group.back(), item)) close();
    group.push_back(std::move(item));
  }
  // No later item closes the last run. With empty input the group is empty too, and the fold
  // returns at its size test.
  close();
  return out;
}

void FoldTransparentBlit(std::vector<BlitItem>& group) {
  if (group.size() != 3) return;
  const BlitItem &a = group[0], &m = group[1], &b = group[2];
  if (a.rop != kRopSrcInvert || m.rop != kRopSrcAnd || b.rop != kRopSrcInvert) return;
  if (!a.mask.empty() || !m.mask.empty() || !b.mask.empty()) return;
  if (b.cxSrc != a.cxSrc || b.cySrc != a.cySrc) return;
  if (std::int64_t{m.cxSrc} != 4 * std::int64_t{a.cxSrc} ||
      std::int64_t{m.cySrc} != 4 * std::int64_t{a.cySrc})
    return;
  std::optional<imaging::Image> imageA = Decode(a.bitmap), imageM = Decode(m.bitmap),
                                imageB = Decode(b.bitmap);
  // Drawings without pictures are not the idiom.
  if (!imageA || !imageM || !imageB) return;
  // a, m and b refer into group and dangle after the clear, so from here on only folded and the
  // decoded images are used. A return after this point leaves the group empty.
  BlitItem folded = std::move(group[2]);
  group.clear();
  // Pixels are compared only for equally sized 24-bit pictures with a 1-bit mask; other
  // combinations go on with the third item's picture, uncompared.
  if (imageA->GetWidth() == imageB->GetWidth() && imageA->GetHeight() == imageB->GetHeight() &&
      imageA->GetBpp() == 24 && imageB->GetBpp() == 24 && imageM->GetBpp() == 1) {
    for (std::int32_t y = 0; y < imageA->GetHeight(); ++y)
      for (std::int32_t x = 0; x < imageA->GetWidth(); ++x)
        if (!(imageA->GetPixelColor(x, y) == imageB->GetPixelColor(x, y))) return;  // nothing is drawn
  }
  const std::int32_t w = imageB->GetWidth(), h = imageB->GetHeight();
  folded.rop = kRopSrcCopy;
  folded.bitmap = imageB->PackedDib();
  folded.mask.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (std::int32_t r = 0; r < h; ++r) {
    for (std::int32_t c = 0; c < w; ++c) {
      int n = 0;
      // n counts the samples of the 4 x 4 mask block whose red is not 255: 0 gives 0, 8 gives 8 *
      // 255 / 16 = 127 and 16 gives 255.
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) n += imageM->GetPixelColor(4 * c + dx, 4 * r + dy).red != 255;
      folded.mask[static_cast<std::size_t>(r) * w + c] = static_cast<std::uint8_t>(n * 255 / 16);
    }
  }
  group.push_back(std::move(folded));
}

namespace {

// Whether n continues the run that f starts, whose destination is height
// tall so far. Strips must also be whole pictures of their source size, so
// that the joined image holds only pixels that are there.
bool Continues(const BlitItem& f, const BlitItem& n, std::int64_t height, const imaging::Image& picture) {
  if (n.bitmap.empty()) return false;
  if (f.xSrc != 0 || f.ySrc != 0 || n.xSrc != 0 || n.ySrc != 0) return false;
  if (n.cxSrc != f.cxSrc || n.xDest != f.xDest || n.cxDest != f.cxDest) return false;
  if (std::int64_t{n.yDest} != std::int64_t{f.yDest} + height) return false;
  if (n.rop != f.rop || n.transparentColor != f.transparentColor) return false;
  if (!f.mask.empty() && n.mask.empty()) return false;
  // Exactly cySrc rows are copied later, so a taller picture will do. A mask must have one byte
  // per picture pixel, which keeps the memcpy in JoinBitmapStrips inside it.
  return n.cySrc > 0 && picture.GetWidth() == n.cxSrc && picture.GetHeight() >= n.cySrc &&
         (n.mask.empty() || n.mask.size() == static_cast<std::size_t>(picture.GetWidth()) *
                                                 static_cast<std::size_t>(picture.GetHeight()));
}

}  // namespace

void JoinBitmapStrips(std::vector<BlitItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    BlitItem& f = items[i];
    if (f.bitmap.empty() || f.cxSrc <= 0) continue;
    std::vector<imaging::Image> pictures;
    std::optional<imaging::Image> first = Decode(f.bitmap);
    // The first strip is checked against itself at height 0, where the position tests hold
    // trivially and the origin, size and mask tests still count.
    if (!first || !Continues(f, f, 0, *first)) continue;
    pictures.push_back(std::move(*first));
    std::int64_t destHeight = f.cyDest, total = f.cySrc;
    size_t end = i + 1;
    for (; end < items.size(); ++end) {
      std::optional<imaging::Image> next = Decode(items[end].bitmap);
      if (!next || !Continues(f, items[end], destHeight, *next)) break;
      if (std::int64_t{f.cxSrc} * (total + items[end].cySrc) > kMaxBitmapPixels) break;
      destHeight += items[end].cyDest;
      total += items[end].cySrc;
      pictures.push_back(std::move(*next));
    }
    if (end - i < 2) continue;
    std::optional<imaging::Image> joined =
        imaging::Image::Create(f.cxSrc, static_cast<std::int32_t>(total), 24);
    if (!joined) continue;
    AlphaMask mask;
    if (!f.mask.empty()) mask.assign(static_cast<std::size_t>(f.cxSrc) * static_cast<std::size_t>(total), 0);
    // The first strip goes into the top rows (rows count from the bottom).
    std::int64_t above = 0;
    for (size_t k = i; k < end; ++k) {
      BlitItem& item = items[k];
      const imaging::Image& picture = pictures[k - i];
      above += item.cySrc;
      // Strips 10 and 6 rows high give total 16: the first has above 10 and base 6, filling rows 6
      // to 15, the second base 0, filling rows 0 to 5.
      const std::int32_t base = static_cast<std::int32_t>(total - above);
      for (std::int32_t y = 0; y < item.cySrc; ++y)
        for (std::int32_t x = 0; x < item.cxSrc; ++x)
          joined->SetPixelColor(x, base + y, picture.GetPixelColor(x, y));
      if (!mask.empty())
        std::memcpy(mask.data() + static_cast<std::size_t>(base) * f.cxSrc, item.mask.data(),
                    static_cast<std::size_t>(item.cxSrc) * static_cast<std::size_t>(item.cySrc));
      if (k > i) {
        item.bitmap.clear();
        item.mask.clear();
      }
    }
    // f is items[i], whose cySrc and mask the loop above still read, so it changes only now.
    f.bitmap = joined->PackedDib();
    f.mask = std::move(mask);
    f.cySrc = static_cast<std::int32_t>(total);
    f.cyDest = static_cast<std::int32_t>(destHeight);
  }
}

}  // namespace spl2pdf
