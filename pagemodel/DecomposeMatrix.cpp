#include "pagemodel/DecomposeMatrix.h"

#include <cmath>
#include <numbers>

#include "pagemodel/PageGeometry.h"

namespace {

// How far from a right angle the axes may lie and still count as
// perpendicular (radians).
constexpr double kPerpendicularTolerance = 0.03;

}  // namespace

bool DecomposeMatrix(pdfl::ASFixed a, pdfl::ASFixed b, pdfl::ASFixed c, pdfl::ASFixed d, DecomposedMatrix* out) {
  constexpr double kPi = std::numbers::pi;
  const double xAngle = std::atan2(static_cast<double>(b), static_cast<double>(a));
  const double yAngle = std::atan2(static_cast<double>(d), static_cast<double>(c));
  const double da = a, db = b, dc = c, dd = d;
  const double xScale = std::sqrt(da * da + db * db);
  const double yScale = std::sqrt(dc * dc + dd * dd);

  double diff = yAngle - xAngle;
  if (diff > kPi)
    diff -= 2 * kPi;
  else if (diff < -kPi)
    diff += 2 * kPi;

  double angle = xAngle;
  if (angle < 0) angle += 2 * kPi;
  int32_t degrees = TruncateToInt32(angle * 180.0 / kPi * 65536.0);
  // atan2 of a tiny negative b can land on 2 pi after the addition.
  if (degrees >= 360 * pdfl::kFixedOne) degrees -= 360 * pdfl::kFixedOne;

  if (out) {
    out->angle = degrees;
    out->xScale = TruncateToInt32(xScale);
    out->yScale = TruncateToInt32(yScale);
    out->mirrored = diff < 0;
  }
  return std::fabs(diff - kPi / 2) <= kPerpendicularTolerance || std::fabs(diff + kPi / 2) <= kPerpendicularTolerance;
}

bool IsSidewaysAngle(pdfl::ASFixed angle) {
  constexpr pdfl::ASFixed kDegree = pdfl::kFixedOne;
  return (angle >= 45 * kDegree && angle < 135 * kDegree) || (angle >= 225 * kDegree && angle < 315 * kDegree);
}
