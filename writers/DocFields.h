// Field tables of the .doc writer (PlcfFldMom, PlcfFldTxbx): the position
// and FLD bytes of every field character of a story.
#pragma once

#include <cstdint>
#include <vector>

struct PLC_FLD_ENTRY {
  std::int32_t cp = 0;
  std::uint8_t fld[2] = {};  // the character's low five bits, then flt or flags
};

// Field characters and their FLD second bytes.
inline constexpr char16_t kFieldBegin = 0x13;
inline constexpr char16_t kFieldSeparator = 0x14;
inline constexpr char16_t kFieldEnd = 0x15;
inline constexpr std::uint8_t kFltHyperlink = 88;
inline constexpr std::uint8_t kFldSeparatorByte = 255;
// fHasSep, fResultEdited and fResultDirty, or the latter two without a separator.
inline constexpr std::uint8_t kFldEndWithSeparator = 0x8C;
inline constexpr std::uint8_t kFldEndWithoutSeparator = 0x0C;

class DocFieldTable {
 public:
  void Add(std::int32_t cp, char16_t ch, std::uint8_t value);
  void Clear() { entries_.clear(); }
  const std::vector<PLC_FLD_ENTRY>& Entries() const { return entries_; }

  // Every CP, then totalCp, then the FLDs; empty when there is no field.
  std::vector<std::uint8_t> Bytes(std::int32_t totalCp) const;

 private:
  std::vector<PLC_FLD_ENTRY> entries_;
};
