/*
 * Clamps negative margins to 0 and shrinks a pair that takes too much of its side.
 */
#include "writers/PageMargins.h"

#include <algorithm>

namespace {

// One pair of margins along a side of the given length.
void FitPair(std::int32_t side, std::int32_t& first, std::int32_t& second) {
  first = std::max(first, 0);
  second = std::max(second, 0);
  const std::int64_t limit = std::max<std::int64_t>(side, 0) / kMaxMarginShareDivisor;
  const std::int64_t sum = std::int64_t{first} + second;
  if (sum <= limit) return;
  // On a side of 1000 the limit is 500: margins 600 and 400 become 300 and, as the remainder, 200,
  // so the sum hits the limit exactly.
  const std::int64_t shrunk = std::int64_t{first} * limit / sum;
  first = static_cast<std::int32_t>(shrunk);
  second = static_cast<std::int32_t>(limit - shrunk);
}

}  // namespace

void FitMarginsToPage(std::int32_t width, std::int32_t height, std::int32_t margins[4]) {
  FitPair(width, margins[0], margins[2]);
  FitPair(height, margins[1], margins[3]);
}
