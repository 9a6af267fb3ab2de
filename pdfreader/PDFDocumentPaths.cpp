// Path reading: path elements into shapes, and the cutting of shapes to
// their clip paths.
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>
#include <optional>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/ShapePolygons.h"
#include "pdfreader/Crc32.h"
#include "platform/polyclip/PolygonSet.h"

namespace {

// Words per operator of the path data (code included).
int32_t OperatorWords(int32_t code) {
  switch (code) {
    // The count includes the code word itself: a moveto or lineto is 1 + 2 words, a full curve 1 +
    // 6, a short curve or a rectangle 1 + 4. The loops below step by this value, so an unknown
    // code moves them on by one word instead of stalling them.
    case 0:
    case 1: return 3;
    case 2: return 7;
    case 3:
    case 4:
    case 5: return 5;
    default: return 1;  // closepath and unknown codes
  }
}

// Stroked polylines with more points than this are cut into pieces of
// about kSplitPiecePoints points each, at subpath starts, so that no single
// drawing of the writer grows without bound.
constexpr int32_t kSplitThresholdPoints = 8000;
// A cut waits for the next subpath start once a piece holds this many points: subpaths of 3000
// points make a 9000-point path into pieces of 6000 and 3000. One long subpath stays whole.
constexpr int32_t kSplitPiecePoints = 4000;

// The blend-mode index of Darken.
constexpr int32_t kBlendDarken = 5;
constexpr int32_t kWhite = 0xFFFFFF;
// Clip paths and glyph outlines are drawn (for diagnostics) in dark red at
// a quarter opacity.
constexpr int32_t kClipFillColor = 0x0000C0;
constexpr pdfl::ASFixed kClipFillFactor = 0x4000;

// The path signature: the CRC-32 of the words' little-endian bytes.
uint32_t PathCrc32(const std::vector<int32_t>& words) {
  // In memory the words already are their little-endian bytes.
  if constexpr (std::endian::native == std::endian::little)
    return Crc32Update(words.size() * sizeof(int32_t), reinterpret_cast<const uint8_t*>(words.data()));
  // Elsewhere the bytes are laid out low byte first (0x01020304 as 04 03 02 01), so that a path
  // has the same signature on every machine.
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (int32_t w : words) {
    const uint32_t u = static_cast<uint32_t>(w);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
  }
  return Crc32Update(bytes.size(), bytes.data());
}

// The sum is made in 64 bits and clamped, because signed 32-bit overflow is undefined: 2147483000
// + 1000 gives 2147483647.
pdfl::ASFixed SaturatedAdd(pdfl::ASFixed a, pdfl::ASFixed b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return static_cast<pdfl::ASFixed>(
      std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The word layout written here has to agree with OperatorWords, because the later walks find the
// next operator from that table alone.
std::vector<int32_t> PathDataWords(const pdfl::PathElement& element) {
  std::vector<int32_t> w;
  w.reserve(element.segments().size() * 5);
  for (const pdfl::PathSegment& s : element.segments()) {
    const auto& p = s.points;
    w.push_back(static_cast<int32_t>(s.op));
    switch (s.op) {
      case pdfl::PathOp::kMoveTo:
      case pdfl::PathOp::kLineTo:
        w.insert(w.end(), {p[0].h, p[0].v});
        break;
      case pdfl::PathOp::kCurveTo:
        w.insert(w.end(), {p[0].h, p[0].v, p[1].h, p[1].v, p[2].h, p[2].v});
        break;
      case pdfl::PathOp::kCurveToV:
      case pdfl::PathOp::kCurveToY:
      // For a rectangle the second pair is the width and height, not a corner; PathToShape turns
      // it into one.
      case pdfl::PathOp::kRect:
        w.insert(w.end(), {p[0].h, p[0].v, p[1].h, p[1].v});
        break;
      case pdfl::PathOp::kClosePath:
        break;
    }
  }
  return w;
}

// Rewrites a rectangle drawn with lines as one rectangle operator, in place: moveto (0,0), linetos
// (10,0), (10,20), (0,20) and a closepath, 13 words, become 5 0 0 10 20. The first rectangle found
// must also end the data, so two in a row both stay as lines; other subpaths in front of it are
// kept.
void FoldRectangleSubpath(std::vector<int32_t>& data) {
  const size_t n = data.size();
  size_t i = 0;
  size_t start = 0;  // the collecting moveto
  int collected = 0;
  pdfl::ASFixedPoint p[4];
  while (i < n) {
    const int32_t code = data[i];
    const size_t words = static_cast<size_t>(OperatorWords(code));
    if (i + words > n) return;  // a cut-off operator: leave the data alone
    if (code == 0) {
      start = i;
      collected = 1;
      p[0] = {data[i + 1], data[i + 2]};
    } else if (code == 1 && collected >= 1 && collected < 4) {
      p[collected++] = {data[i + 1], data[i + 2]};
    } else if (code != 1) {
      collected = 0;
    }
    i += words;
    if (collected != 4) continue;
    // Neighbouring corners must share a coordinate exactly, in alternation, whichever side is
    // drawn first. There is no tolerance: a corner one unit off keeps the path as lines.
    const bool horizontalFirst = p[0].v == p[1].v && p[1].h == p[2].h && p[2].v == p[3].v && p[3].h == p[0].h;
    const bool verticalFirst = p[0].h == p[1].h && p[1].v == p[2].v && p[2].h == p[3].h && p[3].v == p[0].v;
    if (!horizontalFirst && !verticalFirst) {
      collected = 5;  // four points taken; wait for the next moveto
      continue;
    }
    size_t j = i;
    // The outline may go back to its first corner by a lineto, a closepath or both. Neither adds
    // area, so both are dropped with the lines.
    if (j + 3 <= n && data[j] == 1 && data[j + 1] == p[0].h && data[j + 2] == p[0].v) j += 3;
    if (j < n && data[j] == 6) j += 1;
    if (j != n) return;  // more follows: the path stays as drawn
    // The corners may start anywhere and run either way round, so the extremes are taken and the
    // size never comes out negative.
    pdfl::ASFixed left = p[0].h, right = p[0].h, bottom = p[0].v, top = p[0].v;
    for (const auto& q : p) {
      left = std::min(left, q.h);
      right = std::max(right, q.h);
      bottom = std::min(bottom, q.v);
      top = std::max(top, q.v);
    }
    data.resize(start);
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(top) - bottom;
    data.insert(data.end(), {5, left, bottom, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
                             static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX))});
    // One fold at most: the data now ends with the rectangle operator.
    return;
  }
}

// Returns nullptr when there is nothing to draw, when the paint has no effect, or when a segment
// or memory cannot be had. A shape is handed out only when complete, without a clip and not yet on
// the page.
std::unique_ptr<PDFShape> PDFDocument::PathToShape(const pdfl::ASFixedMatrix& matrix, const pdfl::PathElement& element,
                                                   const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                                   pdfl::ASFixed strokeFactor, bool clipOrGlyph, int32_t blendMode) {
  int32_t paintOp = element.paintOp();
  // A clip path need not be painted, so its own paint operator may not fill it. The clip rule is
  // used as the fill rule, since it decides which area counts as inside.
  if (clipOrGlyph && element.clipOp() != pdfl::ClipOp::kNone)
    paintOp = element.clipOp() == pdfl::ClipOp::kEvenOdd ? kPaintFillEvenOdd : kPaintFillNonZero;
  std::vector<int32_t> data = PathDataWords(element);
  if (data.empty()) return nullptr;

  const bool fills = (paintOp & (kPaintFillNonZero | kPaintFillEvenOdd)) != 0;
  const bool strokes = (paintOp & kPaintStroke) != 0;
  int32_t fillColor = state != nullptr && fills ? state->fillColor : kNoColorValue;
  const int32_t strokeColor = state != nullptr && strokes ? state->strokeColor : kNoColorValue;

  if (blendMode == kBlendDarken) {
    // Darkening with white changes nothing.
    const bool darkFill = fills && fillColor != kWhite;
    const bool darkStroke = strokes && strokeColor != kWhite;
    // Both paints must be white or absent for the path to be dropped: a white fill with a black
    // stroke still shows.
    if (!darkFill && !darkStroke) {
      ++pathCounters.darkenWhite;
      return nullptr;
    }
  }
  if (clipOrGlyph) {
    fillColor = kClipFillColor;
    fillFactor = kClipFillFactor;
  }

  try {
    auto shape = std::make_unique<PDFShape>();
    int32_t operators = 0;
    for (size_t i = 0; i < data.size(); i += static_cast<size_t>(OperatorWords(data[i])))
      if (data[i] >= 0 && data[i] <= 6) ++operators;
    if (!shape->Reserve(operators)) return nullptr;
    shape->paintOp = paintOp;
    shape->fillColor = fillColor;
    shape->strokeColor = strokeColor;
    shape->matrix = matrix;
    shape->ApplyGraphicState(state, fillFactor, strokeFactor);
    shape->UpdateLineWidth();
    // Taken before the fold, so the signature describes the path as drawn: a rectangle made of
    // lines is hashed from other words than one made by the operator.
    shape->pathSignature = PathCrc32(data);

    // Only for a fill alone: four open points fill like a closed rectangle, but their stroke lacks
    // the fourth side, which the fold would add.
    if (shape->IsFilled() && !shape->IsStroked()) FoldRectangleSubpath(data);

    pdfl::ASFixedPoint current{0, 0};
    pdfl::ASFixedPoint subpathStart{0, 0};
    bool first = true;
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
      const int32_t code = data[i];
      const size_t words = static_cast<size_t>(OperatorWords(code));
      if (i + words > n) break;
      const int32_t* a = &data[i + 1];
      bool ok = true;
      switch (code) {
        case 0:
          current = subpathStart = {a[0], a[1]};
          ok = shape->AddSegment(tPathSegment::MoveTo(a[0], a[1]), false);
          break;
        case 1:
          current = {a[0], a[1]};
          ok = shape->AddSegment(tPathSegment::LineTo(a[0], a[1]), false);
          break;
        case 2:
        case 3:
        case 4: {
          // The short curves are widened to full ones: code 3 uses the current point as first
          // control point, code 4 the end point as second. From (0,0), code 3 with (5,5) (10,0)
          // has the controls (0,0) and (5,5).
          pdfl::ASFixedPoint c1, c2, end;
          if (code == 2) {
            c1 = {a[0], a[1]};
            c2 = {a[2], a[3]};
            end = {a[4], a[5]};
          } else if (code == 3) {
            c1 = current;
            c2 = {a[0], a[1]};
            end = {a[2], a[3]};
          } else {
            c1 = {a[0], a[1]};
            c2 = end = {a[2], a[3]};
          }
          ok = shape->AddSegment(tPathSegment::CurveTo(current, c1, c2, end), false);
          current = end;
          break;
        }
        case 5: {
          const pdfl::ASFixed x = a[0], y = a[1];
          // Origin and size become the opposite corner: 10 20 30 40 gives (40,60). A negative size
          // puts that corner to the left or below.
          const pdfl::ASFixed x2 = SaturatedAdd(x, a[2]), y2 = SaturatedAdd(y, a[3]);
          ok = shape->AddSegment(tPathSegment::Rectangle({x, y}, {x2, y}, {x2, y2}, {x, y2}), false);
          current = subpathStart = {x, y};
          break;
        }
        case 6:
          // A closepath at the very start has no subpath to close and is skipped.
          if (!first) {
            ok = shape->AddSegment(tPathSegment::ClosePath(), false);
            current = subpathStart;
          }
          break;
        default:
          break;  // unknown: one word
      }
      if (!ok) return nullptr;
      first = false;
      i += words;
    }
    if (shape->SegmentCount() == 0) return nullptr;
    return shape;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Turns one painted path into page objects: the shape gets its clip and cover mark, then goes to
// the page whole or, if it is a long bare stroke, in pieces. The result tells whether at least one
// object reached the page.
bool PDFDocument::ReadPathElement(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                                  const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                                  PDFClipContainer* clip, bool mayCover, int32_t blendMode) {
  if (!readPaths) return false;
  // A path that only sets a clip (n) paints nothing of its own.
  if ((element.paintOp() & (kPaintStroke | kPaintFillNonZero | kPaintFillEvenOdd)) == 0) {
    ++pathCounters.invisible;
    return false;
  }
  std::unique_ptr<PDFShape> shape = PathToShape(matrix, element, state, fillFactor, strokeFactor, false, blendMode);
  if (!shape) {
    ++pathCounters.noShape;
    return false;
  }
  // Even-odd and non-zero fill the same area for a single rectangle, so it is stored as non-zero;
  // the stroke bit is kept.
  if ((shape->paintOp & kPaintFillEvenOdd) && !(shape->paintOp & kPaintFillNonZero) &&
      shape->GetRectangle(false, nullptr))
    shape->paintOp = (shape->paintOp & kPaintStroke) | kPaintFillNonZero;

  shape->SetClipContainer(clip);
  shape->mayCover = mayCover ? 1 : 0;
  const int32_t points = shape->CountPathPoints();
  maxSubpathCount = std::max(maxSubpathCount, static_cast<int32_t>(shape->CountSubpaths()));
  maxPathPoints = std::max(maxPathPoints, points);

  // Filled paths are not cut: their subpaths act together through the fill rule, and a hole parted
  // from its outer contour would be painted solid.
  if (points > kSplitThresholdPoints && shape->IsStroked() && !shape->IsFilled()) {
    auto newPiece = [&]() {
      std::unique_ptr<PDFShape> piece = PDFShape::CopyPath(shape.get(), true);
      if (piece) {
        // The pieces are clipped and may cover like the whole.
        piece->SetClipContainer(clip);
        piece->mayCover = shape->mayCover;
        piece->pathSignature = shape->pathSignature;
      }
      return piece;
    };
    std::unique_ptr<PDFShape> piece = newPiece();
    if (!piece) return false;
    int32_t piecePoints = 0;
    bool added = false;
    for (const tPathSegment& s : shape->Segments()) {
      if (piecePoints >= kSplitPiecePoints && (s.type == kSegMoveTo || s.type == kSegRectangle)) {
        // When a piece cannot be added, made or extended, those already on the page stay there,
        // and the result tells whether there are any.
        if (!pageDomain.AddObject(piece)) return added;
        ++pathCounters.shapes;
        added = true;
        piece = newPiece();
        if (!piece) return added;
        piecePoints = 0;
      }
      if (!piece->AddSegment(s, true)) return added;
      piecePoints += s.type == kSegCurveTo ? 3 : s.type == kSegRectangle ? 5 : 1;
    }
    if (pageDomain.AddObject(piece)) {
      ++pathCounters.shapes;
      added = true;
    }
    ++pathCounters.split;
    return added;
  }

  if (!pageDomain.AddObject(shape)) return false;
  ++pathCounters.shapes;
  return true;
}

// Cuts the geometry itself by the container's shapes in turn, so that the clip is no longer
// needed. True means the geometry changed; false covers both a clip that takes nothing away and a
// cut that could not be made. The clip is released in either case.
bool PDFDocument::ClipShapeToContainer(PDFShape* shape, PDFClipContainer* container) {
  if (shape == nullptr) return false;
  // Whatever comes of the cut, the shape no longer needs its clip.
  struct ReleaseClip {
    PDFShape* s;
    ~ReleaseClip() { s->SetClipContainer(nullptr); }
  } release{shape};
  if (container == nullptr) return false;

  const bool filled = shape->IsFilled();
  const bool stroked = shape->IsStroked();
  polyclip::PolygonSet fill, outline;
  if (filled && !ToPolygons(*shape, fill, true, false)) return false;
  if (stroked && !ToPolygons(*shape, outline, true, true)) return false;

  // All children are checked before the first cut, so a clip with anything but shapes in it leaves
  // the geometry untouched.
  for (int32_t i = 0; i < container->ChildCount(); ++i) {
    const PDFObject* child = container->GetChildAt(i);
    if (child == nullptr || child->GetType() != PDFOBJ_SHAPE) return false;
  }
  bool changed = false;
  auto cut = [&](polyclip::PolygonSet& subject, const polyclip::PolygonSet& clip) {
    std::optional<polyclip::PolygonSet> r = polyclip::Intersect(subject, clip);
    // A failed intersection leaves the subject as it was. Equal polygons do not count as a change,
    // so a shape wholly inside its clip keeps its curves and its stroke instead of becoming
    // polygons.
    if (!r || PolygonsEqual(*r, subject)) return;
    subject = std::move(*r);
    changed = true;
  };
  for (int32_t i = 0; i < container->ChildCount(); ++i) {
    const auto& child = static_cast<const PDFShape&>(*container->GetChildAt(i));
    polyclip::PolygonSet clip;
    if (!ToPolygons(child, clip, true, false)) continue;
    if (filled) cut(fill, clip);
    if (stroked) cut(outline, clip);
  }
  if (!changed) return false;

  // The cut geometry is plain fill; corners and bounds follow the new path.
  auto refit = [](PDFShape& s) {
    if (s.removed) return;
    s.Transform(nullptr, 1.0);
    s.RecomputeBounds();
  };
  if (filled && stroked) {
    // Fill and stroke outline need two objects, as each is now a fill with its own colour. The
    // copy comes before the original's path and paint operator are replaced.
    std::unique_ptr<PDFShape> strokeShape = PDFShape::CopyPath(shape, true);
    FromPolygons(*shape, fill, true);
    shape->paintOp = kPaintFillNonZero;
    refit(*shape);
    if (strokeShape) {
      FromPolygons(*strokeShape, outline, true);
      strokeShape->paintOp = kPaintFillNonZero;
      // The outline already covers the width of the line, so it is filled in the stroke colour and
      // the width goes to zero.
      strokeShape->fillColor = shape->strokeColor;
      strokeShape->strokeWidth = 0;
      refit(*strokeShape);
      if (!strokeShape->removed) pageDomain.AddObject(strokeShape);
    }
  } else if (filled) {
    FromPolygons(*shape, fill, true);
    shape->paintOp = kPaintFillNonZero;
    refit(*shape);
  } else if (stroked) {
    FromPolygons(*shape, outline, true);
    shape->strokeWidth = 0;
    shape->paintOp = kPaintFillNonZero;
    shape->fillColor = shape->strokeColor;
    refit(*shape);
  } else {
    shape->Remove();
  }
  return true;
}
