/*
 * Writes section properties and the table that locates them. AddSections must run before Bytes,
 * which lists the sections in the order they were added.
 */
#include "writers/DocSections.h"

#include "writers/DocWriterFormat.h"

namespace {
using docformat::Append16;
using docformat::Append32;
}  // namespace

void DocSectionTable::AddSections(std::span<const SEPX* const> sections, std::uint32_t offset,
                                  std::vector<std::uint8_t>& out) {
  for (const SEPX* s : sections) {
    BinTableEntry e;
    e.fcFirst = s->startCp;
    e.fcLim = s->endCp;
    // Here pn holds a byte offset, not a page number. It is taken before the size is appended, so
    // it points at the size field: offset 4096 with 10 bytes in out gives 4106.
    e.pn = static_cast<std::int32_t>(offset + out.size());
    sections_.push_back(e);
    Append16(out, static_cast<std::uint16_t>(s->SprmSize()));
    const std::vector<std::uint8_t> sprms = s->Sprms();
    out.insert(out.end(), sprms.begin(), sprms.end());
  }
}

std::vector<std::uint8_t> DocSectionTable::Bytes(std::int32_t totalCp) const {
  std::vector<std::uint8_t> out;
  if (sections_.empty()) return out;
  for (const BinTableEntry& s : sections_) Append32(out, static_cast<std::uint32_t>(s.fcFirst));
  // The stored fcLim values are not written; totalCp closes the last section.
  Append32(out, static_cast<std::uint32_t>(totalCp));
  for (const BinTableEntry& s : sections_) {
    Append16(out, 5);  // fn
    Append32(out, static_cast<std::uint32_t>(s.pn));
    Append16(out, 0);            // fnMpr
    Append32(out, 0xFFFFFFFFu);  // fcMpr
  }
  return out;
}
