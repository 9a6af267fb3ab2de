#include "platform/pdfl/Fixed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pdfl {
namespace {

struct MulCase {
  ASFixed a, b, expected;
  const char* what;
};

TEST(FixedTest, MultiplicationRoundsToNearestAndSaturates) {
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
  EXPECT_EQ(FixedToInt(FloatToFixed(-2.7)), -2);
  EXPECT_EQ(FixedRoundToInt(FloatToFixed(-2.5)), -3);
  EXPECT_EQ(FixedRoundToInt(FloatToFixed(2.4)), 2);
}

TEST(FixedTest, MatrixTransformConcatInvert) {
  // Scale by 2, then translate by (10, 20).
  ASFixedMatrix scale{IntToFixed(2), 0, 0, IntToFixed(2), 0, 0};
  ASFixedMatrix move{kFixedOne, 0, 0, kFixedOne, IntToFixed(10), IntToFixed(20)};
  ASFixedMatrix both = ASFixedMatrixConcat(scale, move);
  EXPECT_EQ(ASFixedMatrixTransform(both, {IntToFixed(1), IntToFixed(1)}),
            (ASFixedPoint{IntToFixed(12), IntToFixed(22)}));
  ASFixedMatrix inv;
  ASSERT_TRUE(ASFixedMatrixInvert(both, &inv));
  EXPECT_EQ(ASFixedMatrixTransform(inv, {IntToFixed(12), IntToFixed(22)}),
            (ASFixedPoint{IntToFixed(1), IntToFixed(1)}));
  ASFixedMatrix singular{kFixedOne, kFixedOne, kFixedOne, kFixedOne, 0, 0};
  EXPECT_FALSE(ASFixedMatrixInvert(singular, &inv));

  // A quarter turn maps the rectangle's corners; the result is normalised.
  ASFixedMatrix rot{0, kFixedOne, -kFixedOne, 0, 0, 0};
  ASFixedRect r = ASFixedMatrixTransformRect(rot, {0, IntToFixed(2), IntToFixed(1), 0});
  EXPECT_EQ(r, (ASFixedRect{-IntToFixed(2), IntToFixed(1), 0, 0}));
}

}  // namespace
}  // namespace pdfl
