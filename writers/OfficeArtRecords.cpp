/*
 * Turns property tables, shape addresses and picture entries into little-endian bytes, and writes
 * records to a seekable output. The Bytes methods build finished byte blocks, while Output writes
 * straight through the Write of its subclass. A container's length is unknown when its header is
 * written, so BeginContainer and EndContainer must be paired, the position returned by the first
 * going to the second.
 */
#include "writers/OfficeArtRecords.h"

#include <algorithm>

#include "writers/DocWriterFormat.h"

namespace officeart {

using docformat::Append16;
using docformat::Append32;

namespace {
// Clears the two flag bits, so an id matches whether or not it was stored with kBid or kComplex.
constexpr std::uint16_t kIdMask = 0x3FFF;
}

void PropertyTable::Add(std::uint16_t id, std::uint32_t value) { entries_.push_back({id, value, -1}); }

void PropertyTable::Prepend(std::uint16_t id, std::uint32_t value) {
  // Complex entries refer to complexData_ by index and not by their own position, so shifting them
  // is harmless.
  entries_.insert(entries_.begin(), Entry{id, value, -1});
}

void PropertyTable::AddComplex(std::uint16_t id, std::uint32_t value, std::vector<std::uint8_t> data) {
  complexData_.push_back(std::move(data));
  entries_.push_back({static_cast<std::uint16_t>(id | kComplex), value, static_cast<std::int32_t>(complexData_.size() - 1)});
}

bool PropertyTable::Set(std::uint16_t id, std::uint32_t value) {
  for (Entry& e : entries_)
    if ((e.id & kIdMask) == (id & kIdMask)) {
      // Only the value changes; the stored flags and any complex data stay as they were.
      e.value = value;
      return true;
    }
  return false;
}

bool PropertyTable::Remove(std::uint16_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [id](const Entry& e) { return (e.id & kIdMask) == (id & kIdMask); });
  if (it == entries_.end()) return false;
  // The complex data stays in complexData_, since erasing it would shift the indexes other entries
  // hold. Bytes reaches data only through entries, so it is no longer written.
  entries_.erase(it);
  return true;
}

std::vector<std::uint8_t> PropertyTable::Bytes() const {
  std::size_t size = entries_.size() * 6;
  for (const Entry& e : entries_)
    if (e.complex >= 0) size += complexData_[static_cast<std::size_t>(e.complex)].size();
  std::vector<std::uint8_t> b;
  b.reserve(size);
  for (const Entry& e : entries_) {
    Append16(b, e.id);
    Append32(b, e.value);
  }
  // A second pass, because the data must follow the whole entry array, in the order of the
  // entries.
  for (const Entry& e : entries_) {
    if (e.complex < 0) continue;
    const std::vector<std::uint8_t>& data = complexData_[static_cast<std::size_t>(e.complex)];
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

std::array<std::uint8_t, Fspa::kSize> Fspa::Bytes() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* p = b.data();
  for (std::int32_t v : {spid, xaLeft, yaTop, xaRight, yaBottom}) {
    docformat::Put32(p, static_cast<std::uint32_t>(v));
    p += 4;
  }
  // p has moved past five 4-byte values, so flags land at offset 20 and cTxbx at 22, ending at 26.
  docformat::Put16(p, flags);
  docformat::Put32(p + 2, static_cast<std::uint32_t>(cTxbx));
  return b;
}

std::array<std::uint8_t, BlipEntry::kSize> BlipEntry::Bytes() const {
  std::array<std::uint8_t, kSize> b{};
  b[0] = btWin32;
  b[1] = btMacOS;
  std::copy(uid.begin(), uid.end(), b.begin() + 2);
  docformat::Put16(b.data() + 18, tag);
  docformat::Put32(b.data() + 20, size);
  docformat::Put32(b.data() + 24, cRef);
  docformat::Put32(b.data() + 28, foDelay);
  // unused1, cbName, unused2, unused3 stay 0: no name follows.
  return b;
}

std::uint16_t BlipEntry::BlipInstance() const {
  switch (btWin32) {
    case 5: return kBlipJpegInstance;
    case 6: return kBlipPngInstance;
    // Every kind other than 5 and 6 is treated as a DIB.
    default: return kBlipDibInstance;
  }
}

void Output::Write16(std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  Write(b);
}

void Output::Write32(std::uint32_t v) {
  std::uint8_t b[4];
  docformat::Put32(b, v);
  Write(b);
}

void Output::Header(std::uint16_t recVer, std::uint16_t recInstance, std::uint16_t recType, std::uint32_t length) {
  std::uint8_t b[8];
  // The version takes the low 4 bits and the instance the 12 above: version 0 with instance 0x46A
  // gives 0x46A0.
  docformat::Put16(b, static_cast<std::uint16_t>((recVer & 0xF) | (recInstance << 4)));
  docformat::Put16(b + 2, recType);
  docformat::Put32(b + 4, length);
  Write(b);
}

std::uint64_t Output::BeginContainer(std::uint16_t recVer, std::uint16_t recInstance, std::uint16_t recType) {
  const std::uint64_t at = Tell();
  Header(recVer, recInstance, recType, 0);
  return at;
}

void Output::EndContainer(std::uint64_t headerPosition) {
  const std::uint64_t end = Tell();
  // The length field follows the two 16-bit fields of the header. For a header at 100 and an end
  // at 150, the length is 42, without the 8 header bytes.
  Seek(headerPosition + 4);
  Write32(static_cast<std::uint32_t>(end - headerPosition - 8));
  // Back to the end, so that the next record follows the container instead of overwriting its
  // contents.
  Seek(end);
}

void BufferOutput::Write(std::span<const std::uint8_t> bytes) {
  const std::size_t at = static_cast<std::size_t>(position_);
  if (at == bytes_.size()) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());  // the usual case: appending
  } else {
    // After a Seek, bytes are overwritten in place; the buffer grows only when the write runs past
    // its end, and a gap before the write is filled with zeros.
    if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  position_ += bytes.size();
}

}  // namespace officeart
