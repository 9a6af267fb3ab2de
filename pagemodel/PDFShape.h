// PDFShape: one painted path of the page content, as an ordered list of
// path elements with their points in page space (16.16) and in twips, its
// paint operation, and two identity values (a running checksum of the
// elements, and the signature of the path data as read) that let shapes be
// compared quickly.
//
// AddSegment normalises the path while it grows (merged movetos, repeated
// and collinear points dropped, a closed axis-parallel four-point path
// folded into one rectangle element); synthetic shapes keep every element
// exactly as given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pagemodel/PDFObject.h"

class PDFShape;
struct PDF_IMAGE_DATA;

// Element kinds (the library's path operator codes).
enum tPathSegmentType : int32_t {
  kSegMoveTo = 0,
  kSegLineTo = 1,
  kSegCurveTo = 2,
  kSegRectangle = 5,
  kSegClosePath = 6,
};

// Paint operation bits.
enum PDFPaintOp : int32_t {
  kPaintStroke = 1,
  kPaintFillNonZero = 2,
  kPaintFillEvenOdd = 4,
};

struct tPathSegment {
  int32_t type = kSegMoveTo;
  // 1 for moveto and lineto, 4 for curveto (current point, two control
  // points, end point) and rectangle (corners in drawing order), 0 for
  // closepath.
  int32_t pointCount = 0;
  // fixedPoints are valid; elements made in twips by the analysis have 0.
  uint8_t hasFixed = 0;
  std::array<pdfl::ASFixedPoint, 4> fixedPoints{};
  std::array<IntPoint, 4> twipsPoints{};
  PDFShape* shape = nullptr;  // the holder; never owning

  static tPathSegment MoveTo(pdfl::ASFixed x, pdfl::ASFixed y);
  static tPathSegment LineTo(pdfl::ASFixed x, pdfl::ASFixed y);
  static tPathSegment CurveTo(pdfl::ASFixedPoint p0, pdfl::ASFixedPoint p1, pdfl::ASFixedPoint p2,
                              pdfl::ASFixedPoint p3);
  static tPathSegment Rectangle(pdfl::ASFixedPoint p0, pdfl::ASFixedPoint p1, pdfl::ASFixedPoint p2,
                                pdfl::ASFixedPoint p3);
  static tPathSegment ClosePath();
  // The same kinds in twips only (hasFixed 0).
  static tPathSegment TwipsSegment(int32_t type, std::initializer_list<IntPoint> points);
};

// The box of a cubic Bézier curve through its extreme points.
IntRect GetCurveBounds(IntPoint p0, IntPoint p1, IntPoint p2, IntPoint p3);
// Real roots of a t^2 + b t + c (both written when two); returns their number.
int SolveQuadratic(double a, double b, double c, double roots[2]);

class PDFShape : public PDFObject {
 public:
  PDFShape() : PDFObject(PDFOBJ_SHAPE) {}
  ~PDFShape() override;

  std::unique_ptr<PDFObject> Clone() const override;
  bool IsEqual(const PDFObject& other) const override;
  bool IsOpaque() const override;
  bool IsStroked() const override;
  bool IsFilled() const override;
  // Maps every page-space element into twips; corners become the box of all
  // twips points. A null matrix keeps the twips points and only recomputes
  // the corners. A shape without elements is removed.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;
  // Every element within the quad (twips or page space).
  virtual bool IsPathWithin(const IntQuad& quad, bool twips) const;

  // Appends an element, normalising the path. raw: page-space points as
  // given; otherwise mapped by the shape's matrix first. False only when the
  // array cannot grow (the path is then unchanged).
  bool AddSegment(const tPathSegment& element, bool raw);
  // Room for count elements, in blocks of four; false (unchanged) on failure.
  bool Reserve(int32_t count);
  void ClearPath();
  // Turns a lineto or rectangle element into a moveto at its first point,
  // so that the path no longer draws it (used ruling rectangles).
  void NeutralizeSegment(int32_t index);
  // Appends a lineto at (x, y) in twips: as a twips point (twips true) or as
  // the page-space point x / 20, y / 20 points.
  bool AddLineTo(bool twips, double x, double y);
  // A copy of the path (style false) or of the style only (style true);
  // null without source or memory.
  static std::unique_ptr<PDFShape> CopyPath(const PDFShape* source, bool style);

  // True for one rectangle element, or (with out) a moveto and three
  // linetos around an axis-parallel rectangle, optionally closed; out gets
  // the four corners in the chosen space.
  bool GetRectangle(bool twips, IntQuad* out) const;
  bool IsPathEmpty() const;
  int CountPathPoints() const;
  int CountSubpaths() const;
  // The box of the elements start..end-1 (twips or page space); false for
  // a bad range or an empty path.
  bool GetSubpathBounds(int32_t end, int32_t start, IntRect* box, bool twips) const;
  bool HasHoles() const;
  // For a stroked, unfilled shape: drops the subpaths wholly off the page;
  // removes the shape when nothing is left.
  void DropOffPageSubpaths(int32_t pageWidth, int32_t pageHeight);

  int32_t SegmentCount() const { return static_cast<int32_t>(segments.size()); }
  int32_t SegmentCapacity() const { return static_cast<int32_t>(segments.capacity()); }
  const tPathSegment& GetSegment(int32_t index) const { return segments.at(static_cast<size_t>(index)); }
  const std::vector<tPathSegment>& Segments() const { return segments; }

  int32_t paintOp = 0;
  // Running checksum of the elements (32-bit wrap-around).
  int32_t pathSum = 0;
  // CRC-32 of the path data as read; set by the path reader.
  uint32_t pathSignature = 0;
  // The picture the shape is filled with; not owned, not counted.
  PDF_IMAGE_DATA* fillPattern = nullptr;

 private:
  void AppendFinal(tPathSegment element);
  void PopLast();
  std::vector<int32_t> SubpathStarts() const;

  std::vector<tPathSegment> segments;
};
