#include "pdfreader/PDFFontCharMap.h"

#include <cstddef>
#include <new>

namespace {
// The pair array grows by this many pairs at a time.
constexpr size_t kPairGrowth = 64;
}  // namespace

bool PDFFontCharMap::AddPair(uint32_t code, uint32_t glyph) {
  try {
    if (pairs_.size() == pairs_.capacity()) pairs_.reserve(pairs_.size() + kPairGrowth);
    pairs_.push_back({code, glyph});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool PDFFontCharMap::IsSymbolRange() const {
  if (platformId_ != 3 || encodingId_ != 0) return false;
  for (const Pair& pair : pairs_) {
    if (pair.code < 0xF000 || pair.code > 0xF0FF) return false;
  }
  return true;
}
