// The standard paper sizes the writers name beside a page's exact size, so
// that a word processor or spreadsheet can offer the right paper for
// printing. Codes are the Windows DMPAPER values; sizes are portrait twips.
#pragma once

#include <cstdint>
#include <span>

struct PaperSize {
  const char* name;     // display name, not used for matching
  std::int32_t code;    // DMPAPER code
  std::int32_t width;   // twips, portrait
  std::int32_t height;  // twips, portrait
};

// The 85 sizes in their fixed order; the order decides ties.
std::span<const PaperSize> PaperSizeTable();

// How far a page may be from a paper size and still be that paper, in twips.
inline constexpr std::int32_t kPaperSizeTolerance = 30;

// The paper code for a page of width x height twips, or -1 when no paper
// holds it. A paper within kPaperSizeTolerance wins (first in table order,
// portrait before landscape per row); otherwise the smallest paper that holds
// the page. `landscape` is set only when the code belongs to the paper turned
// by 90 degrees, and is false whenever -1 is returned.
std::int32_t MatchPaperSize(std::int32_t width, std::int32_t height, bool& landscape);
