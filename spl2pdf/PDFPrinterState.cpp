// The SaveDC stack and the GDI object table.
#include <algorithm>
#include <cstring>

#include "spl2pdf/PDFPrinter.h"

namespace spl2pdf {

// Keeps the drawing state that the EMF records change. Saving pushes a copy of the current state
// and makes that copy current, so later changes leave the one beneath it intact; restoring pops
// back to it. The create records append entries to objects_ under the handle the record gives, and
// selecting looks the handle up and copies pen, brush or font words into the current state. Stock
// handles bypass that lookup, except that stock fonts are built on first use and then kept in the
// same table.
void PDFPrinter::PlaySaveDC() {
  if (!current_) return;
  stack_.push_back(std::make_unique<DCState>(*current_));
  current_ = stack_.back().get();
}

// Pops one state per step, so -1 undoes the latest save; zero or a positive value pops nothing.
void PDFPrinter::PlayRestoreDC(std::int32_t relative) {
  if (relative < 0) {
    // Counted in 64 bits: -INT32_MIN does not fit.
    for (std::int64_t n = -static_cast<std::int64_t>(relative); n > 0 && !stack_.empty(); --n)
      stack_.pop_back();
  }
  // Popping more levels than exist, say -5 on a stack of 3, ends with a fresh default state, so
  // current_ is never left null or pointing at a freed one.
  if (stack_.empty()) stack_.push_back(std::make_unique<DCState>());
  current_ = stack_.back().get();
}

void PDFPrinter::PlayCreatePen(std::span<const std::uint8_t> r) {
  GdiObjectEntry e;
  e.handle = ReadU32(r, 8);
  e.kind = kObjPen;
  e.pen.style = ReadU32(r, 12);
  // The width is a point in the record; its y at offset 20 is skipped, hence the colour at 24.
  e.pen.width = ReadU32(r, 16);
  e.pen.color = ReadU32(r, 24);
  objects_.push_back(std::move(e));
}

void PDFPrinter::PlayExtCreatePen(std::span<const std::uint8_t> r) {
  GdiObjectEntry e;
  e.handle = ReadU32(r, 8);
  e.kind = kObjExtPen;
  e.pen.style = ReadU32(r, 28);
  e.pen.width = ReadU32(r, 32);
  e.pen.brushStyle = ReadU32(r, 36);
  e.pen.color = ReadU32(r, 40);
  e.pen.hatch = ReadU32(r, 44);
  e.pen.styleEntryCount = ReadU32(r, 48);
  // Only the first style entry is kept.
  e.pen.firstStyleEntry = e.pen.styleEntryCount ? ReadU32(r, 52) : 0;
  objects_.push_back(std::move(e));
}

void PDFPrinter::PlayCreateBrushIndirect(std::span<const std::uint8_t> r) {
  GdiObjectEntry e;
  e.handle = ReadU32(r, 8);
  e.kind = kObjBrush;
  e.brush.style = ReadU32(r, 12);
  e.brush.color = ReadU32(r, 16);
  e.brush.hatch = ReadU32(r, 20);
  objects_.push_back(std::move(e));
}

void PDFPrinter::PlayCreatePatternBrush(std::span<const std::uint8_t> r, std::uint32_t style) {
  GdiObjectEntry e;
  e.handle = ReadU32(r, 8);
  e.kind = kObjBrush;
  e.brush.style = style;
  e.brush.color = 0;
  // The brush's bitmap as one packed block: BITMAPINFO, then the bits. Parts
  // that do not lie inside the record are left out.
  const std::uint32_t offBmi = ReadU32(r, 16), cbBmi = ReadU32(r, 20);
  const std::uint32_t offBits = ReadU32(r, 24), cbBits = ReadU32(r, 28);
  auto take = [&](std::uint32_t off, std::uint32_t cb) {
    // Testing off first keeps the subtraction from wrapping. In a 100-byte record, off 90 with cb
    // 20 fails because only 10 bytes remain.
    if (cb && off <= r.size() && cb <= r.size() - off)
      e.bitmap.insert(e.bitmap.end(), r.begin() + off, r.begin() + off + cb);
  };
  take(offBmi, cbBmi);
  take(offBits, cbBits);
  objects_.push_back(std::move(e));
}

void PDFPrinter::PlaySelectObject(std::uint32_t handle) {
  if (!current_) return;
  DCState& s = *current_;
  if (handle & kStockHandleBit) {
    const std::uint32_t n = handle & 0x7FFFFFFF;
    static constexpr std::uint32_t kBrushColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    if (n <= 4) {
      // Handle 0x80000002 gives n = 2, a solid 0x808080 brush. OutputText selects it for the solid
      // style, then overwrites the colour.
      s.brush = {0, kBrushColors[n], 0};
    } else if (n == 5) {
      s.brush = {1, 0, 0};
    } else if (n >= 6 && n <= 8) {
      // Clears the hatch and style entries an extended pen may have left.
      s.pen = PenWords{};
      s.pen.style = n == 8 ? 5 : 0;
      s.pen.width = n == 8 ? 0 : 1;
      s.pen.color = n == 6 ? 0xFFFFFF : 0;
      s.penKind = kPenKindCreatePen;
    } else if (n == 10 || n == 11 || n == 12 || n == 13 || n == 14 || n == 16 || n == 17) {
      SelectStockFont(static_cast<int>(n));
    }
    return;
  }
  // The first match wins, so a handle created twice yields its older entry until that is deleted.
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const GdiObjectEntry& e) { return e.handle == handle; });
  if (it == objects_.end()) return;
  switch (it->kind) {
    case kObjPen:
    case kObjExtPen:
      s.pen = it->pen;
      s.penKind = it->kind;
      break;
    case kObjBrush:
      // Only the brush words are copied; a pattern's bitmap stays in the table entry.
      s.brush = it->brush;
      break;
    case kObjFont:
      s.font = it->font;
      break;
    default:
      break;
  }
}

void PDFPrinter::PlayDeleteObject(std::uint32_t handle) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const GdiObjectEntry& e) { return e.handle == handle; });
  if (it != objects_.end()) objects_.erase(it);  // a pattern brush's bitmap goes with it
}

namespace {

struct StockFont {
  int n;
  const char* face;
  // A positive height covers ascent plus descent: without a VDMX match, OutputText turns 12 into
  // an em of 10 for a font with 1000 units per em, ascent 900 and descent -300.
  std::int32_t height, width, weight;
  std::uint8_t charSet, outPrecision, pitchAndFamily;
};

constexpr StockFont kStockFonts[] = {
    {10, "Terminal", 12, 8, 400, 255, 1, 0x31},    {11, "Courier", 12, 9, 400, 0, 0, 0x01},
    {12, "MS Sans Serif", 12, 9, 400, 0, 0, 0x02}, {13, "System", 16, 7, 700, 0, 1, 0x22},
    {14, "System", 16, 7, 700, 0, 1, 0x22},        {16, "Fixedsys", 15, 8, 400, 0, 1, 0x31},
    {17, "System", 16, 7, 700, 0, 1, 0x22},
};

}  // namespace

void PDFPrinter::SelectStockFont(int n) {
  if (!current_) return;
  const std::uint32_t handle = kStockHandleBit | static_cast<std::uint32_t>(n);
  for (const GdiObjectEntry& e : objects_) {
    if (e.kind == kObjFont && e.handle == handle) {
      current_->font = e.font;
      return;
    }
  }
  const StockFont* stock = nullptr;
  for (const StockFont& f : kStockFonts)
    if (f.n == n) stock = &f;
  if (!stock) {
    current_->font = DCFont{};
    return;
  }
  LogFontW lf;
  lf.lfHeight = stock->height;
  lf.lfWidth = stock->width;
  lf.lfWeight = stock->weight;
  lf.lfCharSet = stock->charSet;
  lf.lfOutPrecision = stock->outPrecision;
  lf.lfClipPrecision = 2;
  lf.lfQuality = 2;
  lf.lfPitchAndFamily = stock->pitchAndFamily;
  // Stops at 31 characters, leaving the last of the 32 units for the terminator.
  for (size_t i = 0; stock->face[i] && i < 31; ++i) lf.lfFaceName[i] = static_cast<char16_t>(stock->face[i]);
  FontCacheEntry* font = AcquireFont(lf);
  // A failure is not stored, so the next selection tries again.
  if (!font) {
    current_->font = DCFont{};
    return;
  }
  GdiObjectEntry e;
  e.handle = handle;
  e.kind = kObjFont;
  e.font = DCFont{font, lf.lfHeight, lf.lfWidth, lf};
  current_->font = e.font;
  objects_.push_back(std::move(e));
}

}  // namespace spl2pdf
