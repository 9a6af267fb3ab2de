// PDFObject: the base of every object on a page (shapes, images, text runs,
// tables, object domains, clip containers).
//
// Objects are made by the readers in page space (16.16 points, y up), owned
// by the domain they are appended to, mapped once into twips (origin at the
// page's top left corner, y down) by Transform and culled by UpdateBounds.
// Removal is two-step: Remove flags an object and cuts its chain links; the
// owning domain deletes it at its next Purge, so that passes may remove
// objects while they walk arrays and chains.
#pragma once

#include <cstdint>
#include <memory>

#include "pagemodel/PDFGraphicState.h"
#include "pagemodel/PageGeometry.h"
#include "platform/pdfl/Fixed.h"

class PDFObjectDomain;
class PDFClipContainer;

enum PDFObjectType : int32_t {
  PDFOBJ_SHAPE = 0,
  PDFOBJ_IMAGE = 1,
  PDFOBJ_TEXTRUN = 2,
  PDFOBJ_TABLE = 3,
  PDFOBJ_DOMAIN = 4,
  PDFOBJ_CLIPCONTAINER = 5,
};

// Colours are COLORREF values held as int32; kNoColorValue means none.
inline constexpr int32_t kNoColorValue = -1;

class PDFObject {
 public:
  // type: what GetType answers for the whole life of the object.
  explicit PDFObject(PDFObjectType type);
  // Lets go of the clip container (as SetClipContainer(nullptr)). The
  // container must still exist: the document's clip domain outlives the
  // objects it clips.
  virtual ~PDFObject();
  PDFObject(const PDFObject&) = delete;
  PDFObject& operator=(const PDFObject&) = delete;

  // A copy of the object, unchained and without parent; null when it cannot
  // be made (out of memory, or the subclass says it cannot be copied).
  virtual std::unique_ptr<PDFObject> Clone() const = 0;
  // Whether the object lies within the page-space quadrilateral.
  virtual bool IsWithin(const IntQuad* quad) const;
  // Same type, colours, stroke width, opacities, matrix and graphic state,
  // without tolerance.
  virtual bool IsEqual(const PDFObject& other) const;
  // Filled, may cover and derived opaque.
  virtual bool IsOpaque() const;
  virtual bool IsStroked() const;
  virtual bool IsFilled() const;
  // Maps the object from page space into twips with the page matrix and the
  // domain's scale (points * 20 * scale).
  virtual void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) = 0;
  // Held, not virtual: the passes ask it of every object they walk.
  PDFObjectType GetType() const { return type_; }

  // Recomputes bounds from the corners and removes the object when it lies
  // off the page (with the page size in twips). Shapes first drop their
  // off-page subpaths; text runs larger than the page become free-standing.
  void UpdateBounds(int32_t pageWidth, int32_t pageHeight);
  // bounds from corners, without culling.
  void RecomputeBounds();
  // Cuts the object out of its chain (the chain splits in two) and flags it
  // removed. Idempotent.
  void Remove();
  // Copies the state (null: reset the embedded one) and derives the
  // opacities (times the two factors) and the opaque flag. IsFilled and
  // IsStroked must already answer correctly.
  void ApplyGraphicState(const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor);
  PDFGraphicState* GetGraphicState() { return &graphicState; }
  const PDFGraphicState* GetGraphicState() const { return &graphicState; }
  // strokeWidth (EMU) from the state's line width through the matrix; 0
  // when the object is not stroked.
  void UpdateLineWidth();
  // Stores the container (or null) and counts this object on it; the
  // previous container loses one count and is removed from its domain when
  // no object points to it any more.
  void SetClipContainer(PDFClipContainer* container);
  PDFClipContainer* GetClipContainer() const { return clip_; }
  // What every Clone copies: matrix, corners, bounds, colours, stroke
  // width, link, flags, graphic state, opacities, sequence id, in-front
  // flag and the shared clip container. prev, next and parent stay null,
  // anchored and anchorBox unchanged.
  void CopyObjectState(const PDFObject& source);

  pdfl::ASFixedMatrix matrix;
  IntQuad corners{};
  IntRect bounds{};
  IntRect anchorBox = IntRect::Empty();
  int32_t fillColor = 0;
  int32_t strokeColor = 0;
  int32_t strokeWidth = 0;  // EMU
  uint8_t anchored = 0;
  // Hyperlink target of the link area covering the object; owned by the
  // page domain's tLink entry.
  const char* link = nullptr;
  uint8_t synthetic = 0;
  uint8_t opaque = 1;
  uint8_t removed = 0;

 private:
  // What GetType answers; declared here, where it fills the padding after
  // the flags.
  const PDFObjectType type_;

 public:
  // Chain links; never owning.
  PDFObject* prev = nullptr;
  PDFObject* next = nullptr;
  uint8_t mayCover = 1;
  // The domain that holds the object; not owned.
  PDFObjectDomain* parent = nullptr;
  PDFGraphicState graphicState;
  pdfl::ASFixed fillOpacity = pdfl::kFixedOne;
  pdfl::ASFixed strokeOpacity = pdfl::kFixedOne;
  int32_t sequenceId = -1;
  uint8_t inFront = 0;

 private:
  PDFClipContainer* clip_ = nullptr;  // counted, not owned
};

// True when each of the four corners of a and b, in order, differ by at most
// 7 twips in x and in y.
bool SameCorners(const PDFObject& a, const PDFObject& b);

// Three-way comparison by sequenceId (-1, 0, 1); null objects sort after all
// others. A strict weak ordering, so it may end any sort of page objects.
int CompareSequenceIds(const PDFObject* a, const PDFObject* b);
// The same as a "less" predicate for std::sort and friends.
struct SequenceIdLess {
  bool operator()(const PDFObject* a, const PDFObject* b) const { return CompareSequenceIds(a, b) < 0; }
};
