#include "writers/DocSections.h"

namespace {
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
}  // namespace

void DocSectionTable::AddSections(std::span<const SEPX* const> sections, std::uint32_t offset,
                                  std::vector<std::uint8_t>& out) {
  for (const SEPX* s : sections) {
    BinTableEntry e;
    e.fcFirst = s->startCp;
    e.fcLim = s->endCp;
    e.pn = static_cast<std::int32_t>(offset + out.size());
    sections_.push_back(e);
    Put16(out, static_cast<std::uint32_t>(s->SprmSize()));
    const std::vector<std::uint8_t> sprms = s->Sprms();
    out.insert(out.end(), sprms.begin(), sprms.end());
  }
}

std::vector<std::uint8_t> DocSectionTable::Bytes(std::int32_t totalCp) const {
  std::vector<std::uint8_t> out;
  if (sections_.empty()) return out;
  for (const BinTableEntry& s : sections_) Put32(out, static_cast<std::uint32_t>(s.fcFirst));
  Put32(out, static_cast<std::uint32_t>(totalCp));
  for (const BinTableEntry& s : sections_) {
    Put16(out, 5);  // fn
    Put32(out, static_cast<std::uint32_t>(s.pn));
    Put16(out, 0);            // fnMpr
    Put32(out, 0xFFFFFFFFu);  // fcMpr
  }
  return out;
}
