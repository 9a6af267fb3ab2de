/*
 * Holds the behaviour page objects share: paint state, chain links, clip container and culling.
 * Once Transform has set the twip corners, UpdateBounds derives the bounds from them and flags the
 * object if it lies off the page. ApplyGraphicState must run before UpdateLineWidth, which reads
 * the line width from the embedded state and also needs the matrix. Removal here only flags and
 * unlinks, so pointers held by a running pass stay valid until the owning domain purges.
 */
#include "pagemodel/PDFObject.h"

#include <cmath>
#include <cstdlib>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"

PDFObject::PDFObject(PDFObjectType type) : type_(type) { graphicState.Reset(); }

PDFObject::~PDFObject() {
  // A chain neighbour must never keep a pointer to a deleted object.
  Remove();
  SetClipContainer(nullptr);
}

bool PDFObject::IsWithin(const IntQuad*) const { return false; }
bool PDFObject::IsStroked() const { return false; }
bool PDFObject::IsFilled() const { return false; }

bool PDFObject::IsEqual(const PDFObject& other) const {
  return GetType() == other.GetType() && fillColor == other.fillColor && strokeColor == other.strokeColor &&
         strokeWidth == other.strokeWidth && fillOpacity == other.fillOpacity &&
         strokeOpacity == other.strokeOpacity && matrix == other.matrix && graphicState == other.graphicState;
}

bool PDFObject::IsOpaque() const { return IsFilled() && mayCover != 0 && opaque != 0; }

void PDFObject::UpdateBounds(int32_t pageWidth, int32_t pageHeight) {
  if (GetType() == PDFOBJ_SHAPE) {
    auto& shape = static_cast<PDFShape&>(*this);
    shape.DropOffPageSubpaths(pageWidth, pageHeight);
    // Dropping subpaths can remove the whole shape, and then there is nothing left to measure.
    if (removed) return;
  } else if (GetType() == PDFOBJ_TEXTRUN) {
    auto& run = static_cast<PDFTextRun&>(*this);
    if (run.size > pageWidth || run.size > pageHeight) run.attributes.freeStanding = 1;
  }
  RecomputeBounds();
  // Keep objects that begin before the right and bottom page edges and reach
  // at most about an eighth of the page beyond the left and top edges.
  const int32_t u = static_cast<int32_t>((static_cast<int64_t>(pageWidth) + 8) / 8);
  const int32_t v = static_cast<int32_t>((static_cast<int64_t>(pageHeight) + 8) / 8);
  if (u == 0 || v == 0) {
    // A page without size keeps nothing.
    Remove();
    return;
  }
  // Division truncates toward zero, which sets the exact limits. For a page width of 12240, u is
  // 1531: left passes up to 12247, and right passes down to -1530, because -1530 / 1531 is 0.
  if (!(bounds.left / u < 8 && bounds.top / v < 8 && bounds.right / u >= 0 && bounds.bottom / v >= 0)) Remove();
}

void PDFObject::RecomputeBounds() { bounds = GetQuadBounds(corners); }

void PDFObject::Remove() {
  // A neighbour is changed only if it still points here, so a link already redirected elsewhere
  // survives. In a chain A-B-C, removing B leaves A and C as separate chains.
  if (prev != nullptr && prev->next == this) prev->next = nullptr;
  if (next != nullptr && next->prev == this) next->prev = nullptr;
  prev = nullptr;
  next = nullptr;
  removed = 1;
}

void PDFObject::ApplyGraphicState(const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                  pdfl::ASFixed strokeFactor) {
  opaque = 1;
  fillOpacity = pdfl::kFixedOne;
  strokeOpacity = pdfl::kFixedOne;
  if (state != nullptr) {
    if (state != &graphicState) graphicState = *state;
    if (graphicState.fillOpacity != pdfl::kFixedOne || graphicState.overprintFill != 0) opaque = 0;
    fillOpacity = graphicState.fillOpacity;
    strokeOpacity = graphicState.strokeOpacity;
    if (graphicState.blendMode != kBlendCompatible && graphicState.blendMode != kBlendNormal) {
      opaque = 0;
      if (graphicState.blendMode == kBlendMultiply) {
        // Only the object's opacity is halved, not the one in graphicState, so applying the
        // embedded state again does not halve it twice. For a filled object at full opacity with a
        // fill factor of 0.5, 65536 becomes 32768 here and 16384 after the factor.
        if (IsFilled()) fillOpacity /= 2;
        if (IsStroked()) strokeOpacity /= 2;
      }
    }
  } else {
    graphicState.Reset();
  }
  fillOpacity = pdfl::FixedMul(fillOpacity, fillFactor);
  strokeOpacity = pdfl::FixedMul(strokeOpacity, strokeFactor);
  // Catches a fill factor below one, which the state alone does not show. Stroke opacity does not
  // affect the flag.
  if (fillOpacity != pdfl::kFixedOne) opaque = 0;
}

void PDFObject::UpdateLineWidth() {
  strokeWidth = 0;
  if (!IsStroked()) return;
  // Subtracting the mapped origin cancels the matrix's translation. Only the horizontal direction
  // is measured, so under uneven scaling the vertical scale has no effect. With an identity
  // matrix, a 2 point line gives d = 131072 and a width of 25400 EMU, at 12700 per point.
  const pdfl::ASFixedPoint a = pdfl::ASFixedMatrixTransform(matrix, {graphicState.lineWidth, 0});
  const pdfl::ASFixedPoint b = pdfl::ASFixedMatrixTransform(matrix, {0, 0});
  const double dx = static_cast<double>(a.h) - b.h;
  const double dy = static_cast<double>(a.v) - b.v;
  const double d = std::trunc(std::sqrt(dx * dx + dy * dy));
  strokeWidth = TruncateToInt32(d / 6.5536 * 1.27);
}

void PDFObject::SetClipContainer(PDFClipContainer* container) {
  if (container == clip_) {
    // Re-setting the same container must not drop its last count.
    return;
  }
  PDFClipContainer* previous = clip_;
  // The new container is stored and counted before the old one is released, so this object no
  // longer points to the old one if that release removes it.
  clip_ = container;
  if (container != nullptr) container->AddReference();
  if (previous != nullptr) previous->ReleaseReference();
}

void PDFObject::CopyObjectState(const PDFObject& source) {
  matrix = source.matrix;
  corners = source.corners;
  bounds = source.bounds;
  fillColor = source.fillColor;
  strokeColor = source.strokeColor;
  strokeWidth = source.strokeWidth;
  // Only the pointer is copied, so the copy relies on the same link record staying alive.
  link = source.link;
  synthetic = source.synthetic;
  opaque = source.opaque;
  removed = source.removed;
  mayCover = source.mayCover;
  graphicState = source.graphicState;
  fillOpacity = source.fillOpacity;
  strokeOpacity = source.strokeOpacity;
  sequenceId = source.sequenceId;
  inFront = source.inFront;
  // Former neighbours are not told, so the receiving object should not be in a chain when this is
  // called.
  prev = nullptr;
  next = nullptr;
  parent = nullptr;
  SetClipContainer(source.clip_);
}

bool SameCorners(const PDFObject& a, const PDFObject& b) {
  for (size_t i = 0; i < 4; ++i) {
    // Widening to 64 bits keeps the difference of two far-apart coordinates from overflowing.
    // Corners are matched by index, so the same rectangle listed from another starting corner does
    // not match.
    if (std::llabs(static_cast<int64_t>(a.corners[i].x) - b.corners[i].x) > 7) return false;
    if (std::llabs(static_cast<int64_t>(a.corners[i].y) - b.corners[i].y) > 7) return false;
  }
  return true;
}

int CompareSequenceIds(const PDFObject* a, const PDFObject* b) {
  if (a == b) return 0;
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  // Comparing instead of subtracting avoids overflow. Different objects with equal ids give 0, so
  // an unstable sort may leave them in either order.
  if (a->sequenceId < b->sequenceId) return -1;
  if (a->sequenceId > b->sequenceId) return 1;
  return 0;
}
