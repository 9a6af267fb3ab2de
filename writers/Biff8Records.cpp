/*
 * Builds the byte images of workbook records and writes them to a stream, low byte first. Record
 * data is gathered in a growing byte builder or, for an XF, stored at fixed offsets in a 20-byte
 * array. The writer then puts a four-byte header of type and length before each piece. The XF
 * makers share one base image, and the table-cell maker replaces its border, colour and fill words
 * afterwards, with colours reduced to palette indices.
 */
#include "writers/Biff8Records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/storage/CompoundFile.h"

namespace biff8 {

namespace {

// The standard BIFF8 palette, indices 8 to 63, as 0xRRGGBB.
constexpr std::uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
constexpr std::uint16_t kFirstPaletteIndex = 8;
// Fill-colour word of an XF without shading: foreground 64, background 65
// (the system window colours).
constexpr std::uint16_t kDefaultFillColors = 0x20C0;

void Put16(tBiffXF& xf, std::size_t at, std::uint16_t v) {
  xf.data[at] = static_cast<std::uint8_t>(v);
  xf.data[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(tBiffXF& xf, std::size_t at, std::uint32_t v) {
  Put16(xf, at, static_cast<std::uint16_t>(v));
  Put16(xf, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Sets all 20 bytes, with the words at 10 and 14 (borders and colours) zero and the fill word at
// 18 at its default. MakeTableCellXF relies on these offsets when it overwrites the three.
tBiffXF BaseXF(std::uint16_t font, std::uint16_t typeProtection, std::uint8_t alignment, std::uint16_t used) {
  tBiffXF xf;
  Put16(xf, 0, font);
  Put16(xf, 2, 0);  // format
  Put16(xf, 4, typeProtection);
  xf.data[6] = alignment;
  xf.data[7] = 0;  // rotation
  Put16(xf, 8, used);
  Put32(xf, 10, 0);
  Put32(xf, 14, 0);
  Put16(xf, 18, kDefaultFillColors);
  return xf;
}

// Each limit belongs to the thicker style: 29 gives 1, 30 gives 2 and 50 gives 5.
std::uint32_t BorderStyle(std::int32_t width) {
  if (width < 30) return 1;  // thin
  if (width < 50) return 2;  // medium
  return 5;                  // thick
}

}  // namespace

Bytes& Bytes::Double(double v) {
  // The bits are copied, not converted, and the low half goes first: 1.0 becomes six zero bytes,
  // then F0 3F.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  U32(static_cast<std::uint32_t>(bits));
  return U32(static_cast<std::uint32_t>(bits >> 32));
}

Bytes& Bytes::ShortString8(std::string_view text) {
  // The count is a single byte, so longer text is cut to 255 bytes.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  U8(static_cast<std::uint8_t>(n)).U8(0);
  for (std::size_t i = 0; i < n; ++i) U8(static_cast<std::uint8_t>(text[i]));
  return *this;
}

void RecordWriter::WriteSingle(std::uint16_t type, std::span<const std::uint8_t> data) {
  const std::uint8_t head[4] = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                                static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
  stream_.Write(head, sizeof head);
  if (!data.empty()) stream_.Write(data.data(), data.size());
}

void RecordWriter::Write(std::uint16_t type, std::span<const std::uint8_t> data) {
  // The loop below would not run for empty data, and the record's header would be missing.
  if (data.empty()) {
    WriteSingle(type, data);
    return;
  }
  // 10000 bytes become one record of 8224 bytes under the given type and a CONTINUE record of
  // 1776.
  for (std::size_t at = 0; at < data.size(); at += kMaxRecordData) {
    const std::size_t n = std::min(kMaxRecordData, data.size() - at);
    WriteSingle(at == 0 ? type : std::uint16_t{kContinue}, data.subspan(at, n));
  }
}

std::uint64_t RecordWriter::Tell() const { return stream_.Tell(); }
void RecordWriter::Seek(std::uint64_t position) { stream_.Seek(position); }
void RecordWriter::SeekToEnd() { stream_.SeekToEnd(); }
void RecordWriter::RawWrite(std::span<const std::uint8_t> data) { stream_.Write(data.data(), data.size()); }

tBiffFONT MakeFont(std::uint16_t height, std::uint16_t options, std::uint16_t colorIndex, std::uint16_t weight,
                   std::uint8_t family, std::uint8_t charset, std::string_view name) {
  Bytes b;
  b.U16(height).U16(options).U16(colorIndex).U16(weight).U16(0).U8(0).U8(family).U8(charset).U8(0);
  b.ShortString8(name);
  tBiffFONT font;
  // The fixed fields take 14 bytes and the name at most 2 + 255, so the image is at most 271 bytes
  // and fits the array of 272.
  font.length = b.Size();
  std::copy(b.Data().begin(), b.Data().end(), font.data.begin());
  return font;
}

tBiffXF MakeStyleXF(std::uint16_t font, bool first) {
  return BaseXF(font, 0xFFF5, 0x20 | kGeneral, first ? 0 : 0xF400);
}

tBiffXF MakeCellXF(std::uint16_t font) { return BaseXF(font, 0x0001, 0x20 | kGeneral, 0); }

tBiffXF MakeTableCellXF(std::uint16_t font, std::uint8_t horizontal, const MSWordTableCell& cell) {
  // The low three bits hold the horizontal alignment and 0x18 adds wrapping and vertical centring;
  // kRight gives 0x1B.
  tBiffXF xf = BaseXF(font, 0x0001, static_cast<std::uint8_t>(0x18 | (horizontal & 0x07)), 0);
  // The first word packs four-bit line styles for left, right, top and bottom from bit 0 up, then
  // the left colour at bit 16 and the right at bit 23. The top and bottom colours go into the
  // second word at bits 0 and 7. A side the cell lacks leaves its bits zero.
  std::uint32_t borders = 0, colors = 0;
  if (cell.hasLeft) {
    borders |= BorderStyle(cell.leftWidth);
    borders |= static_cast<std::uint32_t>(PaletteIndex(cell.leftColor) & 0x7F) << 16;
  }
  if (cell.hasRight) {
    borders |= BorderStyle(cell.rightWidth) << 4;
    borders |= static_cast<std::uint32_t>(PaletteIndex(cell.rightColor) & 0x7F) << 23;
  }
  if (cell.hasTop) {
    borders |= BorderStyle(cell.topWidth) << 8;
    colors |= PaletteIndex(cell.topColor) & 0x7F;
  }
  if (cell.hasBottom) {
    borders |= BorderStyle(cell.bottomWidth) << 12;
    colors |= static_cast<std::uint32_t>(PaletteIndex(cell.bottomColor) & 0x7F) << 7;
  }
  std::uint16_t fill = kDefaultFillColors;
  if (cell.background != kNoColor) {
    colors |= 1u << 26;  // solid pattern
    // Only the low seven bits, the foreground, are replaced, and background 65 stays: palette
    // index 10 turns 0x20C0 into 0x208A.
    fill = static_cast<std::uint16_t>((kDefaultFillColors & ~0x7Fu) | (PaletteIndex(cell.background) & 0x7F));
  }
  Put32(xf, 10, borders);
  Put32(xf, 14, colors);
  Put16(xf, 18, fill);
  return xf;
}

std::uint16_t PaletteIndex(COLORREF color) {
  // A COLORREF has red in its low byte, while the palette entries have red in the high one, so the
  // two are unpacked in opposite order.
  const int r = static_cast<int>(color & 0xFF), g = static_cast<int>((color >> 8) & 0xFF),
            b = static_cast<int>((color >> 16) & 0xFF);
  std::uint16_t best = kFirstPaletteIndex;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < std::size(kDefaultPalette); ++i) {
    const std::uint32_t p = kDefaultPalette[i];
    const long dr = r - static_cast<long>(p >> 16), dg = g - static_cast<long>((p >> 8) & 0xFF),
               db = b - static_cast<long>(p & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equal entries: pure blue stands at indices 12 and
    // 39 and gives 12.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<std::uint16_t>(kFirstPaletteIndex + i);
    }
  }
  return best;
}

}  // namespace biff8
