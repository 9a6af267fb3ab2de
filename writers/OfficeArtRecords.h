// The OfficeArt building blocks that OfficeDrawing collects: property
// tables (FOPT), shape records, the file shape address the .doc writer
// anchors (FSPA), picture-store entries (FBSE) and the seekable output the
// drawing containers are written to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace officeart {

// Property id flags: the value is a picture-store index / the value is the
// byte count of complex data that follows the entries.
inline constexpr std::uint16_t kBid = 0x4000;
inline constexpr std::uint16_t kComplex = 0x8000;

// Record types and instances of the BLIPs of the three picture kinds.
inline constexpr std::uint16_t kBlipJpegInstance = 0x46A;
inline constexpr std::uint16_t kBlipPngInstance = 0x6E0;
inline constexpr std::uint16_t kBlipDibInstance = 0x7A8;

// FSP flags.
inline constexpr std::uint32_t kFspGroup = 0x001;
inline constexpr std::uint32_t kFspPatriarch = 0x004;
inline constexpr std::uint32_t kFspFlipH = 0x040;
inline constexpr std::uint32_t kFspFlipV = 0x080;
inline constexpr std::uint32_t kFspHaveAnchor = 0x200;
inline constexpr std::uint32_t kFspBackground = 0x400;
inline constexpr std::uint32_t kFspHaveSpt = 0x800;

// FSPA flags: bx and by page (or by paragraph), no wrapping, behind the text.
inline constexpr std::uint16_t kFspaPage = 0x006A;
inline constexpr std::uint16_t kFspaParagraph = 0x0072;
inline constexpr std::uint16_t kFspaBelowText = 0x4000;

// One FOPT: 6-byte entries (16-bit id with fBid and fComplex, 32-bit value),
// then the complex data of the complex entries in entry order.
class PropertyTable {
 public:
  void Add(std::uint16_t id, std::uint32_t value);
  // A simple property in front of all others.
  void Prepend(std::uint16_t id, std::uint32_t value);
  // A complex property; its value is given separately because some
  // properties (the vertex array) count their data without the array header.
  void AddComplex(std::uint16_t id, std::uint32_t value, std::vector<std::uint8_t> data);
  // Replaces the value of the first entry with this id (flags ignored), or
  // removes it; false when there is none.
  bool Set(std::uint16_t id, std::uint32_t value);
  bool Remove(std::uint16_t id);

  // Room for this many entries without growing.
  void Reserve(std::size_t entries) { entries_.reserve(entries); }

  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // The entries, then the complex data.
  std::vector<std::uint8_t> Bytes() const;

 private:
  // Every drawn shape keeps its table until the document is written, so an
  // entry is kept small: a complex property's data is held apart.
  struct Entry {
    std::uint16_t id;
    std::uint32_t value;
    std::int32_t complex;  // index into complexData_, -1 for none
  };
  std::vector<Entry> entries_;
  std::vector<std::vector<std::uint8_t>> complexData_;
};

// One shape as the drawing containers write it.
struct ShapeRecord {
  std::uint16_t type = 0;      // shape type (recInstance of its FSP)
  std::int32_t id = 0;
  std::uint32_t flags = 0;     // FSP flags
  PropertyTable primary;
  PropertyTable tertiary;
  std::int32_t clientData = 1;     // -1: none (Excel)
  std::int32_t clientTextbox = 0;  // 0: none
  std::vector<std::uint8_t> clientAnchor;  // 4 bytes in Word, 18 in Excel, empty for none
};

// File shape address: where the .doc writer anchors a shape.
struct Fspa {
  static constexpr std::size_t kSize = 26;
  std::int32_t spid = 0;
  std::int32_t xaLeft = 0;
  std::int32_t yaTop = 0;
  std::int32_t xaRight = 0;
  std::int32_t yaBottom = 0;
  std::uint16_t flags = 0;
  std::int32_t cTxbx = 0;
  std::array<std::uint8_t, kSize> Bytes() const;
};

// A picture-store entry (the 36-byte FBSE) and, until it is written, its
// picture bytes.
struct BlipEntry {
  static constexpr std::size_t kSize = 36;
  static constexpr std::uint16_t kWrittenTag = 255;
  std::uint8_t btWin32 = 0;
  std::uint8_t btMacOS = 0;
  std::array<std::uint8_t, 16> uid{};
  std::uint16_t tag = 0;
  std::uint32_t size = 0;
  std::uint32_t cRef = 1;
  std::uint32_t foDelay = 0;
  // The picture's bytes wait in the drawing's picture buffer (size bytes at
  // dataOffset) until its BLIP record is written.
  bool pending = false;
  std::uint64_t dataOffset = 0;
  std::array<std::uint8_t, kSize> Bytes() const;
  // recInstance of the BLIP record for this entry's kind.
  std::uint16_t BlipInstance() const;
};

// A seekable output for the drawing containers.
class Output {
 public:
  virtual ~Output() = default;
  virtual std::uint64_t Tell() const = 0;
  virtual void Seek(std::uint64_t position) = 0;
  virtual void SeekToEnd() = 0;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;

  void Write16(std::uint16_t v);
  void Write32(std::uint32_t v);
  // The 8-byte record header.
  void Header(std::uint16_t recVer, std::uint16_t recInstance, std::uint16_t recType, std::uint32_t length);
  // A container header with a placeholder length; returns its position for
  // EndContainer, which writes the real length (end - position - 8).
  std::uint64_t BeginContainer(std::uint16_t recVer, std::uint16_t recInstance, std::uint16_t recType);
  void EndContainer(std::uint64_t headerPosition);
};

// An Output over a byte vector; positions count from `base`.
class BufferOutput : public Output {
 public:
  explicit BufferOutput(std::uint64_t base = 0) : base_(base) {}
  std::uint64_t Tell() const override { return base_ + position_; }
  void Seek(std::uint64_t position) override { position_ = position >= base_ ? position - base_ : 0; }
  void SeekToEnd() override { position_ = bytes_.size(); }
  void Write(std::span<const std::uint8_t> bytes) override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Empty again at position 0, keeping the buffer's capacity.
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

 private:
  std::uint64_t base_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace officeart
