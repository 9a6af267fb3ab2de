// The outline of a stroked path: the area the pen covers, as closed
// contours (caps at the ends of open subpaths, joins at their corners, the
// miter limit applied), for cutting strokes to clip paths.
#pragma once

#include <cstdint>
#include <memory>

class PDFShape;

// The rounding of every computed outline coordinate: the integer part
// (toward zero), plus one when the fraction is at least 0.5.
int64_t RoundCoord(double v);

// A synthetic shape with the source's style (colours, graphic state, paint
// operation) whose path is the outline of its stroke, in twips or page
// space: one closed contour per open subpath, two (outer and inner edge)
// per closed one. Null when the shape is not stroked, its stroke width is
// not positive, its path cannot be flattened, or memory runs out.
std::unique_ptr<PDFShape> StrokeOutline(const PDFShape& shape, bool twips);
