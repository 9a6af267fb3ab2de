// The formatting pages (FKPs) of the .doc writer and the tables that index
// them: character pages from the CHPX runs, paragraph pages from the PAPX
// runs, the two bin tables (PlcfBteChpx, PlcfBtePapx) and the piece table.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "writers/DocGrpprl.h"

// One formatting page: the FC range it covers and its page number in the
// "WordDocument" stream (offset / 512).
struct BinTableEntry {
  std::int32_t fcFirst = 0;
  std::int32_t fcLim = 0;
  std::int32_t pn = 0;
};

class DocFormatPages {
 public:
  static constexpr std::size_t kPageSize = 512;
  // Longest PapxInFkp kept on a paragraph page; longer properties go to the
  // "Data" stream behind a sprmPHugePapx.
  static constexpr std::size_t kMaxPapxInFkp = 488;

  // Takes each finished page (512 bytes) as it is made, in page order.
  using PageSink = std::function<void(std::span<const std::uint8_t>)>;

  // textFc: the stream offset of CP 0 (two bytes per character).
  // firstPageOffset: the stream offset at which the first page will be
  // written, a multiple of 512. With a sink the pages go to it and are not
  // kept (Pages() stays empty).
  DocFormatPages(std::int32_t textFc, std::uint32_t firstPageOffset, PageSink sink = {});

  // Adds the character pages of the runs (in text order), appending each
  // finished page to `pages` and its entry to CharBins(). Runs share
  // identical property bytes on a page; a run that continues the page's
  // last run with the same bytes extends it.
  void AddCharRuns(std::span<const CHPX* const> runs);
  void AddCharRun(const CHPX& run);
  // Finishes the open character page, when it holds a run.
  void FinishCharPages();

  // Adds the paragraph pages of the runs; properties too large for a page
  // are appended to `data` (the "Data" stream's content, starting at offset
  // 0) and referenced from the page.
  void AddParaRuns(std::span<const PAPX* const> runs, std::vector<std::uint8_t>& data);
  void AddParaRun(const PAPX& run, std::vector<std::uint8_t>& data);
  void FinishParaPages();

  // The finished pages, 512 bytes each, to be written at firstPageOffset.
  const std::vector<std::uint8_t>& Pages() const { return pages_; }
  const std::vector<BinTableEntry>& CharBins() const { return charBins_; }
  const std::vector<BinTableEntry>& ParaBins() const { return paraBins_; }

  // A bin table: every fcFirst, the last fcLim, then every pn (32 bits).
  static std::vector<std::uint8_t> BinTableBytes(const std::vector<BinTableEntry>& bins);
  // The Clx: one piece of UTF-16 text from CP 0 to `characters` at textFc.
  static std::vector<std::uint8_t> PieceTableBytes(std::int32_t textFc, std::int32_t characters);

 private:
  struct Page {
    std::vector<std::int32_t> fcs;        // crun + 1 FCs once a run is on it
    std::vector<std::uint8_t> offsets;    // word offset per run
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPageSize, 0);
    std::size_t lowest = kPageSize - 1;   // lowest byte used by a grpprl
    std::size_t Runs() const { return offsets.size(); }
  };

  // Offset of an identical grpprl on the page, or 0 when there is none.
  static std::size_t FindGrpprl(const Page& page, const std::vector<std::uint8_t>& grpprl);
  void AddRun(Page& page, std::int32_t fcStart, std::int32_t fcEnd, std::size_t offset);
  void FinishPage(Page& page, std::size_t entrySize, std::vector<BinTableEntry>& bins);
  bool Place(Page& page, const std::vector<std::uint8_t>& grpprl, std::int32_t fcStart, std::int32_t fcEnd,
             std::size_t entrySize, bool extend);

  std::int32_t textFc_;
  std::uint32_t firstPageOffset_;
  PageSink sink_;
  std::size_t pageCount_ = 0;  // pages finished
  std::vector<std::uint8_t> pages_;
  std::vector<BinTableEntry> charBins_;
  std::vector<BinTableEntry> paraBins_;
  Page charPage_;
  Page paraPage_;
};
