// Shapes as polygon sets and back, for intersecting clip paths with each
// other and cutting shapes to their clips.
//
// A set made from a shape has one contour per subpath, every hole flag
// clear, and vertices at the shape's integer twips or page-space (16.16)
// coordinates. The fill rule is the shape's (even-odd only for an even-odd
// fill); a stroke outline is read non-zero.
#pragma once

#include "platform/polyclip/PolygonSet.h"

class PDFShape;

// Empties set, then fills it from the shape's fill area (stroke false:
// flattened path) or its stroke outline (stroke true). False, with set
// empty, when there is no such path, it has no subpath, a subpath yields no
// vertex, or memory runs out. A lone moveto gives one empty contour.
bool ToPolygons(const PDFShape& shape, polyclip::PolygonSet& set, bool twips, bool stroke);

// In place, per contour: repeated vertices and a last vertex equal to the
// first go; a contour left with fewer than two vertices becomes empty; then
// vertices in the middle of straight horizontal or vertical runs go.
// Slanted collinear vertices stay.
void SimplifyPolygon(polyclip::PolygonSet& set);
void SimplifyContour(polyclip::Contour& contour);

// Replaces the shape's path by the set's contours (moveto, linetos,
// closepath each; coordinates truncated; matrix the identity). A set
// without contours removes the shape instead. Hole flags are not used and
// the paint operation is left to the caller.
void FromPolygons(PDFShape& shape, const polyclip::PolygonSet& set, bool twips);

// Same contour count and hole flags, and each pair of contours at the same
// index holds the same vertices, read cyclically from any start, in either
// direction. Fill rules are not compared.
bool PolygonsEqual(const polyclip::PolygonSet& a, const polyclip::PolygonSet& b);
