#include "platform/polyclip/PolygonSet.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

namespace polyclip {

namespace {

ClipperLib::cInt ToInt(double v) {
  // NaN has no place on a path: it becomes 0 rather than undefined behaviour.
  if (std::isnan(v)) return 0;
  const double c = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
  return static_cast<ClipperLib::cInt>(std::llround(c));
}

ClipperLib::Paths ToPaths(const PolygonSet& set) {
  ClipperLib::Paths paths;
  paths.reserve(set.contours.size());
  for (const Contour& c : set.contours) {
    if (c.vertices.size() < 3) continue;  // no area
    ClipperLib::Path path;
    path.reserve(c.vertices.size());
    for (const Vertex& v : c.vertices) path.push_back({ToInt(v.x), ToInt(v.y)});
    paths.push_back(std::move(path));
  }
  return paths;
}

ClipperLib::PolyFillType ToFill(FillRule rule) {
  return rule == FillRule::kEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

ClipperLib::ClipType ToClipType(ClipOperation op) {
  switch (op) {
    case ClipOperation::kIntersection: return ClipperLib::ctIntersection;
    case ClipOperation::kUnion: return ClipperLib::ctUnion;
    case ClipOperation::kDifference: return ClipperLib::ctDifference;
    case ClipOperation::kXor: return ClipperLib::ctXor;
  }
  return ClipperLib::ctIntersection;
}

// Twice the signed area of a ring (shoelace), in doubles.
double SignedArea2(const ClipperLib::Path& p) {
  double a = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& u = p[i];
    const ClipperLib::IntPoint& v = p[(i + 1) % n];
    a += static_cast<double>(u.X) * static_cast<double>(v.Y) - static_cast<double>(v.X) * static_cast<double>(u.Y);
  }
  return a;
}

std::optional<ClipperLib::Paths> Execute(ClipOperation op, const PolygonSet& subject, const PolygonSet& clip) {
  try {
    ClipperLib::Clipper clipper(ClipperLib::ioPreserveCollinear);
    const ClipperLib::Paths s = ToPaths(subject);
    const ClipperLib::Paths c = ToPaths(clip);
    // AddPaths refuses degenerate rings by returning false; they add no area.
    clipper.AddPaths(s, ClipperLib::ptSubject, true);
    clipper.AddPaths(c, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    if (!clipper.Execute(ToClipType(op), out, ToFill(subject.fillRule), ToFill(clip.fillRule))) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    // clipperException (coordinate range) and bad_alloc.
    return std::nullopt;
  }
}

}  // namespace

size_t PolygonSet::VertexCount() const {
  size_t n = 0;
  for (const Contour& c : contours) n += c.vertices.size();
  return n;
}

std::optional<PolygonSet> Clip(ClipOperation op, const PolygonSet& subject, const PolygonSet& clip) {
  std::optional<ClipperLib::Paths> paths = Execute(op, subject, clip);
  if (!paths) return std::nullopt;
  try {
    PolygonSet result;
    result.fillRule = FillRule::kNonZero;
    result.contours.reserve(paths->size());
    for (const ClipperLib::Path& p : *paths) {
      Contour c;
      // Outer rings come out with a positive area, holes with a negative one.
      c.hole = SignedArea2(p) < 0;
      c.vertices.reserve(p.size());
      for (const ClipperLib::IntPoint& v : p)
        c.vertices.push_back({static_cast<double>(v.X), static_cast<double>(v.Y)});
      result.contours.push_back(std::move(c));
    }
    return result;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

double FilledArea(const PolygonSet& set) {
  // The union with nothing resolves overlaps and holes under the set's rule.
  std::optional<ClipperLib::Paths> paths = Execute(ClipOperation::kUnion, set, PolygonSet{});
  if (!paths) return 0;
  double area2 = 0;
  for (const ClipperLib::Path& p : *paths) area2 += SignedArea2(p);
  return std::fabs(area2) / 2;
}

}  // namespace polyclip
