// Margins that a page can hold. A word processor lays a page's text out
// between its margins; when they meet or cross, the text has nowhere to go
// and is pushed onto pages of its own. Small pages (labels, badges, cards)
// therefore get their margins shrunk to fit.
#pragma once

#include <cstdint>

// The share of a page's side that margins may take at most, as a fraction:
// half of the width for left and right together, half of the height for
// top and bottom.
inline constexpr std::int32_t kMaxMarginShareDivisor = 2;

// Makes the four margins (twips, in the order left, top, right, bottom)
// fit a page of width x height twips: a negative margin becomes 0, and a
// pair that takes more than half of its side shrinks, keeping the ratio of
// its two margins, to half of that side. Margins that fit stay as they are;
// a page side of 0 or less leaves its pair at 0.
void FitMarginsToPage(std::int32_t width, std::int32_t height, std::int32_t margins[4]);
