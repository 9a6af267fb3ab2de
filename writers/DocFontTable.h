// The font table of the .doc writer (SttbfFfn): one FFN record per face name
// used, starting with the three fixed fonts every document has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/MSWordWriter.h"

struct FFN {
  // Longest face name kept, in UTF-16 units; longer names are cut.
  static constexpr std::size_t kMaxNameLength = 65;

  std::uint8_t flags = 0;  // prq in bits 0-1, fTrueType in bit 2, family ff in bits 4-6
  std::uint16_t weight = 0;
  std::uint8_t charset = 0;
  std::uint8_t panose[10] = {};
  FONTSIGNATURE signature;
  std::u16string name;
};

class DocFontTable {
 public:
  // Starts with the three fixed fonts: 0 "Times New Roman", 1 "Symbol",
  // 2 "Arial".
  DocFontTable();

  // Empties the table and adds the three fixed fonts again.
  void Reset();

  // Registers the font of a character format and returns its index: the
  // first font with exactly the same name (case-sensitive), else a new one.
  // Symbol faces ("Webdings", names beginning "Wingdings") get a space in
  // front, in the table and in the caller's record.
  std::uint16_t Register(MSWordCharFormat& format);
  // Registers the East Asian font of a character format the same way (its
  // record holds only the name); -1 when the format names none.
  int RegisterEastAsian(const MSWordCharFormat& format);

  const std::vector<FFN>& Fonts() const { return fonts_; }

  // SttbfFfn: the font count (16 bits), cbExtra 0, then every FFN.
  std::vector<std::uint8_t> Bytes() const;

 private:
  std::vector<FFN> fonts_;
};
