/*
 * Checks 16.16 fixed-point arithmetic, where a value is an integer count of 1/65536. The tests go
 * from multiplication and division through conversion to and from doubles and integers up to
 * matrices. Two rules recur: results round to nearest with halves going away from zero, and
 * results out of range saturate at the limits and do not wrap.
 */
#include "platform/pdfl/Fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pdfl {
namespace {

// Two operands and the raw result expected; the division test uses it as well, with a as dividend
// and b as divisor.
struct MulCase {
  ASFixed a, b, expected;
  const char* what;
};

TEST(FixedTest, MultiplicationRoundsToNearestAndSaturates) {
  // In raw units, 1 times one half is 0.5, which rounds to 1, while 1 times 0x7FFF falls just
  // short of a half and gives 0. 30000 * 30000 is far above the largest value, just under 32768.
  const MulCase cases[] = {
      {kFixedOne, kFixedOne, kFixedOne, "1 * 1"},
      {IntToFixed(3), kFixedHalf, 0x18000, "3 * 0.5"},
      {1, kFixedHalf, 1, "smallest * 0.5 rounds half away from zero"},
      {-1, kFixedHalf, -1, "negative half rounds away from zero"},
      {1, 0x7FFF, 0, "below half rounds down"},
      {IntToFixed(30000), IntToFixed(30000), kFixedMax, "overflow saturates high"},
      {IntToFixed(-30000), IntToFixed(30000), kFixedMin, "overflow saturates low"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FixedMul(c.a, c.b), c.expected);
  }
}

TEST(FixedTest, DivisionRoundsToNearestSaturatesAndSurvivesZero) {
  // 65536 / 3 is 21845.33 and rounds down to 0x5555; 131072 / 3 is 43690.67 and rounds up to
  // 0xAAAB. Division by zero saturates towards the sign of the dividend, and 0 / 0 is 0.
  const MulCase cases[] = {
      {kFixedOne, IntToFixed(3), 0x5555, "1 / 3 rounds down"},
      {IntToFixed(2), IntToFixed(3), 0xAAAB, "2 / 3 rounds up"},
      {-IntToFixed(2), IntToFixed(3), -0xAAAB, "-2 / 3 symmetric"},
      {IntToFixed(2), -IntToFixed(3), -0xAAAB, "negative divisor"},
      {IntToFixed(1), 0, kFixedMax, "x / 0 positive"},
      {-IntToFixed(1), 0, kFixedMin, "x / 0 negative"},
      {0, 0, 0, "0 / 0"},
      {IntToFixed(30000), 1, kFixedMax, "overflow saturates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FixedDiv(c.a, c.b), c.expected);
  }
}

TEST(FixedTest, ConversionsRoundAndSaturate) {
  EXPECT_EQ(FloatToFixed(1.5), 0x18000);
  EXPECT_EQ(FloatToFixed(-0.5 / 65536), -1);
  EXPECT_EQ(FloatToFixed(1e12), kFixedMax);
  EXPECT_EQ(FloatToFixed(-1e12), kFixedMin);
  EXPECT_EQ(FloatToFixed(std::nan("")), 0);
  // FixedToInt drops the fraction towards zero, so -2.7 gives -2, whereas FixedRoundToInt takes
  // -2.5 away from zero to -3.
  EXPECT_EQ(FixedToInt(FloatToFixed(-2.7)), -2);
  EXPECT_EQ(FixedRoundToInt(FloatToFixed(-2.5)), -3);
  EXPECT_EQ(FixedRoundToInt(FloatToFixed(2.4)), 2);
}

// The conversion is computed without std::round; it must give what the
// plain saturating std::round gives, at the halves, the limits and anywhere.
TEST(FixedTest, FloatToFixedIsSaturatedRound) {
  auto reference = [](double v) -> ASFixed {
    // NaN is sorted out first because it fails both comparisons below and would reach the cast.
    // The limits also come before the cast, which is undefined for values that do not fit.
    if (std::isnan(v)) return 0;
    const double scaled = std::round(v * 65536.0);
    if (scaled >= 2147483647.0) return kFixedMax;
    if (scaled <= -2147483648.0) return kFixedMin;
    return static_cast<ASFixed>(scaled);
  };
  // Includes the largest double below one half, in raw units: adding 0.5 and taking the floor
  // would give 1 for it, where round gives 0.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5 / 65536, -0.5 / 65536, 1.5 / 65536, -1.5 / 65536,
                                std::nextafter(0.5, 0.0) / 65536, std::nextafter(-0.5, 0.0) / 65536,
                                32767.99999237060546875, 32767.999992370605, -32768.0, -32768.00000762939453125,
                                -32768.0000076293945, 32768.0, 1e300, -1e300, 1e-300, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()};
  // Edges in raw units, each tried with its two neighbouring doubles. Dividing by 65536 is exact,
  // so the neighbours survive the scaling. The last edge is 2^52, from where doubles have no
  // fraction left.
  for (const double edge : {2147483646.5, 2147483647.0, -2147483647.5, -2147483648.0, 4503599627370496.0}) {
    values.push_back(edge / 65536);
    values.push_back(std::nextafter(edge, 0.0) / 65536);
    // Twice the edge lies further from zero for either sign, so this steps outwards for negative
    // edges too.
    values.push_back(std::nextafter(edge, edge * 2) / 65536);
  }
  std::mt19937_64 random(27);
  // 40000 reaches a little past the range of 16.16 and 1e9 far past it, so both ordinary and
  // saturated results are drawn.
  for (const double range : {1e-3, 1.0, 1000.0, 40000.0, 1e9}) {
    std::uniform_real_distribution<double> uniform(-range, range);
    for (int i = 0; i < 20000; ++i) values.push_back(uniform(random));
    // Exact halves of 1/65536 at that magnitude.
    for (int i = 0; i < 2000; ++i) values.push_back((std::floor(uniform(random) * 65536) + 0.5) / 65536);
  }
  for (const double v : values) {
    SCOPED_TRACE(v);
    ASSERT_EQ(FloatToFixed(v), reference(v));
  }
}

TEST(FixedTest, MatrixTransformConcatInvert) {
  // Scale by 2, then translate by (10, 20).
  ASFixedMatrix scale{IntToFixed(2), 0, 0, IntToFixed(2), 0, 0};
  ASFixedMatrix move{kFixedOne, 0, 0, kFixedOne, IntToFixed(10), IntToFixed(20)};
  // The first matrix is applied first: (1, 1) scales to (2, 2) and moves to (12, 22). The other
  // order would give (22, 42).
  ASFixedMatrix both = ASFixedMatrixConcat(scale, move);
  EXPECT_EQ(ASFixedMatrixTransform(both, {IntToFixed(1), IntToFixed(1)}),
            (ASFixedPoint{IntToFixed(12), IntToFixed(22)}));
  ASFixedMatrix inv;
  ASSERT_TRUE(ASFixedMatrixInvert(both, &inv));
  EXPECT_EQ(ASFixedMatrixTransform(inv, {IntToFixed(12), IntToFixed(22)}),
            (ASFixedPoint{IntToFixed(1), IntToFixed(1)}));
  // The determinant is 1 * 1 - 1 * 1 = 0, so there is no inverse and the call reports false.
  ASFixedMatrix singular{kFixedOne, kFixedOne, kFixedOne, kFixedOne, 0, 0};
  EXPECT_FALSE(ASFixedMatrixInvert(singular, &inv));

  // A quarter turn maps the rectangle's corners; the result is normalised.
  ASFixedMatrix rot{0, kFixedOne, -kFixedOne, 0, 0, 0};
  // The turn sends (x, y) to (-y, x). With x from 0 to 1 and y from 0 to 2, the new x runs from -2
  // to 0 and the new y from 0 to 1.
  ASFixedRect r = ASFixedMatrixTransformRect(rot, {0, IntToFixed(2), IntToFixed(1), 0});
  EXPECT_EQ(r, (ASFixedRect{-IntToFixed(2), IntToFixed(1), 0, 0}));
}

}  // namespace
}  // namespace pdfl
