/*
 * Places a picture by mapping the unit square through its image matrix, then maps those page-space
 * points into the twip corners that culling works on. Pixel data is shared through a reference
 * count, which SetData keeps, so Clone copies no pixels.
 */
#include "pagemodel/PDFImage.h"

#include <new>

namespace {

constexpr std::array<pdfl::ASFixedPoint, 4> kUnitSquare = {
    pdfl::ASFixedPoint{0, 0}, pdfl::ASFixedPoint{pdfl::kFixedOne, 0},
    pdfl::ASFixedPoint{pdfl::kFixedOne, pdfl::kFixedOne}, pdfl::ASFixedPoint{0, pdfl::kFixedOne}};

}  // namespace

PDFImage::PDFImage() : PDFObject(PDFOBJ_IMAGE), points(kUnitSquare) {
  // Zero is black as a COLORREF, so the base class defaults would give a picture colours.
  fillColor = kNoColorValue;
  strokeColor = kNoColorValue;
}

PDFImage::~PDFImage() { Remove(); }

void PDFImage::SetMatrix(const pdfl::ASFixedMatrix& imageMatrix) {
  // Starting from the unit square again keeps a second call from compounding two matrices.
  points = kUnitSquare;
  matrix = imageMatrix;
  for (auto& p : points) p = pdfl::ASFixedMatrixTransform(matrix, p);
}

void PDFImage::SetData(PDF_IMAGE_DATA* newData) {
  // AddReference does not clear letGo, so the count must not touch zero while an image still shows
  // the record.
  if (newData == data) return;
  if (newData != nullptr) newData->AddReference();
  if (data != nullptr) data->ReleaseReference();
  data = newData;
}

void PDFImage::Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) {
  for (size_t i = 0; i < 4; ++i) {
    const pdfl::ASFixedPoint p = pageMatrix != nullptr ? pdfl::ASFixedMatrixTransform(*pageMatrix, points[i]) : points[i];
    corners[i] = {FixedToTwips(p.h, scale), FixedToTwips(p.v, scale)};
  }
}

bool PDFImage::IsWithin(const IntQuad* quad) const {
  if (quad == nullptr) return false;
  for (const auto& p : points)
    if (!IsPointInQuad(*quad, {p.h, p.v}, 0)) return false;
  return true;
}

// The inherited test would fail for every picture, because PDFImage keeps the base IsFilled, which
// answers false.
bool PDFImage::IsOpaque() const {
  if (data != nullptr && data->hasTransparency) return false;
  if (!mayCover) return false;
  return opaque != 0;
}

std::unique_ptr<PDFObject> PDFImage::Clone() const {
  if (data == nullptr) return nullptr;
  try {
    auto copy = std::make_unique<PDFImage>();
    copy->CopyObjectState(*this);
    copy->SetData(data);
    copy->points = points;
    copy->interpolate = interpolate;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
