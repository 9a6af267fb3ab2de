// PDFImage: one placed raster image, a quadrilateral in page space (the
// unit square through the image matrix) with a counted reference to shared
// decoded pixel data. The document's image list owns the data; every image
// that shows a record has taken one reference to it.
#pragma once

#include <array>
#include <memory>

#include "pagemodel/PDFImageData.h"
#include "pagemodel/PDFObject.h"

class PDFImage : public PDFObject {
 public:
  PDFImage();
  // Cuts the image out of its chain; the data's count is left as it is (the
  // document frees the records).
  ~PDFImage() override;

  // A copy sharing the same data (one more reference); null for an image
  // without data.
  std::unique_ptr<PDFObject> Clone() const override;
  // All four points inside the page-space quad.
  bool IsWithin(const IntQuad* quad) const override;
  // Not opaque when the data has transparency or the image may not cover.
  bool IsOpaque() const override;
  // Corner i = point i in twips; points stay in page space. A null matrix
  // counts as the identity.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;

  // Stores the image matrix and maps the unit square through it.
  void SetMatrix(const pdfl::ASFixedMatrix& imageMatrix);
  // Replaces the data: one reference taken on the new record, one given
  // back on the old.
  void SetData(PDF_IMAGE_DATA* newData);
  PDF_IMAGE_DATA* GetData() const { return data; }

  uint8_t interpolate = 0;
  // Point i is where unit-square corner i lands: (0,0), (1,0), (1,1), (0,1).
  std::array<pdfl::ASFixedPoint, 4> points;

 private:
  PDF_IMAGE_DATA* data = nullptr;  // counted, not owned
};
