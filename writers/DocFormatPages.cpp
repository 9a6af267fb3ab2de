/*
 * Packs runs into 512-byte pages that fill from both ends: property bytes grow down from the top,
 * while the space at the bottom is kept for FCs and index entries. AddCharRun and AddParaRun build
 * a run's property bytes and try Place; when the page is full, FinishPage emits it and the run
 * goes on a new one. Character and paragraph pages are open side by side but share one page
 * counter, so pages are numbered in the order they finish. Both Finish calls must come before the
 * bins are read.
 */
#include "writers/DocFormatPages.h"

#include <algorithm>
#include <utility>

#include "writers/DocWriterFormat.h"

namespace {

using docformat::Append16;
using docformat::Append32;

// Bytes per run index entry: a CHPX page keeps the word offset only; a PAPX
// page keeps the word offset and a 12-byte PHE (all zeros).
constexpr std::size_t kCharEntrySize = 1;
constexpr std::size_t kParaEntrySize = 13;

// Bytes a page needs below its grpprls once it holds `runs` + 1 runs: the
// FCs (runs + 2) and the index entries (runs + 1).
std::size_t IndexBytes(std::size_t runs, std::size_t entrySize) { return 4 * (runs + 2) + entrySize * (runs + 1); }

// PapxInFkp: a size byte in words (with a leading zero byte for an even
// sprm count), istd 0, then the sprms.
std::vector<std::uint8_t> PapxInFkp(const std::vector<std::uint8_t>& sprms) {
  std::vector<std::uint8_t> out;
  const std::size_t n = sprms.size();
  if (n % 2 == 0) out.push_back(0);
  // The size covers istd and the sprms: 4 sprm bytes give 3 words (6 bytes), while 5 give 4 words,
  // one byte of which is the size byte itself.
  out.push_back(static_cast<std::uint8_t>((n + 3) / 2));
  Append16(out, 0);  // istd
  out.insert(out.end(), sprms.begin(), sprms.end());
  return out;
}

}  // namespace

DocFormatPages::DocFormatPages(std::int32_t textFc, std::uint32_t firstPageOffset, PageSink sink)
    : textFc_(textFc), firstPageOffset_(firstPageOffset), sink_(std::move(sink)) {}

std::size_t DocFormatPages::FindGrpprl(const Page& page, const std::vector<std::uint8_t>& grpprl) {
  for (std::size_t i = 0; i < page.Runs(); ++i) {
    const std::size_t at = std::size_t{page.offsets[i]} * 2;
    if (at + grpprl.size() <= kPageSize && std::equal(grpprl.begin(), grpprl.end(), page.bytes.begin() + at))
      return at;
  }
  // 0 can stand for "none" because the page's first bytes hold FCs, never a grpprl.
  return 0;
}

// Neighbouring runs share one FC, so the new start replaces the last end: a run from 130 to 150
// turns FCs 100, 120 into 100, 130, 150, and the gap falls to the earlier run.
void DocFormatPages::AddRun(Page& page, std::int32_t fcStart, std::int32_t fcEnd, std::size_t offset) {
  if (page.fcs.empty())
    page.fcs.push_back(fcStart);
  else
    page.fcs.back() = fcStart;
  page.fcs.push_back(fcEnd);
  page.offsets.push_back(static_cast<std::uint8_t>(offset / 2));
}

// Returns false with the page untouched when the run doesn't fit, so the caller can finish the
// page and try again.
bool DocFormatPages::Place(Page& page, const std::vector<std::uint8_t>& grpprl, std::int32_t fcStart,
                           std::int32_t fcEnd, std::size_t entrySize, bool extend) {
  if (const std::size_t found = FindGrpprl(page, grpprl)) {
    // The same properties continue the page's last run: stretch it.
    if (extend && std::size_t{page.offsets.back()} * 2 == found) {
      page.fcs.back() = fcEnd;
      return true;
    }
    // A shared grpprl takes no new property bytes, but the run still needs an FC and an index
    // entry.
    if (page.lowest < IndexBytes(page.Runs(), entrySize)) return false;
    AddRun(page, fcStart, fcEnd, found);
    return true;
  }
  // Keeps the unsigned subtraction below from wrapping.
  if (page.lowest < grpprl.size()) return false;
  // The index stores offsets in words, so the start is rounded down to even. The longest
  // PapxInFkp, 488 bytes, lands on an empty page at 511 - 488 = 23, then 22, just clear of the 21
  // bytes its index needs.
  const std::size_t offset = (page.lowest - grpprl.size()) & ~std::size_t{1};
  if (offset < IndexBytes(page.Runs(), entrySize)) return false;
  std::copy(grpprl.begin(), grpprl.end(), page.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  page.lowest = offset;
  AddRun(page, fcStart, fcEnd, offset);
  return true;
}

void DocFormatPages::FinishPage(Page& page, std::size_t entrySize, std::vector<BinTableEntry>& bins) {
  if (page.Runs() == 0) return;
  const std::size_t runs = page.Runs();
  BinTableEntry entry;
  entry.fcFirst = page.fcs.front();
  entry.fcLim = page.fcs.back();
  // With firstPageOffset 2048 and one page already finished, pn is 4 + 1 = 5.
  entry.pn = static_cast<std::int32_t>(firstPageOffset_ / kPageSize + pageCount_);
  bins.push_back(entry);
  for (std::size_t i = 0; i <= runs; ++i) docformat::Put32(&page.bytes[4 * i], static_cast<std::uint32_t>(page.fcs[i]));
  const std::size_t index = 4 * (runs + 1);
  // Just the first byte of an entry is set; the PHE of a PAPX entry stays zero from the page's
  // initial fill.
  for (std::size_t i = 0; i < runs; ++i) page.bytes[index + i * entrySize] = page.offsets[i];
  page.bytes[kPageSize - 1] = static_cast<std::uint8_t>(runs);
  if (sink_)
    sink_(page.bytes);
  else
    pages_.insert(pages_.end(), page.bytes.begin(), page.bytes.end());
  ++pageCount_;
  page = Page{};
}

void DocFormatPages::AddCharRuns(std::span<const CHPX* const> runs) {
  for (const CHPX* run : runs) AddCharRun(*run);
}

void DocFormatPages::AddCharRun(const CHPX& run) {
  std::vector<std::uint8_t> grpprl = run.Sprms();
  grpprl.insert(grpprl.begin(), static_cast<std::uint8_t>(grpprl.size()));
  const std::int32_t fcStart = textFc_ + 2 * run.startCp;
  const std::int32_t fcEnd = textFc_ + 2 * run.endCp;
  if (Place(charPage_, grpprl, fcStart, fcEnd, kCharEntrySize, true)) return;
  FinishPage(charPage_, kCharEntrySize, charBins_);
  Place(charPage_, grpprl, fcStart, fcEnd, kCharEntrySize, true);
}

void DocFormatPages::FinishCharPages() { FinishPage(charPage_, kCharEntrySize, charBins_); }

void DocFormatPages::AddParaRuns(std::span<const PAPX* const> runs, std::vector<std::uint8_t>& data) {
  for (const PAPX* run : runs) AddParaRun(*run, data);
}

void DocFormatPages::AddParaRun(const PAPX& run, std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t> sprms = run.Sprms();
  std::vector<std::uint8_t> grpprl = PapxInFkp(sprms);
  if (grpprl.size() > kMaxPapxInFkp) {
    // Too large for a page: the byte count and the sprms go to "Data".
    const auto dataOffset = static_cast<std::uint32_t>(data.size());
    Append16(data, static_cast<std::uint16_t>(sprms.size()));
    data.insert(data.end(), sprms.begin(), sprms.end());
    // Size byte 4 means 8 bytes follow: istd, the 2-byte sprm code and its 4-byte operand.
    grpprl = {0x00, 0x04, 0x00, 0x00};
    Append16(grpprl, 0x6646);  // sprmPHugePapx
    Append32(grpprl, dataOffset);
  }
  const std::int32_t fcStart = textFc_ + 2 * run.startCp;
  const std::int32_t fcEnd = textFc_ + 2 * run.endCp;
  if (Place(paraPage_, grpprl, fcStart, fcEnd, kParaEntrySize, false)) return;
  FinishPage(paraPage_, kParaEntrySize, paraBins_);
  Place(paraPage_, grpprl, fcStart, fcEnd, kParaEntrySize, false);
}

void DocFormatPages::FinishParaPages() { FinishPage(paraPage_, kParaEntrySize, paraBins_); }

std::vector<std::uint8_t> DocFormatPages::BinTableBytes(const std::vector<BinTableEntry>& bins) {
  std::vector<std::uint8_t> out;
  if (bins.empty()) return out;
  for (const BinTableEntry& b : bins) Append32(out, static_cast<std::uint32_t>(b.fcFirst));
  Append32(out, static_cast<std::uint32_t>(bins.back().fcLim));
  for (const BinTableEntry& b : bins) Append32(out, static_cast<std::uint32_t>(b.pn));
  return out;
}

std::vector<std::uint8_t> DocFormatPages::PieceTableBytes(std::int32_t textFc, std::int32_t characters) {
  std::vector<std::uint8_t> out;
  out.push_back(2);  // clxt: Pcdt
  // Byte count of what follows: two 4-byte CPs and one 8-byte piece descriptor.
  Append32(out, 16);
  Append32(out, 0);
  Append32(out, static_cast<std::uint32_t>(characters));
  Append16(out, 0x0050);
  Append32(out, static_cast<std::uint32_t>(textFc) & ~0x40000000u);  // bit 30 clear: UTF-16 text
  Append16(out, 0);  // prm
  return out;
}
