// PDFClipContainer: one clip in force while page content is read, made of
// clip paths (shapes) and text clips (domains holding text runs). Shared by
// the objects it clips: each object that points to it counts once
// (PDFObject::SetClipContainer); when the last one lets go, the container is
// removed so that the domain that owns it (the document's clip domain)
// deletes it at its next Purge.
//
// This holds the counted, owning part of the container; the reduction of
// its clip paths builds on it.
#pragma once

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
  PDFObjectType GetType() const override { return PDFOBJ_CLIPCONTAINER; }

  // Takes ownership of a clip path or text clip; a shape's path signature is
  // XORed into the container's. False (object not taken, the caller keeps
  // it) when there is no room.
  bool AddObject(std::unique_ptr<PDFObject>& object);
  // Deletes removed children and drops null entries, keeping the order.
  void Purge();
  void DeleteChildren();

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
