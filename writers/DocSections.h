// The section table of the .doc writer (PlcfSed) and the section properties
// (SEPX) it points to in the "WordDocument" stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "writers/DocFormatPages.h"
#include "writers/DocGrpprl.h"

class DocSectionTable {
 public:
  // Appends each section's properties (a 16-bit byte count, then the sprms)
  // to `out`, whose first byte lies at stream offset `offset`, and records
  // the section {cpStart, cpEnd, fcSepx}.
  void AddSections(std::span<const SEPX* const> sections, std::uint32_t offset, std::vector<std::uint8_t>& out);
  void Clear() { sections_.clear(); }
  const std::vector<BinTableEntry>& Sections() const { return sections_; }

  // PlcfSed: every cpStart, totalCp, then a 12-byte SED per section; empty
  // when there is no section.
  std::vector<std::uint8_t> Bytes(std::int32_t totalCp) const;

 private:
  std::vector<BinTableEntry> sections_;  // {cpStart, cpEnd, fcSepx}
};
