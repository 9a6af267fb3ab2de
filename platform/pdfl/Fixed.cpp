/*
 * Computes 16.16 products, quotients and point transforms in 64-bit integers, rounds the result
 * and clamps it to 32 bits, so an out-of-range value sticks at the limit instead of wrapping.
 * Matrix concatenation and inversion take another path: they convert to doubles, compute there and
 * come back through FloatToFixed, which rounds and clamps by the same rules.
 */
#include "platform/pdfl/Fixed.h"

#include <algorithm>
#include <cmath>

namespace pdfl {
namespace {

ASFixed Saturate(int64_t v) {
  if (v > INT32_MAX) return kFixedMax;
  if (v < INT32_MIN) return kFixedMin;
  return static_cast<ASFixed>(v);
}

// Divides rounding halves away from zero; den > 0.
int64_t RoundedDiv(int64_t num, int64_t den) {
  // Integer division truncates, so adding half the divisor rounds correctly only for a
  // non-negative numerator. Negatives are mirrored: -3 / 2 becomes -((3 + 1) / 2) = -2.
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

}  // namespace

ASFixed FixedMul(ASFixed a, ASFixed b) {
  return Saturate(RoundedDiv(static_cast<int64_t>(a) * b, 65536));
}

ASFixed FixedDiv(ASFixed a, ASFixed b) {
  if (b == 0) return a > 0 ? kFixedMax : a < 0 ? kFixedMin : 0;
  int64_t num = static_cast<int64_t>(a) * 65536;
  // The divisor is widened before its sign is flipped, as negating INT32_MIN in 32 bits would
  // overflow.
  int64_t den = b;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return Saturate(RoundedDiv(num, den));
}

int32_t FixedRoundToInt(ASFixed f) {
  return static_cast<int32_t>(RoundedDiv(f, 65536));
}

ASFixedRect ASFixedRect::Normalized() const {
  return {std::min(left, right), std::max(top, bottom), std::max(left, right), std::min(top, bottom)};
}

ASFixedPoint ASFixedMatrixTransform(const ASFixedMatrix& m, ASFixedPoint p) {
  // Sum the products in 64 bits before rounding once, so the result does not
  // depend on the order of the terms.
  int64_t x = static_cast<int64_t>(m.a) * p.h + static_cast<int64_t>(m.c) * p.v;
  int64_t y = static_cast<int64_t>(m.b) * p.h + static_cast<int64_t>(m.d) * p.v;
  // The translation is already 16.16, so it is added after the products are scaled back down, but
  // before clamping.
  return {Saturate(RoundedDiv(x, 65536) + m.h), Saturate(RoundedDiv(y, 65536) + m.v)};
}

ASFixedRect ASFixedMatrixTransformRect(const ASFixedMatrix& m, const ASFixedRect& r) {
  ASFixedPoint pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  // The box starts inside out, so the first corner sets all four sides.
  ASFixedRect out{kFixedMax, kFixedMin, kFixedMin, kFixedMax};
  for (auto p : pts) {
    ASFixedPoint q = ASFixedMatrixTransform(m, p);
    out.left = std::min(out.left, q.h);
    out.right = std::max(out.right, q.h);
    out.bottom = std::min(out.bottom, q.v);
    out.top = std::max(out.top, q.v);
  }
  return out;
}

ASFixedMatrix ASFixedMatrixConcat(const ASFixedMatrix& first, const ASFixedMatrix& second) {
  return ToFixed(Concat(ToFloat(first), ToFloat(second)));
}

bool ASFixedMatrixInvert(const ASFixedMatrix& m, ASFixedMatrix* out) {
  FloatMatrix inv;
  if (!Invert(ToFloat(m), &inv)) return false;
  *out = ToFixed(inv);
  return true;
}

ASFixedMatrix ToFixed(const FloatMatrix& m) {
  return {FloatToFixed(m.a), FloatToFixed(m.b), FloatToFixed(m.c),
          FloatToFixed(m.d), FloatToFixed(m.h), FloatToFixed(m.v)};
}

FloatMatrix ToFloat(const ASFixedMatrix& m) {
  return {FixedToFloat(m.a), FixedToFloat(m.b), FixedToFloat(m.c),
          FixedToFloat(m.d), FixedToFloat(m.h), FixedToFloat(m.v)};
}

FloatMatrix Concat(const FloatMatrix& f, const FloatMatrix& s) {
  return {f.a * s.a + f.b * s.c,         f.a * s.b + f.b * s.d,
          f.c * s.a + f.d * s.c,         f.c * s.b + f.d * s.d,
          f.h * s.a + f.v * s.c + s.h,   f.h * s.b + f.v * s.d + s.v};
}

bool Invert(const FloatMatrix& m, FloatMatrix* out) {
  double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return false;
  // Built in a local so that out may point at m itself.
  FloatMatrix r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  // The inverse translation is the negated old one run through the inverted 2x2 part, so r.a to
  // r.d must be set first.
  r.h = -(m.h * r.a + m.v * r.c);
  r.v = -(m.h * r.b + m.v * r.d);
  *out = r;
  return true;
}

}  // namespace pdfl
