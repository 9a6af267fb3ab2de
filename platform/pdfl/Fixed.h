// 16.16 fixed-point numbers, points, rectangles and matrices.
//
// ASFixed holds value * 65536 in a signed 32-bit integer. Rounding, decided
// once for the whole system:
//  - FixedMul and FixedDiv round to the nearest representable value, halves
//    away from zero, and saturate at the int32 limits instead of wrapping.
//  - FixedDiv by zero gives the limit of the dividend's sign (0 / 0 gives 0).
//  - FloatToFixed rounds to nearest (halves away from zero) and saturates;
//    NaN gives 0.
//  - FixedToInt truncates toward zero; FixedRoundToInt rounds halves away
//    from zero.
#pragma once

#include <cstdint>

namespace pdfl {

using ASFixed = int32_t;

inline constexpr ASFixed kFixedOne = 0x10000;
inline constexpr ASFixed kFixedHalf = 0x8000;
inline constexpr ASFixed kFixedZero = 0;
inline constexpr ASFixed kFixedMax = INT32_MAX;
inline constexpr ASFixed kFixedMin = INT32_MIN;

ASFixed FixedMul(ASFixed a, ASFixed b);
ASFixed FixedDiv(ASFixed a, ASFixed b);
// Inline, as the content interpreter converts every coordinate and colour
// with it: the value of saturating std::round(v * 65536) without the
// library call. Within the int32 range the truncated value and the exact
// fraction left over decide the rounding.
inline ASFixed FloatToFixed(double v) {
  const double scaled = v * 65536.0;
  if (scaled != scaled) return 0;  // NaN
  if (scaled >= 2147483646.5) return kFixedMax;
  if (scaled <= -2147483647.5) return kFixedMin;
  const int64_t whole = static_cast<int64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  return static_cast<ASFixed>(fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole);
}
constexpr double FixedToFloat(ASFixed f) { return f / 65536.0; }
constexpr ASFixed IntToFixed(int32_t i) { return static_cast<ASFixed>(static_cast<uint32_t>(i) << 16); }
constexpr int32_t FixedToInt(ASFixed f) { return f >= 0 ? (f >> 16) : -((-static_cast<int64_t>(f)) >> 16); }
int32_t FixedRoundToInt(ASFixed f);

struct ASFixedPoint {
  ASFixed h = 0;
  ASFixed v = 0;
  friend bool operator==(const ASFixedPoint&, const ASFixedPoint&) = default;
};

// A rectangle as the library keeps it: left, top, right, bottom. Nothing
// forces top > bottom; Normalized() orders both pairs.
struct ASFixedRect {
  ASFixed left = 0;
  ASFixed top = 0;
  ASFixed right = 0;
  ASFixed bottom = 0;
  friend bool operator==(const ASFixedRect&, const ASFixedRect&) = default;
  ASFixedRect Normalized() const;
};

// The matrix [a b 0; c d 0; h v 1]; a point (x, y) maps to
// (a x + c y + h, b x + d y + v).
struct ASFixedMatrix {
  ASFixed a = kFixedOne;
  ASFixed b = 0;
  ASFixed c = 0;
  ASFixed d = kFixedOne;
  ASFixed h = 0;
  ASFixed v = 0;
  friend bool operator==(const ASFixedMatrix&, const ASFixedMatrix&) = default;
  static ASFixedMatrix Identity() { return {}; }
};

// Double-precision matrix with the same layout, used where 16.16 loses too
// much (font matrices, the content interpreter's CTM).
struct FloatMatrix {
  double a = 1, b = 0, c = 0, d = 1, h = 0, v = 0;
  friend bool operator==(const FloatMatrix&, const FloatMatrix&) = default;
};

ASFixedPoint ASFixedMatrixTransform(const ASFixedMatrix& m, ASFixedPoint p);
// Bounding box of the four transformed corners of r, normalised.
ASFixedRect ASFixedMatrixTransformRect(const ASFixedMatrix& m, const ASFixedRect& r);
// The product that applies first then second: p * first * second.
ASFixedMatrix ASFixedMatrixConcat(const ASFixedMatrix& first, const ASFixedMatrix& second);
// False (and out untouched) when m is singular.
bool ASFixedMatrixInvert(const ASFixedMatrix& m, ASFixedMatrix* out);

ASFixedMatrix ToFixed(const FloatMatrix& m);
FloatMatrix ToFloat(const ASFixedMatrix& m);
// p * first * second, in doubles.
FloatMatrix Concat(const FloatMatrix& first, const FloatMatrix& second);
bool Invert(const FloatMatrix& m, FloatMatrix* out);
inline void Transform(const FloatMatrix& m, double x, double y, double* ox, double* oy) {
  *ox = m.a * x + m.c * y + m.h;
  *oy = m.b * x + m.d * y + m.v;
}

}  // namespace pdfl
