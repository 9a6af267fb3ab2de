// Text boxes: marking a domain as one, its inner margins, and frames of four
// ruling rectangles that become bordered text boxes (with their fill and
// shadow) or the border of the picture they surround.
#include "pagemodel/TextBoxes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "pagemodel/LayoutCancel.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/Paragraphs.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/RuleRects.h"
#include "writers/MSWordWriter.h"

namespace {

// The largest inner margins a text box gets from its content (twips).
constexpr int64_t kMaxSideMargin = 144;
constexpr int64_t kMaxTopBottomMargin = 72;
// How far (twips) the frame's lines may miss their expected places.
constexpr int64_t kFrameTolerance = 1;
// How far (twips) a shadow rectangle's size may differ from the framed box.
constexpr int64_t kShadowSizeTolerance = 4;
// How far (twips) beyond the line width a framed picture may stand inside
// the frame.
constexpr int64_t kPictureSlack = 3;
// Below this side length (twips) a frame is never a picture border.
constexpr int64_t kSmallFrameSide = 200;
constexpr int64_t kEmuPerTwip = 635;


bool Near(int64_t a, int64_t b, int64_t tolerance) { return std::llabs(a - b) <= tolerance; }

using FrameRects = std::array<tRuleRect*, 4>;

// The four records from start onwards along the list, none of them used.
bool TakeFour(tRuleRect* start, FrameRects* out) {
  for (tRuleRect*& slot : *out) {
    if (start == nullptr || start->used) return false;
    slot = start;
    start = start->next;
  }
  return true;
}

bool Match(const FrameRects& f, IntRect* outer, IntRect* centre, int32_t* width) {
  return MatchFrameLines(f[0], f[1], f[2], f[3], outer, centre, width);
}

// True when each record of shadow is the corresponding record of frame
// moved by one offset (dx, dy), that offset lying inside the frame's outer
// box (0 <= dx < width, 0 <= dy < height).
bool IsOffsetCopy(const FrameRects& shadow, const FrameRects& frame, const IntRect& frameOuter, int32_t* dx,
                  int32_t* dy) {
  const int64_t ox = static_cast<int64_t>(shadow[0]->x) - frame[0]->x;
  const int64_t oy = static_cast<int64_t>(shadow[0]->y) - frame[0]->y;
  for (size_t i = 0; i < frame.size(); ++i) {
    const tRuleRect& s = *shadow[i];
    const tRuleRect& f = *frame[i];
    if (s.width != f.width || s.height != f.height) return false;
    if (static_cast<int64_t>(s.x) - f.x != ox || static_cast<int64_t>(s.y) - f.y != oy) return false;
  }
  const int64_t outerWidth = static_cast<int64_t>(frameOuter.right) - frameOuter.left;
  const int64_t outerHeight = static_cast<int64_t>(frameOuter.bottom) - frameOuter.top;
  if (ox < 0 || ox >= outerWidth || oy < 0 || oy >= outerHeight) return false;
  *dx = ClampToInt32(ox);
  *dy = ClampToInt32(oy);
  return true;
}

IntRect Inset(const IntRect& r, int32_t by) {
  return {ClampToInt32(static_cast<int64_t>(r.left) + by), ClampToInt32(static_cast<int64_t>(r.top) + by),
          ClampToInt32(static_cast<int64_t>(r.right) - by), ClampToInt32(static_cast<int64_t>(r.bottom) - by)};
}

IntQuad RectCorners(const IntRect& r) {
  return {IntPoint{r.left, r.top}, IntPoint{r.right, r.top}, IntPoint{r.right, r.bottom},
          IntPoint{r.left, r.bottom}};
}

// Marks the records used and makes their path elements draw nothing.
void ConsumeRects(const std::vector<tRuleRect*>& rects) {
  for (tRuleRect* r : rects) {
    r->used = true;
    for (const tRuleRectSegment& s : r->segments)
      if (s.shape != nullptr) s.shape->NeutralizeSegment(s.index);
  }
}

int CountChildren(const PDFObjectDomain& domain, PDFObjectType type) {
  int count = 0;
  for (const auto& child : domain.objects)
    if (child && !child->removed && child->GetType() == type) ++count;
  return count;
}

}  // namespace

bool MatchFrameLines(const tRuleRect* a, const tRuleRect* b, const tRuleRect* c, const tRuleRect* d,
                     IntRect* outer, IntRect* centre, int32_t* width) {
  const std::array<const tRuleRect*, 4> r{a, b, c, d};
  for (const tRuleRect* q : r)
    if (q == nullptr || q->color != a->color) return false;

  // Roles by extreme position; equal positions go to the earlier record.
  size_t li = 0, ti = 0, ri = 0, bi = 0;
  for (size_t i = 1; i < r.size(); ++i) {
    if (r[i]->x < r[li]->x) li = i;
    if (r[i]->y < r[ti]->y) ti = i;
    if (r[i]->x > r[ri]->x) ri = i;
    if (r[i]->y > r[bi]->y) bi = i;
  }
  if (li == ti || li == ri || li == bi || ti == ri || ti == bi || ri == bi) return false;
  const tRuleRect& left = *r[li];
  const tRuleRect& top = *r[ti];
  const tRuleRect& right = *r[ri];
  const tRuleRect& bottom = *r[bi];

  const int64_t sum = static_cast<int64_t>(left.width) + top.height + right.width + bottom.height;
  const int64_t w = sum / 4;
  for (const int64_t thickness :
       {int64_t{left.width}, int64_t{top.height}, int64_t{right.width}, int64_t{bottom.height}})
    if (!Near(thickness, w, kFrameTolerance)) return false;

  if (left.y != right.y || left.height != right.height) return false;
  if (top.x != bottom.x || top.width != bottom.width) return false;

  // The horizontal lines run between the middles of the vertical ones.
  const int64_t half = sum / 8;
  if (!Near(top.x, left.x + half, kFrameTolerance)) return false;
  if (!Near(top.Right(), right.x + half, kFrameTolerance)) return false;

  if (outer != nullptr) *outer = {left.x, top.y, ClampToInt32(right.Right()), ClampToInt32(bottom.Bottom())};
  if (centre != nullptr) {
    const int64_t mid = w / 2;
    *centre = {ClampToInt32(left.x + mid), ClampToInt32(top.y + mid), ClampToInt32(right.x + mid), ClampToInt32(bottom.y + mid)};
  }
  if (width != nullptr) *width = ClampToInt32(w);
  return true;
}

bool IsFramedPicture(PDFObjectDomain& domain, const IntRect& outer, int32_t width) {
  domain.SortBySequence();
  const PDFObject* first = domain.GetObjectAt(0);
  if (first == nullptr || first->removed || first->GetType() != PDFOBJ_IMAGE) return false;
  const IntRect& b = first->bounds;
  const int64_t limit = static_cast<int64_t>(width) + kPictureSlack;
  auto inside = [limit](int64_t gap) { return gap >= 0 && gap <= limit; };
  return inside(static_cast<int64_t>(b.left) - outer.left) &&
         inside(static_cast<int64_t>(b.top) - outer.top) &&
         inside(static_cast<int64_t>(outer.right) - b.right) &&
         inside(static_cast<int64_t>(outer.bottom) - b.bottom);
}

void PDFObjectDomain::SetTextBox(bool border, int32_t lineColor, int32_t lineWidth, bool fill,
                                 int32_t fillColorValue, bool shadow, int32_t shadowColorValue, int32_t dx,
                                 int32_t dy) {
  isTextBox = 1;
  hasBorder = border ? 1 : 0;
  borderColor = lineColor;
  borderWidth = lineWidth;
  hasFill = fill ? 1 : 0;
  boxFillColor = fillColorValue;
  hasShadow = shadow ? 1 : 0;
  shadowColor = shadowColorValue;
  shadowDx = dx;
  shadowDy = dy;
  margins = IntRect{};
}

void PDFObjectDomain::ComputeTextBoxMargins() {
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      static_cast<PDFObjectDomain&>(*child).ComputeTextBoxMargins();
  // A box of vertical writing is laid out to its columns already, and a word
  // processor turns the inner margins of such a box with its text.
  if (!isTextBox || verticalText) return;

  MSWordTextBox info;
  GetTextBoxInfo(&info);
  IntRect content = IntRect::Empty();
  GetContentBounds(true, &content);
  if (content.IsEmptyBox()) return;

  auto margin = [](int64_t distance, int64_t most) {
    return static_cast<int32_t>(std::clamp<int64_t>(distance, 0, most));
  };
  margins.left = margin(static_cast<int64_t>(content.left) - info.textLeft, kMaxSideMargin);
  margins.top = margin(static_cast<int64_t>(content.top) - info.textTop, kMaxTopBottomMargin);
  // The right margin leaves the lines room against rewrapping.
  margins.right = margin(static_cast<int64_t>(info.textRight) - content.right - kRewrapSlack, kMaxSideMargin);
  margins.bottom = margin(static_cast<int64_t>(info.textBottom) - content.bottom, kMaxTopBottomMargin);
}

int PDFObjectDomain::CountTextBoxes() const {
  int count = 0;
  for (const auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN &&
        static_cast<const PDFObjectDomain&>(*child).isTextBox)
      ++count;
  return count;
}

int PDFObjectDomain::CountTables() const { return CountChildren(*this, PDFOBJ_TABLE); }

int PDFObjectDomain::CountFreeStandingRuns() const {
  int count = 0;
  for (const auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_TEXTRUN &&
        static_cast<const PDFTextRun&>(*child).attributes.freeStanding)
      ++count;
  return count;
}

bool PDFObjectDomain::MakeFramedTextBox(tRuleRect* first, bool picturesOnly) {
  FrameRects frame{};
  if (!TakeFour(first, &frame)) return false;
  IntRect outer, centre;
  int32_t w = 0;
  if (!Match(frame, &outer, &centre, &w)) return false;

  int32_t lineColor = frame[0]->color;
  bool fill = false, shadow = false;
  int32_t fillColorValue = kNoColorValue, shadowColorValue = kNoColorValue;
  int32_t dx = 0, dy = 0;
  const tRuleRect* fillRect = nullptr;
  // Every record whose drawing the text box takes over.
  std::vector<tRuleRect*> drawn(frame.begin(), frame.end());
  // The frame's own four lines (a picture border replaces only these).
  std::vector<tRuleRect*> lines(frame.begin(), frame.end());

  // A second frame right after the first, the first being its shadow.
  FrameRects second{};
  IntRect outer2, centre2;
  int32_t w2 = 0;
  if (TakeFour(frame[3]->next, &second) && Match(second, &outer2, &centre2, &w2) && w2 == w &&
      IsOffsetCopy(frame, second, outer2, &dx, &dy)) {
    shadow = true;
    shadowColorValue = lineColor;
    lineColor = second[0]->color;
    outer = outer2;
    centre = centre2;
    drawn.insert(drawn.end(), second.begin(), second.end());
    lines.assign(second.begin(), second.end());
  } else {
    dx = dy = 0;
    // A background drawn just before the frame, through its lines' middles.
    tRuleRect* back = first->prev;
    if (back != nullptr && !back->used && Near(back->x, centre.left, kFrameTolerance) &&
        Near(back->y, centre.top, kFrameTolerance) && Near(back->Right(), centre.right, kFrameTolerance) &&
        Near(back->Bottom(), centre.bottom, kFrameTolerance)) {
      fill = true;
      fillColorValue = back->color;
      fillRect = back;
      drawn.push_back(back);
      // And a shadow drawn before the background: as large as the outer box,
      // moved right and down.
      tRuleRect* s = back->prev;
      if (s != nullptr && !s->used &&
          Near(s->width, static_cast<int64_t>(back->width) + w, kShadowSizeTolerance) &&
          Near(s->height, static_cast<int64_t>(back->height) + w, kShadowSizeTolerance)) {
        const int64_t ox = static_cast<int64_t>(s->x) - back->x;
        const int64_t oy = static_cast<int64_t>(s->y) - back->y;
        if (ox >= 0 && ox < back->width && oy >= 0 && oy < back->height) {
          shadow = true;
          shadowColorValue = s->color;
          dx = ClampToInt32(static_cast<int64_t>(s->x) - outer.left);
          dy = ClampToInt32(static_cast<int64_t>(s->y) - outer.top);
          drawn.push_back(s);
        }
      }
    }
  }

  const int64_t outerWidth = static_cast<int64_t>(outer.right) - outer.left;
  const int64_t outerHeight = static_cast<int64_t>(outer.bottom) - outer.top;
  const bool small = outerWidth < 2 * int64_t{w} || outerHeight < 2 * int64_t{w} ||
                     outerWidth < kSmallFrameSide || outerHeight < kSmallFrameSide;

  std::unique_ptr<PDFObjectDomain> box;
  try {
    box = std::make_unique<PDFObjectDomain>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  box->SetTextBox(true, lineColor, w, fill, fillColorValue, shadow, shadowColorValue, dx, dy);
  box->document = document;
  box->root = root;

  // Everything wholly inside the frame moves in, except the frame's own
  // shapes and whatever was drawn before its background.
  std::vector<const PDFObject*> exclude;
  for (const tRuleRect* r : drawn)
    for (const tRuleRectSegment& s : r->segments)
      if (s.shape != nullptr) exclude.push_back(s.shape);
  MoveInBoxOptions options;
  options.wholeOnly = true;
  options.exclude = &exclude;
  options.sequenceLimit = fillRect != nullptr ? fillRect->sequenceId : -1;
  MoveObjectsInBox(*this, *box, options, outer);

  const int32_t half = w / 2;
  box->corners = RectCorners(Inset(outer, half));
  box->scale = scale;
  box->pageWidth = pageWidth;
  box->pageHeight = pageHeight;
  box->UpdateBounds(pageWidth, pageHeight);
  box->synthetic = 1;
  Purge();
  if (fillRect != nullptr) {
    box->sequenceId = fillRect->sequenceId;
  } else {
    int32_t lowest = lines[0]->sequenceId;
    for (const tRuleRect* r : lines) lowest = std::min(lowest, r->sequenceId);
    box->sequenceId = lowest;
  }

  // A frame around a picture becomes the picture's border.
  if (!shadow && !small && IsFramedPicture(*box, outer, w)) {
    PDFObject* picture = box->GetObjectAt(0);
    picture->strokeColor = lineColor;
    picture->strokeWidth = ClampToInt32(int64_t{w} * kEmuPerTwip);
    picture->corners = RectCorners(Inset(outer, w));
    picture->RecomputeBounds();
    TakeAllObjects(*this, *box);
    ConsumeRects(lines);
    return true;
  }

  auto giveBack = [&]() {
    TakeAllObjects(*this, *box);
    return false;
  };
  if (picturesOnly) return giveBack();

  // The text box is made from a copy with its lines built, kept only when
  // its text is one flowing column.
  std::unique_ptr<PDFObject> copied = box->Clone();
  if (!copied) return giveBack();
  std::unique_ptr<PDFObjectDomain> copy(static_cast<PDFObjectDomain*>(copied.release()));
  copy->BuildLines();
  if (fill && (CountChildren(*copy, PDFOBJ_IMAGE) > 0 || CountChildren(*copy, PDFOBJ_SHAPE) > 0 ||
               copy->CountFreeStandingRuns() > 0 || copy->CountTextBoxes() > 0 ||
               CountChildren(*copy, PDFOBJ_DOMAIN) > 0))
    return giveBack();
  if (copy->CountTables() > 0 || copy->CountChainChars() == 0 || !copy->IsSingleColumn()) return giveBack();

  // The copy replaces the new domain; what is not flowing text goes back to
  // this domain.
  box.reset();
  MoveObjectsFrom(*copy);
  // A copy is its own root; the text box belongs to this page's tree.
  copy->root = root;
  copy->continuousOrder = continuousOrder;
  PDFObjectDomain* added = copy.get();
  if (!AddObject(copy)) {
    TakeAllObjects(*this, *added);
    return false;
  }
  ConsumeRects(drawn);
  return true;
}

int PDFObjectDomain::DetectFramedBoxes(bool picturesOnly) {
  return SweepOwnRuleRects(false, [this, picturesOnly](tRuleRect* r, RuleRectList*) {
    return MakeFramedTextBox(r, picturesOnly);
  });
}
