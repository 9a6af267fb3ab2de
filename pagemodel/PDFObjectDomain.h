// PDFObjectDomain: a page object that owns an ordered list of other page
// objects. The page itself is a domain; the layout analysis makes further
// domains for blocks, columns, lines and text boxes, every table cell holds
// one, and the document's clip domain owns the clip containers.
//
// Besides its children a domain holds the page size and scale used to map
// its objects into twips, the switches that select layout passes, the frame
// of a text box, and the page's hyperlink areas.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pagemodel/PDFObject.h"

class PDFDocument;

// One hyperlink area of a page, in page twips (top < bottom), with its
// target: a URL as the PDF stores it, or "bkm://bkmpage%d" for a page of the
// same document. The record owns the target; page objects point to it, and
// the heap buffer keeps that pointer valid while the list grows.
struct tLink {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  std::unique_ptr<char[]> target;

  const char* Target() const { return target.get(); }
  // Copies text (NUL-terminated) into a new owned target.
  void SetTarget(std::string_view text);
};

class PDFObjectDomain : public PDFObject {
 public:
  PDFObjectDomain();
  ~PDFObjectDomain() override;

  // A deep copy: every chain that starts in this domain comes out whole,
  // linked and in chain order; removed chains are left out. Null when the
  // domain or any child cannot be copied, so that a failed copy never
  // stands in for a page.
  std::unique_ptr<PDFObject> Clone() const override;
  // Only a text-box domain maps its own children (with its own scale and
  // page size); other domains leave them to the passes that own them.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;
  PDFObjectType GetType() const override { return PDFOBJ_DOMAIN; }

  // Appends the object and becomes its owner and parent. On false (no room)
  // the object stays with the caller and the domain is unchanged.
  bool AddObject(std::unique_ptr<PDFObject>& object);
  bool AddObject(std::unique_ptr<PDFObject>&& object) { return AddObject(object); }
  // The same for a pointer to a subclass; on false the caller keeps it.
  template <class T>
  bool AddObject(std::unique_ptr<T>& object) {
    std::unique_ptr<PDFObject> base(object.release());
    const bool added = AddObject(base);
    if (!added) object.reset(static_cast<T*>(base.release()));
    return added;
  }
  // Makes room for n children: the capacity starts from the old one (1 when
  // it was 0) and doubles until it reaches n. False when that fails.
  bool Reserve(int32_t n);
  // The child at index, or null past the end (or for a null entry).
  PDFObject* GetObjectAt(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(objects.size()); }
  int32_t GetCapacity() const { return static_cast<int32_t>(objects.capacity()); }
  // Takes the child at index out of the array (its entry becomes null, the
  // parent link is cleared) and hands it to the caller; for moving objects
  // between domains.
  std::unique_ptr<PDFObject> DetachObjectAt(int32_t index);

  // One pass that keeps the survivors in order: drops null entries, deletes
  // removed children and empty plain child domains (not tables, not text
  // boxes). Does not descend into child domains.
  void Purge();
  // Deletes every child; keeps the array's capacity.
  void DeleteChildren();
  // DeleteChildren, frees the array and the hyperlink areas.
  void Clear();

  // Numbers each child by its index (sequenceId), maps it with the page
  // matrix and this domain's scale, culls it against this domain's page
  // size, then purges.
  void TransformObjects(const pdfl::ASFixedMatrix* pageMatrix);
  // root of this domain and of every child domain below it that is not
  // removed.
  void SetRootDomain(PDFObjectDomain* newRoot);
  // Every child's parent becomes this domain, recursively.
  void SetParentLinks();

  // Adds a hyperlink area; false when there is no room.
  bool AddLink(int32_t left, int32_t top, int32_t right, int32_t bottom, std::string_view target);

  int32_t shapeId = -1;
  PDFDocument* document = nullptr;  // not owned
  // The children, owned; entries may be null between a detach and Purge.
  std::vector<std::unique_ptr<PDFObject>> objects;
  uint8_t isTextBox = 0;
  uint8_t hasBorder = 0;
  uint8_t hasFill = 0;
  uint8_t hasShadow = 0;
  int32_t borderColor = kNoColorValue;
  int32_t boxFillColor = kNoColorValue;
  int32_t shadowColor = kNoColorValue;
  int32_t borderWidth = 0;  // twips
  int32_t shadowDx = 0;
  int32_t shadowDy = 0;
  IntRect margins{};  // inner margins, twips
  double scale = 1.0;
  uint8_t pageLevel = 0;
  uint8_t chainShapes = 0;
  uint8_t plainLayout = 0;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  PDFObjectDomain* root = this;  // not owned
  uint8_t flowBlock = 0;
  uint8_t noColumnMerge = 0;
  int32_t shadingColor = kNoColorValue;
  int32_t alignmentOverride = -1;
  std::vector<tLink> links;
  uint8_t continuousOrder = 0;

 protected:
  // Copies this domain's own fields and children into a new domain of the
  // caller's class (for PDFTable). False when a child cannot be copied.
  bool CloneInto(PDFObjectDomain& copy) const;
};

// The diagnostic colour the next constructed domain takes (black, blue,
// green, cyan, red, magenta, yellow, silver, repeating).
int32_t NextDomainColor();
