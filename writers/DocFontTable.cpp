/*
 * Builds a list of fonts in which a font's position is the index handed to callers. Register and
 * RegisterEastAsian both turn a face name into UTF-16, search the one shared list and append a
 * record when the name is new. Bytes then writes the records in index order. Nothing is removed or
 * reordered before Reset, since that would shift indexes already handed out.
 */
#include "writers/DocFontTable.h"

#include <cstring>
#include <string_view>

#include "writers/DocWriterFormat.h"

namespace {

using docformat::Append16;
using docformat::Append32;

// Family codes (ff) of the FFN.
constexpr std::uint8_t kFamilyRoman = 1;
constexpr std::uint8_t kFamilySwiss = 2;

// The fixed fonts' Unicode ranges and code pages.
constexpr FONTSIGNATURE kLatinSignature = {{0x00007A87u, 0x80000000u, 0x00000008u, 0}, {0x000000FFu, 0}};

FFN FixedFont(std::u16string name, std::uint8_t flags, std::uint8_t charset, const std::uint8_t (&panose)[10],
              FONTSIGNATURE signature) {
  FFN f;
  f.flags = flags;
  f.weight = 400;
  f.charset = charset;
  std::memcpy(f.panose, panose, sizeof f.panose);
  f.signature = signature;
  f.name = std::move(name);
  return f;
}

bool IsSymbolFace(std::string_view name) { return name == "Webdings" || name.starts_with("Wingdings"); }

}  // namespace

DocFontTable::DocFontTable() { Reset(); }

void DocFontTable::Reset() {
  fonts_.clear();
  static constexpr std::uint8_t kTimesPanose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
  static constexpr std::uint8_t kNoPanose[10] = {};
  static constexpr std::uint8_t kArialPanose[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
  fonts_.push_back(FixedFont(u"Times New Roman", 0x16, 204, kTimesPanose, kLatinSignature));
  fonts_.push_back(FixedFont(u"Symbol", 0x10, 2, kNoPanose, FONTSIGNATURE{{0, 0x10000000u, 0, 0}, {0x80000000u, 0}}));
  fonts_.push_back(FixedFont(u"Arial", 0x26, 204, kArialPanose, kLatinSignature));
}

std::uint16_t DocFontTable::Register(MSWordCharFormat& format) {
  // The face name is NUL-terminated inside its array; never read past it.
  const std::size_t length = strnlen(format.faceName, sizeof format.faceName);
  std::string face(format.faceName, length);

  FFN f;
  f.flags = format.fixedPitch ? 1 : 0;
  std::uint8_t family = 0;
  if (face == "Times New Roman") family = kFamilyRoman;
  if (face == "Arial" || IsSymbolFace(face)) family = kFamilySwiss;
  f.flags = static_cast<std::uint8_t>(f.flags | (family << 4));
  std::memcpy(f.panose, format.panose, sizeof f.panose);
  f.signature.fsUsb[0] = format.fontSignature.fsUsb[0];
  f.signature.fsUsb[1] = format.fontSignature.fsUsb[1];
  f.signature.fsUsb[2] = format.fontSignature.fsUsb[2];
  f.signature.fsUsb[3] = format.fontSignature.fsUsb[3];
  f.signature.fsCsb[0] = format.fontSignature.fsCsb[0] & 0x3FFFFFFFu;
  if (IsSymbolFace(face)) {
    // The padded name goes back into the caller's record, so a second call with that record sees "
    // Webdings", which IsSymbolFace rejects, and adds no second space.
    face.insert(face.begin(), ' ');
    // Leaves one byte for the NUL that the copy below adds, so the padded name can't overrun the
    // caller's array; a name that filled it loses its tail.
    if (face.size() >= sizeof format.faceName) face.resize(sizeof format.faceName - 1);
    std::memcpy(format.faceName, face.c_str(), face.size() + 1);
    f.signature.fsUsb[0] = 3;
    f.weight = 400;
  }
  // One UTF-16 unit per byte.
  for (unsigned char c : face) {
    if (f.name.size() == FFN::kMaxNameLength) break;
    f.name.push_back(static_cast<char16_t>(c));
  }

  // Only names are compared: a match discards the flags, panose and signature just gathered.
  // "Arial" thus gives 2 and keeps the fixed record.
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].name == f.name) return static_cast<std::uint16_t>(i);
  fonts_.push_back(std::move(f));
  return static_cast<std::uint16_t>(fonts_.size() - 1);
}

int DocFontTable::RegisterEastAsian(const MSWordCharFormat& format) {
  const std::size_t length = strnlen(format.eastAsianFaceName, sizeof format.eastAsianFaceName);
  if (length == 0) return -1;
  FFN f;
  // The cast to unsigned char stops bytes of 0x80 and up from sign-extending into 0xFFxx units.
  for (std::size_t i = 0; i < length && f.name.size() < FFN::kMaxNameLength; ++i)
    f.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(format.eastAsianFaceName[i])));
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].name == f.name) return static_cast<int>(i);
  fonts_.push_back(std::move(f));
  return static_cast<int>(fonts_.size() - 1);
}

std::vector<std::uint8_t> DocFontTable::Bytes() const {
  std::vector<std::uint8_t> out;
  Append16(out, static_cast<std::uint16_t>(fonts_.size()));
  Append16(out, 0);
  for (const FFN& f : fonts_) {
    // The size byte excludes itself: 39 bytes of fixed fields (1 + 2 + 1 + 1 + 10 + 24) and a
    // 2-byte terminator give 41, and each name unit adds 2. "Arial" gives 51; a name of
    // kMaxNameLength gives 171, which still fits a byte.
    out.push_back(static_cast<std::uint8_t>(41 + 2 * f.name.size()));
    out.push_back(f.flags);
    Append16(out, f.weight);
    out.push_back(f.charset);
    out.push_back(0);  // ixchSzAlt
    out.insert(out.end(), f.panose, f.panose + 10);
    for (std::uint32_t w : f.signature.fsUsb) Append32(out, w);
    for (std::uint32_t w : f.signature.fsCsb) Append32(out, w);
    for (char16_t c : f.name) Append16(out, c);
    Append16(out, 0);
  }
  return out;
}
