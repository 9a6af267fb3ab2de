/*
 * Converts shape paths to polygon contours and back, and reduces and compares those contours.
 * ToPolygons takes a flattened fill path or a stroke outline, cuts it into subpaths and runs each
 * through SimplifyContour before storing it. FromPolygons rebuilds a path from a set, and
 * PolygonsEqual tells whether two sets describe the same outlines. The twips flag selects which
 * coordinates of a segment are read or written, so a set must go back with the flag it was made
 * with.
 */
#include "pagemodel/ShapePolygons.h"

#include <algorithm>
#include <new>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "pagemodel/PathFlattening.h"
#include "pagemodel/StrokeOutline.h"

using polyclip::Contour;
using polyclip::PolygonSet;
using polyclip::Vertex;

bool ToPolygons(const PDFShape& shape, PolygonSet& set, bool twips, bool stroke) {
  set = PolygonSet{};
  std::unique_ptr<PDFShape> path = stroke ? StrokeOutline(shape, twips) : Flatten(shape, twips);
  if (!path) return false;
  const int c = path->CountSubpaths();
  if (c == 0) return false;
  // A paint operation carrying both fill bits counts as non-zero.
  const bool evenOdd = !stroke && (shape.paintOp & kPaintFillEvenOdd) != 0 && (shape.paintOp & kPaintFillNonZero) == 0;
  auto vertexOf = [twips](const tPathSegment& s, int i) {
    return twips ? Vertex{double(s.twipsPoints[i].x), double(s.twipsPoints[i].y)}
                 : Vertex{double(s.fixedPoints[i].h), double(s.fixedPoints[i].v)};
  };
  try {
    set.fillRule = evenOdd ? polyclip::FillRule::kEvenOdd : polyclip::FillRule::kNonZero;
    set.contours.reserve(static_cast<size_t>(c));
    const std::vector<tPathSegment>& segs = path->Segments();
    size_t i = 0;
    // Elements before the first moveto belong to no subpath.
    while (i < segs.size() && segs[i].type != kSegMoveTo && segs[i].type != kSegRectangle) ++i;
    while (i < segs.size()) {
      size_t end = i + 1;
      while (end < segs.size() && segs[end].type != kSegMoveTo && segs[end].type != kSegRectangle) ++end;
      // The first pass sizes the contour and rejects the whole set on a segment type it can't turn
      // into vertices, so the switch below meets only four types. A rectangle followed by a
      // closepath counts 4 + 1 = 5 vertices.
      size_t count = 0;
      for (size_t k = i; k < end; ++k) {
        const int32_t t = segs[k].type;
        if (t == kSegMoveTo || t == kSegLineTo || t == kSegClosePath)
          count += 1;
        else if (t == kSegRectangle)
          count += 4;
        else {
          set = PolygonSet{};
          return false;
        }
      }
      if (count == 0) {
        set = PolygonSet{};
        return false;
      }
      Contour contour;
      contour.vertices.reserve(count);
      for (size_t k = i; k < end; ++k) {
        const tPathSegment& s = segs[k];
        switch (s.type) {
          case kSegMoveTo:
          case kSegLineTo:
            contour.vertices.push_back(vertexOf(s, 0));
            break;
          case kSegRectangle:
            for (int q = 0; q < 4; ++q) contour.vertices.push_back(vertexOf(s, q));
            break;
          default:  // closepath: back to the first vertex
            // The repeated first vertex is taken off again by SimplifyContour, since contours
            // close implicitly.
            if (!contour.vertices.empty()) contour.vertices.push_back(contour.vertices.front());
            break;
        }
      }
      SimplifyContour(contour);
      set.contours.push_back(std::move(contour));
      i = end;
    }
  } catch (const std::bad_alloc&) {
    set = PolygonSet{};
    return false;
  }
  return true;
}

void SimplifyContour(Contour& contour) {
  std::vector<Vertex>& v = contour.vertices;
  if (v.empty()) return;
  std::vector<Vertex> kept;
  kept.reserve(v.size());
  for (const Vertex& p : v)
    if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
  // One pop is enough, because neighbours already differ: (0,0), (10,0), (10,0), (0,0) becomes
  // (0,0), (10,0).
  if (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
  if (kept.size() < 2) {
    v.clear();
    return;
  }
  // Four sweeps, each dropping the vertices inside one kind of straight
  // axis-parallel run.
  auto sweep = [&](auto drop) {
    if (kept.size() < 3) return;
    std::vector<Vertex> out;
    out.reserve(kept.size());
    out.push_back(kept.front());
    for (size_t i = 1; i + 1 < kept.size(); ++i)
      if (!drop(out.back(), kept[i], kept[i + 1])) out.push_back(kept[i]);
    out.push_back(kept.back());
    kept.swap(out);
  };
  // The order tests matter as much as the equal x: at y = 0, 10, 5 the run doubles back, and the
  // middle vertex stays because it is an extreme point.
  sweep([](const Vertex& p, const Vertex& c, const Vertex& n) {
    return p.x == c.x && c.x == n.x && ((p.y <= c.y && c.y <= n.y) || (p.y >= c.y && c.y >= n.y));
  });
  sweep([](const Vertex& p, const Vertex& c, const Vertex& n) {
    return p.x == c.x && c.x == n.x && p.y >= c.y && c.y >= n.y;
  });
  sweep([](const Vertex& p, const Vertex& c, const Vertex& n) {
    return p.y == c.y && c.y == n.y && p.x <= c.x && c.x <= n.x;
  });
  sweep([](const Vertex& p, const Vertex& c, const Vertex& n) {
    return p.y == c.y && c.y == n.y && p.x >= c.x && c.x >= n.x;
  });
  v.swap(kept);
}

// Contours that become empty keep their place in the set, so indices stay valid for PolygonsEqual.
void SimplifyPolygon(PolygonSet& set) {
  for (Contour& c : set.contours) SimplifyContour(c);
}

void FromPolygons(PDFShape& shape, const PolygonSet& set, bool twips) {
  shape.ClearPath();
  if (set.contours.empty()) {
    shape.Remove();
    return;
  }
  shape.matrix = pdfl::ASFixedMatrix::Identity();
  // One segment per vertex and one closepath per contour: two four-cornered contours need 8 + 2 =
  // 10.
  if (!shape.Reserve(static_cast<int32_t>(std::min<size_t>(set.VertexCount() + set.contours.size(), INT32_MAX)))) return;
  auto segment = [twips](int32_t type, const Vertex& v) {
    const IntPoint p{TruncateToInt32(v.x), TruncateToInt32(v.y)};
    if (twips) return tPathSegment::TwipsSegment(type, {p});
    // A page-space segment is built as a moveto to get its fixed coordinates, then given its real
    // type.
    tPathSegment s = tPathSegment::MoveTo(p.x, p.y);
    s.type = type;
    return s;
  };
  for (const Contour& c : set.contours) {
    if (c.vertices.empty()) continue;
    for (size_t i = 0; i < c.vertices.size(); ++i)
      if (!shape.AddSegment(segment(i == 0 ? kSegMoveTo : kSegLineTo, c.vertices[i]), true)) return;
    tPathSegment close = tPathSegment::ClosePath();
    // The closepath has no point of its own, so its flag is set to agree with the coordinate kind
    // of the segments before it.
    close.hasFixed = twips ? 0 : 1;
    if (!shape.AddSegment(close, true)) return;
  }
}

namespace {

bool ContoursMatch(const Contour& a, const Contour& b) {
  const size_t n = a.vertices.size();
  if (n != b.vertices.size()) return false;
  if (n == 0) return true;
  const std::vector<Vertex>& va = a.vertices;
  const std::vector<Vertex>& vb = b.vertices;
  // A vertex may occur more than once in a contour, so a failed start doesn't settle the answer
  // and the search goes on.
  for (size_t start = 0; start < n; ++start) {
    if (!(va[start] == vb[0])) continue;
    bool forward = true, backward = true;
    for (size_t k = 1; k < n && (forward || backward); ++k) {
      if (forward && !(va[(start + k) % n] == vb[k])) forward = false;
      // Adding n before subtracting k keeps the unsigned index from wrapping. With n = 4 and start
      // = 2, k = 1, 2, 3 visits 1, 0, 3.
      if (backward && !(va[(start + n - k) % n] == vb[k])) backward = false;
    }
    if (forward || backward) return true;
  }
  return false;
}

}  // namespace

// The cheap count and flag checks come before the vertex search, whose cost can grow with the
// square of a contour's size. The same contours in another order compare as different.
bool PolygonsEqual(const PolygonSet& a, const PolygonSet& b) {
  if (a.contours.size() != b.contours.size()) return false;
  for (size_t i = 0; i < a.contours.size(); ++i)
    if (a.contours[i].hole != b.contours[i].hole) return false;
  for (size_t i = 0; i < a.contours.size(); ++i)
    if (!ContoursMatch(a.contours[i], b.contours[i])) return false;
  return true;
}
