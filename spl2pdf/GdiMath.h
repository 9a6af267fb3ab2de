// Computed coordinates to int32 as the converter rounds them, held inside
// the int32 range (a value outside it, or not a number, would make the
// conversion undefined).
#pragma once

#include <cstdint>
#include <limits>

namespace spl2pdf {

// Truncated toward zero.
inline std::int32_t TruncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// v + 0.5 truncated toward zero.
inline std::int32_t RoundToInt32(double v) { return TruncToInt32(v + 0.5); }

// 16.16 fixed point: v x 65536 truncated toward zero.
inline std::int32_t FixedTruncated(double v) { return TruncToInt32(v * 65536); }

inline std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace spl2pdf
