// PDFClipContainer: one clip in force while page content is read, made of
// clip paths (shapes) and text clips (domains holding text runs). Shared by
// the objects it clips: each object that points to it counts once
// (PDFObject::SetClipContainer); when the last one lets go, the container is
// removed so that the domain that owns it (the document's clip domain)
// deletes it at its next Purge.
//
// Before the clip is applied, ReduceClipPaths drops redundant rectangle
// clips and intersects the remaining clip paths into one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pagemodel/PDFObject.h"

class PDFDocument;

class PDFClipContainer : public PDFObject {
 public:
  explicit PDFClipContainer(PDFDocument* document = nullptr);
  ~PDFClipContainer() override;

  std::unique_ptr<PDFObject> Clone() const override;
  // Same signature and child count, and each pair of children equal.
  bool IsEqual(const PDFObject& other) const override;
  // Transforms every child; a domain child also maps its own children.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;

  // Takes ownership of a clip path or text clip; a shape's path signature is
  // XORed into the container's. False (object not taken, the caller keeps
  // it) when there is no room.
  bool AddObject(std::unique_ptr<PDFObject>& object);
  template <class T>
  bool AddObject(std::unique_ptr<T>& object) {
    std::unique_ptr<PDFObject> base(object.release());
    const bool added = AddObject(base);
    if (!added) object.reset(static_cast<T*>(base.release()));
    return added;
  }
  // Room for count children, in blocks of four; false (unchanged) when the
  // memory cannot be had.
  bool Reserve(int32_t count);
  // Deletes removed children and drops null entries, keeping the order.
  void Purge();
  void DeleteChildren();

  // Drops clip rectangles that clip nothing more than the other children or
  // the page box, then intersects the clip paths into the first one (text
  // clips stay as they are). box: left, the larger y, right, the smaller y
  // of the page box in the coordinates that twips selects. When nothing of
  // the page stays visible, emptyClip is set and the children are deleted.
  // A polygon conversion that fails ends the reduction early, leaving the
  // clip paths not yet intersected as they are.
  void ReduceClipPaths(const std::array<int32_t, 4>& box, bool twips);

  int32_t ChildCount() const { return static_cast<int32_t>(children.size()); }
  PDFObject* GetChildAt(int32_t index) const;

  // The count of page objects that point here (SetClipContainer).
  void AddReference() { ++refCount; }
  // One count less; at 0 or below the container removes itself.
  void ReleaseReference();

  uint32_t signature = 0;
  std::vector<std::unique_ptr<PDFObject>> children;
  int32_t refCount = 0;
  uint8_t emptyClip = 0;
  PDFDocument* document = nullptr;  // not owned
};
