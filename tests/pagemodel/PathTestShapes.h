// Small shapes for the path, polygon and clip tests, built in twips (or in
// page space) element by element.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "platform/polyclip/PolygonSet.h"

namespace pathtest {

struct El {
  int32_t type;
  std::vector<IntPoint> points;
};

// A shape whose path is els in twips (hasFixed 0), appended as given.
inline std::unique_ptr<PDFShape> TwipsShape(std::initializer_list<El> els, int32_t paintOp = kPaintFillNonZero,
                                            bool synthetic = false) {
  auto s = std::make_unique<PDFShape>();
  s->paintOp = paintOp;
  s->synthetic = synthetic ? 1 : 0;
  for (const El& e : els) {
    tPathSegment seg;
    seg.type = e.type;
    seg.hasFixed = 0;
    seg.pointCount = static_cast<int32_t>(e.points.size());
    for (size_t i = 0; i < e.points.size(); ++i) seg.twipsPoints[i] = e.points[i];
    s->AddSegment(seg, true);
  }
  return s;
}

inline std::unique_ptr<PDFShape> TwipsRect(int32_t l, int32_t t, int32_t r, int32_t b,
                                           int32_t paintOp = kPaintFillNonZero) {
  return TwipsShape({{kSegRectangle, {{l, t}, {r, t}, {r, b}, {l, b}}}}, paintOp);
}

// A stroked polyline in twips with the stroke width in twips.
inline std::unique_ptr<PDFShape> StrokedTwips(std::vector<IntPoint> points, bool closed, int32_t widthTwips,
                                              int32_t cap = 0, int32_t join = 0, double miterLimit = 10) {
  auto s = std::make_unique<PDFShape>();
  s->paintOp = kPaintStroke;
  s->synthetic = 1;
  for (size_t i = 0; i < points.size(); ++i)
    s->AddSegment(tPathSegment::TwipsSegment(i == 0 ? kSegMoveTo : kSegLineTo, {points[i]}), true);
  if (closed) s->AddSegment(tPathSegment::TwipsSegment(kSegClosePath, {}), true);
  s->strokeWidth = widthTwips * 635;
  s->GetGraphicState()->lineCap = cap;
  s->GetGraphicState()->lineJoin = join;
  s->GetGraphicState()->miterLimit = static_cast<pdfl::ASFixed>(miterLimit * 65536);
  return s;
}

inline std::vector<IntPoint> TwipsPoints(const PDFShape& s) {
  std::vector<IntPoint> out;
  for (const tPathSegment& e : s.Segments())
    for (int i = 0; i < e.pointCount; ++i) out.push_back(e.twipsPoints[i]);
  return out;
}

}  // namespace pathtest
