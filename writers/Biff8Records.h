// Building blocks of the BIFF8 workbook stream: the record writer (records
// longer than a record may hold continue in CONTINUE records), a byte
// builder for record data, the FONT and XF record images and the mapping of
// colours to the default palette.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "writers/MSWordWriter.h"

namespace storage {
class Stream;
}

// The data of one FONT record and one XF record, as the workbook keeps
// them until it is written.
struct tBiffFONT {
  static constexpr std::size_t kMaxSize = 272;
  std::array<std::uint8_t, kMaxSize> data{};
  std::size_t length = 0;
  bool operator==(const tBiffFONT& o) const {
    return length == o.length && std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length),
                                            o.data.begin());
  }
};

// The 20 data bytes of one XF record.
struct tBiffXF {
  std::array<std::uint8_t, 20> data{};
  bool operator==(const tBiffXF& o) const { return data == o.data; }
};

namespace biff8 {

// Most data bytes one record may carry.
inline constexpr std::size_t kMaxRecordData = 8224;

enum RecordType : std::uint16_t {
  kContinue = 0x003C,
  kBof = 0x0809,
  kEof = 0x000A,
  kFont = 0x0031,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kRow = 0x0208,
  kDbCell = 0x00D7,
  kMsoDrawingGroup = 0x00EB,
  kMsoDrawing = 0x00EC,
  kObj = 0x005D,
  kTxo = 0x01B6,
  kMergedCells = 0x00E5,
  kColInfo = 0x007D,
  kBoundSheet = 0x0085,
};

// Little-endian record data.
class Bytes {
 public:
  Bytes& U8(std::uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
  Bytes& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
  Bytes& Double(double v);
  Bytes& Raw(std::span<const std::uint8_t> bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Count byte, flags byte 0 and up to 255 8-bit characters.
  Bytes& ShortString8(std::string_view text);
  Bytes& Fill(std::size_t count, std::uint8_t value) {
    data_.insert(data_.end(), count, value);
    return *this;
  }
  std::size_t Size() const { return data_.size(); }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::vector<std::uint8_t>& Data() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// Writes records to a stream.
class RecordWriter {
 public:
  explicit RecordWriter(storage::Stream& stream) : stream_(stream) {}

  // One record: the header alone for empty data; longer data is cut into
  // pieces of kMaxRecordData bytes, the further ones typed CONTINUE.
  void Write(std::uint16_t type, std::span<const std::uint8_t> data);
  void Write(std::uint16_t type, const Bytes& data) { Write(type, std::span(data.Data())); }
  // One record exactly as given (the caller keeps it within the limit).
  void WriteSingle(std::uint16_t type, std::span<const std::uint8_t> data);
  std::uint64_t Tell() const;
  void Seek(std::uint64_t position);
  void SeekToEnd();
  void RawWrite(std::span<const std::uint8_t> data);

 private:
  storage::Stream& stream_;
};

// FONT option flags.
inline constexpr std::uint16_t kFontItalic = 0x0002;
inline constexpr std::uint16_t kFontStrikeOut = 0x0008;
inline constexpr std::uint16_t kFontShadow = 0x0020;

tBiffFONT MakeFont(std::uint16_t height, std::uint16_t options, std::uint16_t colorIndex, std::uint16_t weight,
                   std::uint8_t family, std::uint8_t charset, std::string_view name);

// Horizontal alignments of an XF.
enum HorizontalAlignment : std::uint8_t { kGeneral = 0, kLeft = 1, kCentre = 2, kRight = 3, kJustify = 5 };

// A style XF (used-attribute word 0xF400, or 0 for the very first XF).
tBiffXF MakeStyleXF(std::uint16_t font, bool first);
// A plain cell XF: general alignment, vertical bottom, no borders.
tBiffXF MakeCellXF(std::uint16_t font);
// The XF of a table cell: wrapped, centred vertically, with the cell's
// borders and shading.
tBiffXF MakeTableCellXF(std::uint16_t font, std::uint8_t horizontal, const MSWordTableCell& cell);

// The default-palette index (8..63) nearest to the colour; ties go to the
// lower index.
std::uint16_t PaletteIndex(COLORREF color);

}  // namespace biff8
