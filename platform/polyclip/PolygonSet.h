// Polygon sets and the polygon clipper: intersection, union, difference and
// exclusive-or of two sets of closed contours.
//
// A set is a list of contours, each a closed ring of vertices (the last
// vertex joins the first; it is not repeated) with a hole flag, and the fill
// rule by which its contours together make an area. Vertex coordinates are
// doubles but hold whole numbers of some unit (twips, 16.16 points): the
// clipper works on the nearest integers, so fractions are rounded away.
//
// Results hold non-overlapping outer contours and the holes inside them,
// each hole flagged; they read the same under either fill rule.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace polyclip {

struct Vertex {
  double x = 0;
  double y = 0;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

struct Contour {
  std::vector<Vertex> vertices;
  bool hole = false;
  friend bool operator==(const Contour&, const Contour&) = default;
};

enum class FillRule { kNonZero, kEvenOdd };

struct PolygonSet {
  std::vector<Contour> contours;
  FillRule fillRule = FillRule::kNonZero;

  bool Empty() const { return contours.empty(); }
  int32_t ContourCount() const { return static_cast<int32_t>(contours.size()); }
  // Every vertex of every contour.
  size_t VertexCount() const;
};

enum class ClipOperation { kIntersection, kUnion, kDifference, kXor };

// Coordinates beyond this magnitude are clamped to it before clipping: the
// clipper's exact arithmetic holds for integers below 2^62, and 2^60 keeps a
// margin for the rounding of doubles that large.
inline constexpr double kMaxCoordinate = 1152921504606846976.0;  // 2^60

// subject op clip, each set read with its own fill rule. Contours with fewer
// than three distinct vertices add no area. The result may have no
// contours (nothing left). nullopt when the clipper fails (out of memory,
// a coordinate it cannot take); nothing is thrown.
std::optional<PolygonSet> Clip(ClipOperation op, const PolygonSet& subject, const PolygonSet& clip);
inline std::optional<PolygonSet> Intersect(const PolygonSet& subject, const PolygonSet& clip) {
  return Clip(ClipOperation::kIntersection, subject, clip);
}

// The area the set covers under its fill rule (overlaps counted once,
// holes left out); 0 for an empty set and when the clipper fails.
double FilledArea(const PolygonSet& set);

}  // namespace polyclip
