// Bitmap records and their drawing: each record queues a BlitItem on the
// pending list, which a flush joins and draws as page images (FlateDecode
// when small, DCTDecode when large) with soft masks and the current clip.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/image/Image.h"
#include "platform/pdfl/PdfWriter.h"
#include "platform/pdfl/PdfWriterImage.h"
#include "spl2pdf/GdiMath.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/PendingBitmaps.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

// Images of fewer pixels are stored losslessly, larger ones as JPEG.
constexpr std::int64_t kFlateLimitPixels = 65536;
constexpr int kJpegQuality = 80;

// Stock object indices; FillDestination combines them with kStockHandleBit to form the handle that
// PlaySelectObject takes.
constexpr std::uint32_t kStockWhiteBrush = 0, kStockBlackBrush = 4, kStockNullPen = 8;

// Record types that leave the pending list growing, so that neighbouring pieces of one picture can
// be joined. EMR_PLGBLT is absent because its handler draws at once.
bool Queues(std::uint32_t type) {
  switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_MASKBLT:
    case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
      return true;
    default:
      return false;
  }
}

// A record shorter than its fixed fields is malformed and left out.
bool Holds(std::span<const std::uint8_t> r, std::size_t size) {
  if (r.size() >= size) return true;
  LogSpl2Pdf("%s: record of %zu bytes is shorter than its %zu bytes of fields; skipped\n",
             EmrTypeName(ReadU32(r, 0)), r.size(), size);
  return false;
}

// Names for the log. A null result makes DrawBitmap print the code in hexadecimal; operations it
// handles silently, such as a plain source copy, have no entry.
const char* RopName(std::uint32_t rop) {
  switch (rop) {
    case kRopSrcAnd:
      return "SRCAND";
    case kRopSrcErase:
      return "SRCERASE";
    case kRopNotSrcErase:
      return "NOTSRCERASE";
    case kRopSrcInvert:
      return "SRCINVERT";
    case kRopSrcPaint:
      return "SRCPAINT";
    case kRopMergePaint:
      return "MERGEPAINT";
    case kRopMergeCopy:
      return "MERGECOPY";
    case kRopPatPaint:
      return "PATPAINT";
    case kRopDstInvert:
      return "DSTINVERT";
    case kRopPatInvert:
      return "PATINVERT";
    default:
      return nullptr;
  }
}

Xform PageXform(const PageMatrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// Matrix numbers go through 16.16 fixed point, where 0.5 is 32768, and so reach the page content
// in steps of 1/65536.
double FixedPoints(double v) { return FixedTruncated(v) / 65536.0; }

// The mask cut like the image: columns left..right-1 and rows top..bottom-1
// counted from the top of a picture of width x height.
AlphaMask CropMask(const AlphaMask& mask, std::int32_t width, std::int32_t height, std::int32_t left,
                   std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // Mask rows are stored bottom first, so the vertical range is turned round: with height 10, top
  // 2 and bottom 5, stored rows 5 to 7 are copied. The result is bottom first again. The mask must
  // hold width times height bytes.
  AlphaMask out;
  out.reserve(static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bottom - top));
  for (std::int32_t row = height - bottom; row < height - top; ++row)
    out.insert(out.end(), mask.begin() + static_cast<std::ptrdiff_t>(row) * width + left,
               mask.begin() + static_cast<std::ptrdiff_t>(row) * width + right);
  return out;
}

}  // namespace

// Paints the destination rectangle for operations that need no source. The null pen suppresses the
// outline, and a negative stockBrush keeps the brush now selected, as a pattern copy needs. Saving
// and restoring the context undoes both selections.
void PDFPrinter::FillDestination(const BlitItem& item, int stockBrush) {
  PlaySaveDC();
  PlaySelectObject(kStockHandleBit | kStockNullPen);
  if (stockBrush >= 0) PlaySelectObject(kStockHandleBit | static_cast<std::uint32_t>(stockBrush));
  PointArray rect;
  AppendRectanglePath(rect, item.xDest, item.yDest, ClampToInt32(std::int64_t{item.xDest} + item.cxDest),
                      ClampToInt32(std::int64_t{item.yDest} + item.cyDest));
  PaintShape(rect, true);
  PlayRestoreDC(-1);
}

// A queued item passes through here twice: from its record with drawNow false, which normalises
// and stores it, and from FlushPendingBitmaps with true, which draws it. The raster operation is
// judged in the second pass, after folding and joining have seen the item.
void PDFPrinter::DrawBitmap(BlitItem item, bool drawNow) {
  if (!current_) return;
  const Xform& t = item.sourceTransform;
  // Rotated or sheared sources are not drawn.
  if (t.eM12 != 0 || t.eM21 != 0) return;
  if (!item.bitmap.empty()) {
    // Drawing accepts 1, 4, 8 and 24 bits, so the other two common depths are converted first. In
    // the second pass the bitmap already has 24 bits and passes unchanged.
    const std::uint16_t bits = HeaderOf(item.bitmap).biBitCount;
    if (bits == 32) ConvertDib32To24(item.bitmap);
    if (bits == 16) item.bitmap = ConvertDib16To24(item.bitmap);
  }
  if (!drawNow) {
    pending_.push_back(std::move(item));
    return;
  }
  const char* capture = (item.rop & kRopCaptureBlt) ? "CAPTUREBLT | " : "";
  const char* mirror = (item.rop & kRopNoMirrorBitmap) ? "NOMIRRORBITMAP | " : "";
  const std::string prefix = std::string(capture) + mirror;
  // The top byte holds flags, or the background operation of a MaskBlt record, and must go before
  // the comparison with the operation codes.
  const std::uint32_t rop = item.rop & 0xFFFFFF;
  switch (rop) {
    case kRopPatCopy:
      FillDestination(item, -1);
      return;
    case kRopBlackness:
      FillDestination(item, kStockBlackBrush);
      return;
    case kRopWhiteness:
      FillDestination(item, kStockWhiteBrush);
      return;
    case kRopSrcCopy:
    case kRopNotSrcCopy:
      break;
    case kRopDstCopy:
      return;
    // These operations depend on what is already on the page and use no source, so they are logged
    // and nothing is drawn.
    case kRopDstInvert:
    case kRopPatInvert:
      LogSpl2Pdf("dwRop not supported: %s%s\n", prefix.c_str(), RopName(rop));
      return;
    default:
      // Other operations are logged but still drawn approximately: as a copy of the source, or as
      // its negative where IsSourceInvertingRop says so.
      if (const char* name = RopName(rop))
        LogSpl2Pdf("dwRop not supported: %s%s\n", prefix.c_str(), name);
      else
        LogSpl2Pdf("dwRop not supported: %s0x%08X\n", prefix.c_str(), rop);
      break;
  }
  // Source-free operations have returned by now. An empty bitmap has no header to read, so this
  // test must precede HeaderOf.
  if (item.bitmap.empty()) return;
  const std::uint16_t bits = HeaderOf(item.bitmap).biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return;
  PlaceImage(item, IsSourceInvertingRop(rop));
}

// Crops the bitmap to the source rectangle, makes a soft mask if one is needed and places the
// result on the page. Image and mask must be cut alike, since both are written with the same width
// and height.
void PDFPrinter::PlaceImage(const BlitItem& item, bool invert) {
  std::optional<imaging::Image> image = imaging::Image::FromPackedDib(item.bitmap);
  if (!image) return;
  AlphaMask mask = item.mask;
  const std::int32_t bw = image->GetWidth(), bh = image->GetHeight();
  // A mask of another size cannot be matched to the pixels; it is dropped and the image drawn
  // opaque.
  if (!mask.empty() && mask.size() != static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh))
    mask.clear();

  // The source rectangle in bitmap pixels, through the source transform.
  const Xform& t = item.sourceTransform;
  auto tx = [&](double x, double y) { return x * t.eM11 + y * t.eM21 + t.eDx; };
  auto ty = [&](double x, double y) { return x * t.eM12 + y * t.eM22 + t.eDy; };
  const double ox = tx(item.xSrc, item.ySrc), oy = ty(item.xSrc, item.ySrc);
  const std::int32_t x0 = TruncToInt32(ox + 0.5), y0 = TruncToInt32(oy + 0.5);
  // The size is the difference of two mapped corners, which cancels the translation. With an
  // identity transform, xSrc 10 and cxSrc 20 give x0 = 10 and width = 30 - 10 = 20.
  const std::int32_t width =
      TruncToInt32(tx(static_cast<double>(item.xSrc) + item.cxSrc, item.ySrc) - ox + 0.5);
  const std::int32_t height =
      TruncToInt32(ty(item.xSrc, static_cast<double>(item.ySrc) + item.cySrc) - oy + 0.5);
  if (x0 != 0 || y0 != 0 || width != bw || height != bh) {
    // Rows counted from the top, the rectangle clamped to the bitmap; an
    // empty one leaves the picture whole.
    const std::int32_t left = std::clamp(x0, 0, bw), top = std::clamp(y0, 0, bh);
    // The sum is formed in 64 bits so that a large offset cannot overflow. With x0 = -5 and width
    // 20 in a bitmap 100 wide, columns 0 to 14 remain.
    const std::int32_t right = ClampToInt32(std::clamp<std::int64_t>(std::int64_t{x0} + width, 0, bw));
    const std::int32_t bottom = ClampToInt32(std::clamp<std::int64_t>(std::int64_t{y0} + height, 0, bh));
    // The mask is cut after the image's crop has succeeded, using the bitmap's old size; if the
    // crop fails both stay whole and still match.
    if (right > left && bottom > top && image->Crop(left, top, right, bottom) && !mask.empty())
      mask = CropMask(mask, bw, bh, left, top, right, bottom);
  }
  // The byte loop below reads three bytes per pixel, so palette images are expanded first.
  if (image->GetBpp() < 24 && !image->IncreaseBpp(24)) return;
  const std::int32_t w = image->GetWidth(), h = image->GetHeight();

  // The unit square onto the destination: logical units, the device
  // context's transform, then the page matrix.
  const Xform dest{
      static_cast<float>(item.cxDest), 0, 0, static_cast<float>(item.cyDest), static_cast<float>(item.xDest),
      static_cast<float>(item.yDest)};
  // The order matters: destination rectangle first, then the context's transform, then the page.
  // With xDest 50 and cxDest 200 the unit square's x range 0..1 becomes 50..250 in logical units;
  // a negative extent mirrors the image.
  const Xform m = CombineTransform(CombineTransform(dest, current_->combined), PageXform(pageMatrix_));

  // A mask already present takes precedence over the transparent colour. This one is made after
  // cropping, so it has the final size, and pixels equal to the key get 0 while the others get
  // 255.
  if (mask.empty() && item.transparentColor != kNoTransparentColor) {
    const imaging::Rgb key = imaging::Rgb::FromColorRef(item.transparentColor);
    mask.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        mask[static_cast<std::size_t>(y) * w + x] = image->GetPixelColor(x, y) == key ? 0 : 255;
  }

  pdfl::PdfImage picture;
  picture.width = w;
  picture.height = h;
  picture.intent = "RelativeColorimetric";
  // The product is formed in 64 bits. An image of 255 x 256 is 65280 pixels and stays lossless;
  // 256 x 256 reaches the limit and becomes a JPEG.
  if (std::int64_t{w} * h < kFlateLimitPixels) {
    // Rows bottom first, which the matrix puts at the destination's bottom.
    picture.data.reserve(static_cast<std::size_t>(w) * h * 3);
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* row = image->Row(y);
      for (std::int32_t x = 0; x < w; ++x)
        for (int c = 2; c >= 0; --c) {
          // Channels are taken from offset 2 down to 0, which turns the bitmap's blue, green, red
          // into the red, green, blue order of the PDF image.
          const std::uint8_t v = row[3 * x + c];
          picture.data.push_back(invert ? static_cast<std::uint8_t>(255 - v) : v);
        }
    }
  } else {
    // The JPEG's first scan line must be the bitmap's bottom row too.
    image->Flip();
    if (invert) image->Negative();
    std::optional<std::vector<std::uint8_t>> jpeg = image->EncodeJpeg({kJpegQuality, true, true});
    if (!jpeg || jpeg->empty()) return;
    picture.filter = pdfl::PdfImageFilter::kDct;
    picture.data = std::move(*jpeg);
  }
  std::optional<pdfl::PdfImage> softMask;
  // The mask is not flipped in either branch: its rows are bottom first already, like those of the
  // finished picture.
  if (!mask.empty()) {
    softMask.emplace();
    softMask->width = w;
    softMask->height = h;
    softMask->colorSpace = pdfl::PdfImageColorSpace::kDeviceGray;
    softMask->intent = picture.intent;
    softMask->data = std::move(mask);
  }
  // The image is registered before the content refers to it, because the drawing operator needs
  // the name returned here. An empty name means failure, and the content stays untouched.
  const std::string name = document_->AddImage(page_, picture, softMask ? &*softMask : nullptr);
  if (name.empty()) {
    LogSpl2Pdf("Exception#1 %x (%s) raised\n  while processing document; halting.\n", 0u,
               document_->error().c_str());
    return;
  }
  BeginElement();
  // An image XObject fills the unit square, so the matrix must be in force before it is drawn.
  content_.ConcatMatrix(FixedPoints(m.eM11), FixedPoints(m.eM12), FixedPoints(m.eM21), FixedPoints(m.eM22),
                        FixedPoints(m.eDx), FixedPoints(m.eDy));
  content_.DrawXObject(name);
  EndElement();
}

// Turns a one-bit mask into one alpha byte per source pixel and passes the item to DrawBitmap. An
// empty maskBitmap means no mask, whereas an unsuitable one drops the whole drawing.
void PDFPrinter::DrawMaskedBitmap(PackedDib bitmap, PackedDib maskBitmap, std::int32_t xDest,
                                  std::int32_t yDest, std::int32_t cxDest, std::int32_t cyDest,
                                  std::int32_t xSrc, std::int32_t ySrc, std::int32_t xMask,
                                  std::int32_t yMask, const Xform& sourceTransform, std::uint32_t rop,
                                  bool drawNow) {
  if (bitmap.empty()) return;
  BlitItem item;
  if (!maskBitmap.empty()) {
    const DibHeader src = HeaderOf(bitmap), mh = HeaderOf(maskBitmap);
    if (mh.biPlanes != 1 || mh.biBitCount != 1) return;
    // The mask, from (xMask, yMask), must cover the whole source bitmap.
    const std::int64_t sw = src.biWidth, sh = src.biHeight, mw = mh.biWidth, mhh = mh.biHeight;
    // The width left in the mask from xMask on, at most the bitmap's. With a bitmap 100 wide and a
    // mask 120 wide, xMask = 30 leaves 90, and nothing is drawn.
    const std::int64_t usableW = xMask + sw > mw ? mw - xMask : sw;
    const std::int64_t usableH = yMask + sh > mhh ? mhh - yMask : sh;
    if (xMask < 0 || yMask < 0 || usableW < 1 || usableW != sw || usableH <= 0 || usableH != sh) return;
    const std::int64_t stride = mh.Stride();
    const std::uint8_t* rows = maskBitmap.data() + PixelOffset(mh);
    item.mask.resize(static_cast<std::size_t>(sw * sh));
    for (std::int64_t i = 0; i < sh; ++i) {
      // Mask rows are addressed from the bottom up: in a mask 8 high with yMask = 2, the top row i
      // = 0 is stored row 5. Writing to sh - 1 - i keeps the alpha rows bottom first, as CropMask
      // and PlaceImage expect.
      const std::uint8_t* row = rows + (mhh - 1 - (yMask + i)) * stride;
      for (std::int64_t j = 0; j < sw; ++j) {
        const std::int64_t bit = xMask + j;
        // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted down
        // by 5.
        const bool set = (row[bit / 8] >> (7 - bit % 8)) & 1;
        item.mask[static_cast<std::size_t>((sh - 1 - i) * sw + j)] = set ? 255 : 0;
      }
    }
  }
  item.bitmap = std::move(bitmap);
  item.xSrc = xSrc;
  item.ySrc = ySrc;
  // No separate source size is passed, so the source rectangle has the destination's extents and
  // is not scaled by their ratio.
  item.cxSrc = cxDest;
  item.cySrc = cyDest;
  item.xDest = xDest;
  item.yDest = yDest;
  item.cxDest = cxDest;
  item.cyDest = cyDest;
  item.sourceTransform = sourceTransform;
  item.rop = rop;
  DrawBitmap(std::move(item), drawNow);
}

// Draws the waiting images unless the coming record may add to them. It has to run before a record
// changes the device context, since PlaceImage uses the transform and drawing state current at the
// flush, not those at queueing.
void PDFPrinter::FlushPendingBitmaps(std::uint32_t recordType) {
  if (Queues(recordType) || pending_.empty()) return;
  std::vector<BlitItem> items = GroupAndFold(std::move(pending_));
  // A moved-from vector has no specified contents, so it is emptied explicitly before new items
  // arrive.
  pending_.clear();
  JoinBitmapStrips(items);
  for (BlitItem& item : items) DrawBitmap(std::move(item), true);
}

namespace {

// The fields the blit records share with EMR_BITBLT.
struct BltFields {
  std::int32_t xDest, yDest, cxDest, cyDest;
  std::uint32_t rop;
  std::int32_t xSrc, ySrc;
  Xform xform;
};

// The value at 40 is a raster operation in some of these records only. PlayTransparentBlt and
// PlayAlphaBlend keep other data there and therefore replace rop afterwards.
BltFields ReadBlt(std::span<const std::uint8_t> r) {
  return {ReadI32(r, 24), ReadI32(r, 28), ReadI32(r, 32), ReadI32(r, 36),
          ReadU32(r, 40), ReadI32(r, 44), ReadI32(r, 48), Xform::Parse(r, 52)};
}

// Four consecutive values at the given offset: position and size of the bitmap header, then
// position and size of the pixels. Callers give up on nullopt but may go on with an empty bitmap.
std::optional<PackedDib> SourceDib(std::span<const std::uint8_t> r, std::size_t at) {
  return ExtractRecordDib(r, ReadU32(r, at), ReadU32(r, at + 4), ReadU32(r, at + 8), ReadU32(r, at + 12));
}

BlitItem Item(const BltFields& f, PackedDib bitmap, std::int32_t cxSrc, std::int32_t cySrc) {
  BlitItem item;
  item.bitmap = std::move(bitmap);
  item.xSrc = f.xSrc;
  item.ySrc = f.ySrc;
  item.cxSrc = cxSrc;
  item.cySrc = cySrc;
  item.xDest = f.xDest;
  item.yDest = f.yDest;
  item.cxDest = f.cxDest;
  item.cyDest = f.cyDest;
  item.sourceTransform = f.xform;
  item.rop = f.rop;
  return item;
}

}  // namespace

// This record has no source extents, so the destination's serve for both. An empty bitmap is let
// through because pattern and solid fills have no source.
void PDFPrinter::PlayBitBlt(std::span<const std::uint8_t> r) {
  if (!Holds(r, 100)) return;
  std::optional<PackedDib> bitmap = SourceDib(r, 84);
  if (!bitmap) return;
  const BltFields f = ReadBlt(r);
  DrawBitmap(Item(f, std::move(*bitmap), f.cxDest, f.cyDest), false);
}

void PDFPrinter::PlayStretchBlt(std::span<const std::uint8_t> r) {
  if (!Holds(r, 108)) return;
  std::optional<PackedDib> bitmap = SourceDib(r, 84);
  if (!bitmap) return;
  DrawBitmap(Item(ReadBlt(r), std::move(*bitmap), ReadI32(r, 100), ReadI32(r, 104)), false);
}

void PDFPrinter::PlayTransparentBlt(std::span<const std::uint8_t> r) {
  if (!Holds(r, 108)) return;
  std::optional<PackedDib> bitmap = SourceDib(r, 84);
  if (!bitmap) return;
  BlitItem item = Item(ReadBlt(r), std::move(*bitmap), ReadI32(r, 100), ReadI32(r, 104));
  // Offset 40 holds the transparent colour here. The operation is set to a source copy, and
  // PlaceImage makes the mask from the colour.
  item.transparentColor = ReadU32(r, 40);
  item.rop = kRopSrcCopy;
  DrawBitmap(std::move(item), false);
}

void PDFPrinter::PlayAlphaBlend(std::span<const std::uint8_t> r) {
  if (!Holds(r, 108)) return;
  // The blend function's bytes stand where other records keep the raster operation. A constant
  // alpha of 0 would be invisible, and blend operations other than 0 are not drawn.
  const std::uint8_t blendOp = r[40], constantAlpha = r[42], alphaFormat = r[43];
  if (constantAlpha == 0 || blendOp != 0) return;
  std::optional<PackedDib> bitmap = SourceDib(r, 84);
  if (!bitmap || bitmap->empty()) return;
  BlitItem item = Item(ReadBlt(r), std::move(*bitmap), ReadI32(r, 100), ReadI32(r, 104));
  item.rop = kRopSrcCopy;
  // The mask is taken before DrawBitmap, whose conversion from 32 to 24 bits leaves no alpha byte
  // to read.
  if (alphaFormat == 1) {
    // Per-pixel alpha; the colours are drawn as stored (premultiplied).
    item.mask = BuildAlphaMask(item.bitmap, constantAlpha);
  } else if (constantAlpha != 255) {
    // A uniform mask: a constant alpha of 128 gives 128 for each pixel. At 255 the image is opaque
    // and needs no mask.
    const DibHeader h = HeaderOf(item.bitmap);
    item.mask.assign(static_cast<std::size_t>(h.biWidth) * static_cast<std::size_t>(h.biHeight),
                     constantAlpha);
  }
  DrawBitmap(std::move(item), false);
}

namespace {

// EMR_SETDIBITSTODEVICE and EMR_STRETCHDIBITS share their first fields: the
// destination's corner, the source rectangle and the bitmap at 48.
std::optional<BlitItem> DibItem(std::span<const std::uint8_t> r) {
  // Source and destination get the same extents, and fields not set here keep BlitItem's defaults.
  // PlayStretchDIBits then overrides the operation and the destination's size.
  std::optional<PackedDib> bitmap = SourceDib(r, 48);
  if (!bitmap) return std::nullopt;
  BlitItem item;
  item.bitmap = std::move(*bitmap);
  item.xDest = ReadI32(r, 24);
  item.yDest = ReadI32(r, 28);
  item.xSrc = ReadI32(r, 32);
  item.ySrc = ReadI32(r, 36);
  item.cxSrc = item.cxDest = ReadI32(r, 40);
  item.cySrc = item.cyDest = ReadI32(r, 44);
  return item;
}

}  // namespace

void PDFPrinter::PlaySetDIBitsToDevice(std::span<const std::uint8_t> r) {
  if (!Holds(r, 76)) return;
  if (std::optional<BlitItem> item = DibItem(r)) DrawBitmap(std::move(*item), false);
}

void PDFPrinter::PlayStretchDIBits(std::span<const std::uint8_t> r) {
  if (!Holds(r, 80)) return;
  std::optional<BlitItem> item = DibItem(r);
  if (!item) return;
  item->rop = ReadU32(r, 68);
  item->cxDest = ReadI32(r, 72);
  item->cyDest = ReadI32(r, 76);
  DrawBitmap(std::move(*item), false);
}

// With a mask the record becomes two queued items, background first and foreground second, whose
// masks are complements of each other. Without one it is a single unmasked drawing.
void PDFPrinter::PlayMaskBlt(std::span<const std::uint8_t> r) {
  if (!Holds(r, 128)) return;
  const BltFields f = ReadBlt(r);
  const std::int32_t xMask = ReadI32(r, 100), yMask = ReadI32(r, 104);
  // The header and pixel sizes are added in 64 bits, so two large values cannot wrap round to 0
  // and pass for a missing mask.
  const bool hasMask = std::uint64_t{ReadU32(r, 116)} + ReadU32(r, 124) > 0;
  std::optional<PackedDib> bitmap = SourceDib(r, 84);
  std::optional<PackedDib> mask = hasMask ? SourceDib(r, 112) : std::optional<PackedDib>(PackedDib{});
  if (!bitmap || !mask) return;
  if (!mask->empty()) {
    // Where the mask is 0 the background operation applies: drawn first,
    // through the inverted mask.
    const DibHeader mh = HeaderOf(*mask);
    std::uint8_t* rows = mask->data() + PixelOffset(mh);
    for (std::uint32_t i = 0; i < mh.biSizeImage; ++i) rows[i] = static_cast<std::uint8_t>(~rows[i]);
    // The fourth byte of the operation code is the background operation and the lower three the
    // foreground's: 0xAACC0020 gives 0xAA here and 0xCC0020 in the second drawing.
    DrawMaskedBitmap(std::move(*bitmap), std::move(*mask), f.xDest, f.yDest, f.cxDest, f.cyDest, f.xSrc,
                     f.ySrc, xMask, yMask, f.xform, TernaryRop(static_cast<std::uint8_t>(f.rop >> 24)),
                     false);
    // The first drawing took both bitmaps and used an inverted mask, so they are read afresh from
    // the record.
    bitmap = SourceDib(r, 84);
    mask = SourceDib(r, 112);
    if (!bitmap || !mask) return;
  }
  DrawMaskedBitmap(std::move(*bitmap), std::move(*mask), f.xDest, f.yDest, f.cxDest, f.cyDest, f.xSrc, f.ySrc,
                   xMask, yMask, f.xform, f.rop & 0xFFFFFF, false);
}

// The destination is a parallelogram given by three corners. The record is drawn in source
// coordinates, with the map onto the parallelogram put in front of the context's transform.
void PDFPrinter::PlayPlgBlt(std::span<const std::uint8_t> r) {
  if (!Holds(r, 140) || !current_) return;
  const double x0 = ReadI32(r, 24), y0 = ReadI32(r, 28), x1 = ReadI32(r, 32), y1 = ReadI32(r, 36);
  const double x2 = ReadI32(r, 40), y2 = ReadI32(r, 44);
  const std::int32_t xSrc = ReadI32(r, 48), ySrc = ReadI32(r, 52), cxSrc = ReadI32(r, 56),
                     cySrc = ReadI32(r, 60);
  // Both extents are divisors of the map below.
  if (cxSrc == 0 || cySrc == 0) {
    LogSpl2Pdf("EMR_PLGBLT: empty source rectangle; skipped\n");
    return;
  }
  const Xform xformSrc = Xform::Parse(r, 64);
  std::optional<PackedDib> bitmap = SourceDib(r, 96);
  const bool hasMask = std::uint64_t{ReadU32(r, 128)} + ReadU32(r, 136) > 0;
  std::optional<PackedDib> mask = hasMask ? SourceDib(r, 124) : std::optional<PackedDib>(PackedDib{});
  if (!bitmap || !mask) return;
  // The affine map of the source rectangle onto the parallelogram.
  Xform a;
  // Edge vectors per source unit; the translation then sends (xSrc, ySrc) to the first corner.
  // With xSrc = 0, cxSrc = 100, x0 = 10, x1 = 60 and no shear, m11 is 0.5 and eDx is 10, so source
  // column 100 lands on 60.
  const double m11 = (x1 - x0) / cxSrc, m12 = (y1 - y0) / cxSrc, m21 = (x2 - x0) / cySrc,
               m22 = (y2 - y0) / cySrc;
  a.eM11 = static_cast<float>(m11);
  a.eM12 = static_cast<float>(m12);
  a.eM21 = static_cast<float>(m21);
  a.eM22 = static_cast<float>(m22);
  a.eDx = static_cast<float>(x0 - xSrc * m11 - ySrc * m21);
  a.eDy = static_cast<float>(y0 - xSrc * m12 - ySrc * m22);
  const Xform kept = current_->combined;
  // The changed transform lasts for this one drawing, so drawNow must be true: a queued item would
  // be placed after the old transform had been put back.
  current_->combined = CombineTransform(a, kept);
  DrawMaskedBitmap(std::move(*bitmap), std::move(*mask), xSrc, ySrc, cxSrc, cySrc, xSrc, ySrc,
                   ReadI32(r, 112), ReadI32(r, 116), xformSrc, kRopSrcCopy, true);
  if (current_) current_->combined = kept;
}

}  // namespace spl2pdf
