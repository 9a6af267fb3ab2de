// Images: placement through the image matrix, twips, counted data, opacity.
#include "pagemodel/PDFImage.h"

#include <gtest/gtest.h>

namespace {

using pdfl::IntToFixed;

TEST(Image, SetMatrixPlacesTheUnitSquare) {
  PDFImage img;
  // Before any matrix is set, the points form the unit square, with (1, 1) at index 2.
  EXPECT_EQ(img.points[2], (pdfl::ASFixedPoint{pdfl::kFixedOne, pdfl::kFixedOne}));
  EXPECT_EQ(img.fillColor, -1);
  img.SetMatrix({IntToFixed(100), 0, 0, IntToFixed(50), IntToFixed(10), IntToFixed(20)});
  // The corners (0,0), (1,0), (1,1), (0,1) are mapped in that order. For the third, 1 * 100 + 10 =
  // 110 and 1 * 50 + 20 = 70.
  const pdfl::ASFixedPoint want[4] = {{IntToFixed(10), IntToFixed(20)}, {IntToFixed(110), IntToFixed(20)},
                                      {IntToFixed(110), IntToFixed(70)}, {IntToFixed(10), IntToFixed(70)}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(img.points[i], want[i]);
  const IntQuad around = {IntPoint{IntToFixed(5), IntToFixed(5)}, IntPoint{IntToFixed(200), IntToFixed(5)},
                          IntPoint{IntToFixed(200), IntToFixed(200)}, IntPoint{IntToFixed(5), IntToFixed(200)}};
  EXPECT_TRUE(img.IsWithin(&around));
  EXPECT_FALSE(img.IsWithin(nullptr));
}

TEST(Image, TransformKeepsPointsAndFillsCorners) {
  PDFImage img;
  img.SetMatrix({pdfl::FloatToFixed(1.5), 0, 0, pdfl::FloatToFixed(1.5), 0, 0});
  const pdfl::ASFixedMatrix identity;
  img.Transform(&identity, 1.0);
  // 1.5 points times 20 twips is 30. The result goes to corners, while points keep their
  // fixed-point values.
  EXPECT_EQ(img.corners[2], (IntPoint{30, 30}));
  EXPECT_EQ(img.points[2].h, pdfl::FloatToFixed(1.5));
}

TEST(Image, CloneSharesCountedData) {
  PDF_IMAGE_DATA data;
  PDFImage empty;
  // An image without data has nothing to share, so callers must expect a null clone.
  EXPECT_EQ(empty.Clone(), nullptr);
  PDFImage img;
  img.SetData(&data);
  img.interpolate = 1;
  EXPECT_EQ(data.refCount, 1);
  auto copy = img.Clone();
  ASSERT_NE(copy, nullptr);
  // The clone holds a count of its own on the same data; the pixels are not duplicated.
  EXPECT_EQ(data.refCount, 2);
  EXPECT_EQ(static_cast<PDFImage&>(*copy).GetData(), &data);
  EXPECT_EQ(static_cast<PDFImage&>(*copy).interpolate, 1);
  PDF_IMAGE_DATA other;
  img.SetData(&other);
  // SetData gives up the old data before or after taking the new: the count falls from 2 to 1, the
  // one the clone still holds.
  EXPECT_EQ(data.refCount, 1);
  EXPECT_EQ(other.refCount, 1);
}

TEST(Image, OpaqueOnlyWithoutTransparency) {
  PDF_IMAGE_DATA data;
  PDFImage img;
  img.SetData(&data);
  EXPECT_TRUE(img.IsOpaque());
  // Transparency, mayCover and opaque can each veto on their own, so each is put back before the
  // next is changed.
  data.hasTransparency = 1;
  EXPECT_FALSE(img.IsOpaque());
  data.hasTransparency = 0;
  img.mayCover = 0;
  EXPECT_FALSE(img.IsOpaque());
  img.mayCover = 1;
  img.opaque = 0;
  EXPECT_FALSE(img.IsOpaque());
}

}  // namespace
