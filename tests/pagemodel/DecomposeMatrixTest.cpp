// Angle, scales and mirroring of 16.16 matrices.
#include "pagemodel/DecomposeMatrix.h"

#include <gtest/gtest.h>

namespace {

// 1.0 in 16.16, that is 65536. Angles use the same format, in degrees.
constexpr pdfl::ASFixed k1 = pdfl::kFixedOne;

TEST(DecomposeMatrixTest, AnglesScalesAndMirroring) {
  struct Case {
    const char* name;
    pdfl::ASFixed a, b, c, d;
    int32_t degrees;
    pdfl::ASFixed xScale, yScale;
    bool mirrored;
    bool perpendicular;
  };
  // The angle and xScale follow the row (a, b), and yScale is the length of (c, d): the sheared
  // case gives sqrt(0.25 + 1) * 65536 = 73271. A mirrored matrix has a negative determinant, so a
  // half turn and a mirroring in x both report 180 degrees and differ only in the flag.
  const Case cases[] = {
      {"identity", k1, 0, 0, k1, 0, k1, k1, false, true},
      {"quarter turn", 0, k1, -k1, 0, 90, k1, k1, false, true},
      {"half turn", -k1, 0, 0, -k1, 180, k1, k1, false, true},
      {"three quarters", 0, -k1, k1, 0, 270, k1, k1, false, true},
      {"mirrored in x", -k1, 0, 0, k1, 180, k1, k1, true, true},
      {"flipped in y", k1, 0, 0, -k1, 0, k1, k1, true, true},
      {"scaled 3 by 2", 3 * k1, 0, 0, 2 * k1, 0, 3 * k1, 2 * k1, false, true},
      {"45 degrees", 46341, 46341, -46341, 46341, 45, 65536, 65536, false, true},
      {"sheared", k1, 0, k1 / 2, k1, 0, k1, 73271, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecomposedMatrix out;
    EXPECT_EQ(DecomposeMatrix(c.a, c.b, c.c, c.d, &out), c.perpendicular);
    EXPECT_NEAR(out.angle, c.degrees * k1, 2);
    EXPECT_NEAR(out.xScale, c.xScale, 1);
    EXPECT_NEAR(out.yScale, c.yScale, 1);
    EXPECT_EQ(out.mirrored, c.mirrored);
    EXPECT_GE(out.angle, 0);
    EXPECT_LT(out.angle, 360 * k1);
  }
}

TEST(DecomposeMatrixTest, AngleJustBelowZeroStaysBelowAFullTurn) {
  DecomposedMatrix out;
  // An angle of -1/65536 radian is about 57 units of 16.16 degrees below zero, so it must wrap to
  // just under 360.
  DecomposeMatrix(k1, -1, 1, k1, &out);
  EXPECT_LT(out.angle, 360 * k1);
  EXPECT_GT(out.angle, 359 * k1);
}

}  // namespace
