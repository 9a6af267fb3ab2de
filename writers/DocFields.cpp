/*
 * Keeps field characters in the order of the Add calls and writes them unsorted, so callers must
 * add them by rising CP.
 */
#include "writers/DocFields.h"

#include "writers/DocWriterFormat.h"

namespace {
using docformat::Append32;
}  // namespace

void DocFieldTable::Add(std::int32_t cp, char16_t ch, std::uint8_t value) {
  PLC_FLD_ENTRY e;
  e.cp = cp;
  // The mask leaves a field character whole, as 0x13 & 0x1F is still 0x13.
  e.fld[0] = static_cast<std::uint8_t>(ch & 0x1F);
  e.fld[1] = value;
  entries_.push_back(e);
}

std::vector<std::uint8_t> DocFieldTable::Bytes(std::int32_t totalCp) const {
  std::vector<std::uint8_t> out;
  if (entries_.empty()) return out;
  for (const PLC_FLD_ENTRY& e : entries_) Append32(out, static_cast<std::uint32_t>(e.cp));
  Append32(out, static_cast<std::uint32_t>(totalCp));
  for (const PLC_FLD_ENTRY& e : entries_) {
    out.push_back(e.fld[0]);
    out.push_back(e.fld[1]);
  }
  return out;
}
