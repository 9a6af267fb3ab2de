/*
 * Finds the paper that suits a page by scanning a fixed table up to three times. The first scan
 * takes the first paper within the tolerance, upright or turned. If none matches, the next two
 * look for the paper that holds the page with the least excess, upright first and then turned. The
 * result is the paper's code, with the direction in landscape; it is -1 when nothing is large
 * enough.
 */
#include "writers/PaperSizes.h"

#include <array>
#include <cstdlib>
#include <limits>

namespace {

// The order matters: of papers with equal sizes the first one wins, so Letter hides Letter Small
// and A4 hides A4 Small. A new row also needs a larger array length.
constexpr std::array<PaperSize, 85> kPaperSizes = {{
    {"Letter", 1, 12240, 15840},
    {"Letter Small", 2, 12240, 15840},
    {"Tabloid", 3, 15840, 24480},
    {"Ledger", 4, 15840, 24480},
    {"Legal", 5, 12240, 20160},
    {"Statement", 6, 7920, 12240},
    {"Executive", 7, 10440, 15120},
    {"A3", 8, 16839, 23814},
    {"A4", 9, 11907, 16839},
    {"A4 Small", 10, 11907, 16839},
    {"A5", 11, 8391, 11907},
    {"B4 (JIS)", 12, 14572, 20639},
    {"B5 (JIS)", 13, 10319, 14571},
    {"Folio", 14, 12240, 18720},
    {"Quarto", 15, 12190, 15592},
    {"10x14", 16, 14400, 20160},
    {"11x17", 17, 15840, 24480},
    {"Note", 18, 12240, 15840},
    {"Envelope #9", 19, 5580, 12780},
    {"Envelope #10", 20, 5940, 13680},
    {"Envelope #11", 21, 6480, 14940},
    {"Envelope #12", 22, 6840, 15840},
    {"Envelope #14", 23, 7200, 16560},
    {"C size sheet", 24, 24480, 31680},
    {"Envelope DL", 27, 6237, 12474},
    {"Envelope C5", 28, 9185, 12984},
    {"Envelope C3", 29, 18370, 25968},
    {"Envelope C4", 30, 12984, 18370},
    {"Envelope C6", 31, 6463, 9185},
    {"Envelope C65", 32, 6463, 12984},
    {"Envelope B4", 33, 14175, 20015},
    {"Envelope B5", 34, 9979, 14175},
    {"Envelope B6", 35, 7087, 9979},
    {"Envelope", 36, 6237, 13041},
    {"Envelope Monarch", 37, 5580, 10800},
    {"6 3/4 Envelope", 38, 5220, 9360},
    {"US Std Fanfold", 39, 15840, 21420},
    {"German Std Fanfold", 40, 12240, 17280},
    {"German Legal Fanfold", 41, 12240, 18720},
    {"B4 (ISO)", 42, 14175, 20015},
    {"Japanese Postcard", 43, 5670, 8392},
    {"9x11", 44, 12962, 15842},
    {"10x11", 45, 14402, 15842},
    {"15x11", 46, 15842, 21603},
    {"Envelope Invite", 47, 12474, 12474},
    {"Letter Extra", 50, 13682, 17282},
    {"Legal Extra", 51, 13682, 21603},
    {"Tabloid Extra", 52, 17282, 25923},
    {"A4 Extra", 53, 13353, 18274},
    {"Letter Transverse", 54, 12242, 15842},
    {"A4 Transverse", 55, 11907, 16840},
    {"Letter Extra Transverse", 56, 13682, 17282},
    {"Super A", 57, 12871, 20185},
    {"Super B", 58, 17294, 27613},
    {"Letter Plus", 59, 12242, 18274},
    {"A4 Plus", 60, 11907, 18711},
    {"A5 Transverse", 61, 8392, 11907},
    {"B5 (JIS) Transverse", 62, 10319, 14572},
    {"A3 Extra", 63, 18257, 25232},
    {"A5 Extra", 64, 9866, 13325},
    {"B5 (ISO) Extra", 65, 11397, 15649},
    {"A3 Transverse", 67, 16840, 23814},
    {"A3 Extra Transverse", 68, 18257, 25232},
    {"Japanese Double Postcard", 69, 8392, 11340},
    {"A6", 70, 5954, 8392},
    {"Japanese Envelope Kaku #2", 71, 13608, 18824},
    {"Japanese Envelope Kaku #3", 72, 12247, 15706},
    {"Japanese Envelope Chou #3", 73, 6804, 13325},
    {"Japanese Envelope Chou #4", 74, 5103, 11624},
    {"B6 (JIS)", 88, 7258, 10319},
    {"12x11", 90, 15848, 17288},
    {"Japan Envelope You #4", 91, 5954, 13325},
    {"PRC 16K", 93, 10660, 14742},
    {"PRC 32K", 94, 7371, 10433},
    {"PRC 32K(Big)", 95, 7938, 11510},
    {"PRC Envelope #1", 96, 5783, 9356},
    {"PRC Envelope #2", 97, 5783, 9979},
    {"PRC Envelope #3", 98, 7088, 9979},
    {"PRC Envelope #4", 99, 6237, 11794},
    {"PRC Envelope #5", 100, 6237, 12474},
    {"PRC Envelope #6", 101, 6804, 13041},
    {"PRC Envelope #7", 102, 9072, 13041},
    {"PRC Envelope #8", 103, 6804, 17520},
    {"PRC Envelope #9", 104, 12984, 18371},
    {"PRC Envelope #10", 105, 18371, 25969},
}};

// Differences in int64 so that extreme page sizes cannot overflow.
bool Near(std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= kPaperSizeTolerance; }

}  // namespace

std::span<const PaperSize> PaperSizeTable() { return kPaperSizes; }

// landscape is written in every case, so the caller need not set it. A page of 16839 x 11907
// matches A4 turned and gives 9 with landscape true.
std::int32_t MatchPaperSize(std::int32_t width, std::int32_t height, bool& landscape) {
  landscape = false;
  for (const PaperSize& p : kPaperSizes) {
    // Both sides must be near. Upright is tested before turned within a row, so a nearly square
    // page counts as upright.
    if (Near(p.width, width) && Near(p.height, height)) return p.code;
    if (Near(p.width, height) && Near(p.height, width)) {
      landscape = true;
      return p.code;
    }
  }

  // No paper within the tolerance: the smallest paper that holds the page,
  // portrait first; a turned paper replaces it only when strictly smaller.
  const PaperSize* best = nullptr;
  std::int64_t bestExcess = std::numeric_limits<std::int64_t>::max();
  // Both directions subtract the same sum, which keeps their excess values comparable.
  const std::int64_t pageSum = std::int64_t{width} + height;
  for (const PaperSize& p : kPaperSizes) {
    if (p.width >= width && p.height >= height) {
      const std::int64_t excess = std::int64_t{p.width} + p.height - pageSum;
      // Strictly smaller, so the earlier row keeps a tie.
      if (excess < bestExcess) {
        bestExcess = excess;
        best = &p;
      }
    }
  }
  // bestExcess carries over from the upright scan. A page of 8000 x 5000 first finds the Japanese
  // Double Postcard (excess 6732), then the turned Japanese Postcard (excess 1062) replaces it.
  // For 5000 x 5000 both directions reach 4062 and the paper stays upright.
  for (const PaperSize& p : kPaperSizes) {
    if (p.width >= height && p.height >= width) {
      const std::int64_t excess = std::int64_t{p.width} + p.height - pageSum;
      if (excess < bestExcess) {
        bestExcess = excess;
        best = &p;
        landscape = true;
      }
    }
  }
  return best ? best->code : -1;
}
