// Overprinted text and hidden objects: runs painted twice (exact copies,
// offset shadows, double-printed bold, outlines over fills) are folded into
// one run, and objects covered by an opaque picture or a large opaque
// rectangle painted after them are removed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/TextRunFont.h"

namespace {

// Twips to EMU.
constexpr int64_t kEmuPerTwip = 635;
// Outline and fill of one glyph may start this far apart along the baseline.
constexpr int64_t kOutlineOriginSlack = 10;
// A covering rectangle needs both of its first two sides at least this long,
// so that thin rules and small boxes never hide content.
constexpr int32_t kMinCoverSide = 150;
// Glyph boxes may stick out of a cover by this much and still be hidden.
constexpr int32_t kTextCoverTolerance = 10;

bool SameFontName(const PDFTextRun& a, const PDFTextRun& b) {
  if (a.font == b.font) return true;
  if (a.font == nullptr || b.font == nullptr) return false;
  const char* na = a.font->GetFaceName();
  const char* nb = b.font->GetFaceName();
  if (na == nullptr || nb == nullptr) return na == nb;
  return std::strcmp(na, nb) == 0;
}


bool LongEnoughSides(const IntQuad& p) {
  return PointDistance(p[0], p[1]) >= kMinCoverSide && PointDistance(p[1], p[2]) >= kMinCoverSide;
}

bool GoesHorizontalFirst(const IntQuad& p) {
  return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
}

bool GoesVerticalFirst(const IntQuad& p) {
  return p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
}

// The rectangle a shape's path paints as a cover, if it paints one: a
// rectangle element that ends a path of nothing but clean figures, or a
// move-to with three line-tos (and an optional line-to back to the start)
// closed by a close-path. A figure whose first side is horizontal only
// counts as the path's last element after clean figures; one whose first
// side is vertical counts wherever it stands.
std::optional<IntQuad> FindCoverRectangle(const PDFShape& shape) {
  const std::vector<tPathSegment>& segs = shape.Segments();
  IntQuad points{};
  IntPoint start{};
  int counter = 0;
  bool foreign = false;
  auto foreignSegment = [&] {
    foreign = true;
    counter = 0;
  };
  for (size_t i = 0; i < segs.size(); ++i) {
    const tPathSegment& s = segs[i];
    const bool last = i + 1 == segs.size();
    switch (s.type) {
      case kSegMoveTo:
        start = s.twipsPoints[0];
        points[0] = start;
        counter = 1;
        break;
      case kSegLineTo:
        if (counter < 4) {
          points[static_cast<size_t>(counter)] = s.twipsPoints[0];
          ++counter;
        } else if (counter == 4 && s.twipsPoints[0] == start) {
          counter = 5;
        } else {
          foreignSegment();
        }
        break;
      case kSegClosePath:
        if (counter >= 4) {
          const bool rect = (last && !foreign && GoesHorizontalFirst(points)) || GoesVerticalFirst(points);
          if (rect && LongEnoughSides(points)) return points;
        }
        foreignSegment();
        break;
      case kSegRectangle:
        if (last && !foreign) {
          for (size_t k = 0; k < 4; ++k) points[k] = s.twipsPoints[k];
          if (LongEnoughSides(points)) return points;
        }
        foreignSegment();
        break;
      default:
        foreignSegment();
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

void PDFObjectDomain::RemoveDuplicateText() {
  std::vector<PDFTextRun*> list = GetSortedObjects(6);
  std::erase_if(list, [](const PDFTextRun* r) {
    return r->attributes.shadow != 0 || r->noUnicode != 0 || r->synthetic != 0 || r->removed != 0 ||
           r->text.empty();
  });

  // What a later run B of A's text does to A: nothing (go on with the next
  // B), or A is folded into B (stop). Entries dropped from the list become
  // null.
  enum class Next { kGoOn, kStop };
  auto compare = [&list](PDFTextRun* a, size_t j) {
    PDFTextRun* b = list[j];
    if (b == nullptr || b->removed) return Next::kGoOn;
    if (b->noUnicode != a->noUnicode || !RectsOverlap(a->bounds, b->bounds) || !SameFontName(*a, *b))
      return Next::kGoOn;

    // An identical copy painted again.
    if (SameCorners(*a, *b) && a->attributes == b->attributes) {
      a->Remove();
      return Next::kStop;
    }
    if (a->textMatrix != b->textMatrix) return Next::kGoOn;

    // An outline painted over the fill of the same glyph (or the other way
    // round): one run stays, filled, and keeps the stroke.
    if (a->orientation == kTextHorizontal && b->orientation == kTextHorizontal && a->baseline == b->baseline &&
        std::llabs(static_cast<int64_t>(a->originX) - b->originX) <= kOutlineOriginSlack) {
      if (a->attributes.stroked != 0 && a->attributes.filled == 0) {
        a->attributes.filled = 1;
        a->fillColor = b->fillColor;
        a->attributes.freeStanding = b->attributes.freeStanding;
      }
      b->Remove();
      list[j] = nullptr;
      return Next::kGoOn;
    }

    if (b == a->next || b == a->prev || a->IsBlank(false)) return Next::kGoOn;
    if (a->hasGlyphBox && b->hasGlyphBox &&
        !RectsOverlap(GetQuadBounds(a->glyphBoxTwips), GetQuadBounds(b->glyphBoxTwips)))
      return Next::kGoOn;
    const int64_t tol = a->size / 5;
    const int64_t dx = static_cast<int64_t>(a->originX) - b->originX;
    const int64_t dy = static_cast<int64_t>(a->baseline) - b->baseline;
    if (std::llabs(dx) >= tol || std::llabs(dy) >= tol) return Next::kGoOn;

    // An offset copy under B: a shadow in another colour or opacity, a
    // double-printed bold in the same one. A goes, B keeps the offset.
    b->attributes.shadowColor = a->attributes.textColor;
    b->attributes.shadowDx = ClampToInt32(dx * kEmuPerTwip);
    b->attributes.shadowDy = ClampToInt32(dy * kEmuPerTwip);
    if (dx != 0 || dy != 0) {
      if (a->attributes.textColor == b->attributes.textColor && a->fillOpacity == b->fillOpacity) {
        b->attributes.fakeBold = 1;
      } else {
        b->attributes.shadow = 1;
        list[j] = nullptr;
      }
    }
    a->Remove();
    return Next::kStop;
  };

  // The list is sorted by text, then by paint order: each run is compared
  // with the later runs of its text, in list order. Only runs whose boxes
  // overlap can fold, so in a large group (one letter all over a page) the
  // later runs are taken from the group ordered by top edge, those that can
  // reach the run's box, instead of one after the other.
  constexpr size_t kIndexedGroup = 48;
  auto valid = [](const IntRect& r) { return r.left <= r.right && r.top <= r.bottom; };
  // The bottom edge RectsOverlap compares with: an empty side counts one.
  auto reachBottom = [](const IntRect& r) { return r.bottom == r.top ? static_cast<int64_t>(r.bottom) + 1 : r.bottom; };
  std::vector<std::pair<int32_t, size_t>> byTop;  // (top, list index) of a group's valid boxes
  std::vector<size_t> candidates;
  for (size_t first = 0; first < list.size();) {
    size_t end = first + 1;
    while (end < list.size() && list[end]->text == list[first]->text) ++end;
    if (end - first < kIndexedGroup) {
      for (size_t i = first; i < end; ++i) {
        PDFTextRun* a = list[i];
        if (a == nullptr || a->removed) continue;
        for (size_t j = i + 1; j < end; ++j)
          if (compare(a, j) == Next::kStop) break;
      }
    } else {
      byTop.clear();
      int64_t tallest = 0;
      for (size_t k = first; k < end; ++k) {
        const IntRect& r = list[k]->bounds;
        if (!valid(r)) continue;
        byTop.emplace_back(r.top, k);
        tallest = std::max(tallest, reachBottom(r) - r.top);
      }
      std::sort(byTop.begin(), byTop.end());
      for (size_t i = first; i < end; ++i) {
        PDFTextRun* a = list[i];
        if (a == nullptr || a->removed) continue;
        // A box RectsOverlap rejects overlaps nothing.
        if (!valid(a->bounds)) continue;
        // B can overlap A only when A's top is above B's reach and B's top
        // above A's: B's top lies in (A's top - tallest, A's reach).
        const int64_t low = static_cast<int64_t>(a->bounds.top) - tallest;
        const int64_t high = reachBottom(a->bounds);
        auto from = std::upper_bound(byTop.begin(), byTop.end(), low,
                                     [](int64_t v, const std::pair<int32_t, size_t>& e) { return v < e.first; });
        candidates.clear();
        for (auto it = from; it != byTop.end() && it->first < high; ++it)
          if (it->second > i) candidates.push_back(it->second);
        std::sort(candidates.begin(), candidates.end());
        for (size_t j : candidates)
          if (compare(a, j) == Next::kStop) break;
      }
    }
    first = end;
  }
  Purge();
}

int PDFObjectDomain::RemoveCoveredObjects(const IntQuad& cover, int32_t sequenceLimit) {
  const IntRect coverBox = GetQuadBounds(cover);
  int removedCount = 0;
  for (const std::unique_ptr<PDFObject>& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed || o->sequenceId >= sequenceLimit || !RectsOverlap(o->bounds, coverBox))
      continue;
    const IntQuad* test = &o->corners;
    int32_t tolerance = 0;
    if (o->GetType() == PDFOBJ_TEXTRUN) {
      const auto* run = static_cast<const PDFTextRun*>(o);
      if (run->hasGlyphBox) test = &run->glyphBoxTwips;
      tolerance = kTextCoverTolerance;
    }
    const bool inside = std::all_of(test->begin(), test->end(),
                                    [&](IntPoint p) { return IsPointInQuad(cover, p, tolerance); });
    if (inside) {
      o->Remove();
      ++removedCount;
    }
  }
  return removedCount;
}

void PDFObjectDomain::RemoveHiddenObjects() {
  if (plainLayout) return;
  // Index loop: RemoveCoveredObjects only flags children, the array stays.
  for (size_t i = 0; i < objects.size(); ++i) {
    PDFObject* o = objects[i].get();
    if (o == nullptr || o->removed || !o->IsOpaque()) continue;
    std::optional<IntQuad> cover;
    if (o->GetType() == PDFOBJ_IMAGE) {
      cover = o->corners;
    } else if (o->GetType() == PDFOBJ_SHAPE) {
      const auto* shape = static_cast<const PDFShape*>(o);
      if (!shape->HasHoles()) cover = FindCoverRectangle(*shape);
    }
    if (cover) RemoveCoveredObjects(*cover, o->sequenceId);
  }
  Purge();
}
