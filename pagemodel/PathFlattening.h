// Curve flattening: cubic Bézier curves become line segments by adaptive
// subdivision, and whole shapes become polylines (moveto, lineto,
// closepath only) for the stroke outline and the polygon conversions.
//
// Every operation works in twips or in page space (16.16 points), chosen by
// a twips flag. The tolerances are the same in both, because the curve's
// points are always measured in twips while it is subdivided.
#pragma once

#include <functional>
#include <memory>

class PDFShape;

// Squared distance tolerance of the subdivision, in twips² (2 twips).
inline constexpr double kFlattenDistanceTolerance = 4.0;
// Angle tolerance of the subdivision (15 degrees).
inline constexpr double kFlattenAngleTolerance = 0.2617993877991494;
// Below this a control point counts as on the chord.
inline constexpr double kFlattenCollinearEpsilon = 1e-30;
// Deepest subdivision: one curve yields at most 2^10 pieces.
inline constexpr int kFlattenMaxLevel = 10;

// Receives the points of a flattened curve, in twips (doubles).
using CurvePointSink = std::function<void(double x, double y)>;

// Subdivides the curve (x1, y1) .. (x4, y4), given in twips, and hands the
// inner points it keeps to sink in order; neither the start nor the end
// point is handed over.
void SubdivideCurve(int level, const double points[8], const CurvePointSink& sink);
// The same, appending the points to target as linetos in target's space.
void SubdivideCurve(int level, bool twips, const double points[8], PDFShape& target);

// Appends the curve p0..p3 (in the chosen space) to target: the subdivided
// points, then a lineto at p3 exactly. The start point is not appended (the
// previous element ends there). False when the target cannot grow.
bool FlattenCurve(bool twips, const double points[8], PDFShape& target);

// A synthetic style copy of shape whose path has every curve flattened and
// every rectangle written as moveto, three linetos and closepath; points in
// the chosen space. Null when the path has an element of an unknown type
// or memory runs out.
std::unique_ptr<PDFShape> Flatten(const PDFShape& shape, bool twips);
