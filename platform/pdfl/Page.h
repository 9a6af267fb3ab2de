// One page of an open document: its boxes, rotation and matrix, and its
// content as an element tree.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"

namespace pdfl {

class Content;
class Document;
class FormElement;

namespace internal {
struct DocumentCore;
}

class Page {
 public:
  // Acquires page index (0-based) of doc. Throws Error: kNotOpen when doc is
  // closed, kBadPageNumber outside 0 .. PageCount()-1, kBadCatalog when the
  // page tree does not give that page.
  static std::unique_ptr<Page> Acquire(const Document& doc, int32_t index);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  int32_t index() const { return index_; }
  // The boxes in user space, as left, top, right, bottom with top > bottom
  // (normalised). The crop box is cut to the media box; without a CropBox
  // it is the media box.
  const ASFixedRect& CropBox() const { return cropBox_; }
  const ASFixedRect& MediaBox() const { return mediaBox_; }
  // The page's /Rotate, inherited, normalised to 0, 90, 180 or 270.
  int32_t Rotate() const { return rotate_; }
  // User space -> a space with the origin at the crop box's top left corner
  // as the page is displayed (rotation applied) and y growing downwards.
  ASFixedMatrix FlippedMatrix() const;

  // The page dictionary and its resources (inherited from the page tree).
  const CosObj& Dict() const { return dict_; }
  const CosObj& Resources() const { return resources_; }

  // Interprets the page's content streams. The caller owns the result. A
  // page without /Contents gives an empty content. Throws Error: kFileIO
  // when no stream of the page can be read at all.
  std::unique_ptr<Content> AcquireContent() const;
  // A form element for an appearance stream (an annotation's) drawn on this
  // page from the default graphic state, its names looked up in its own
  // resources and then the page's. Null when stream is not a stream.
  std::unique_ptr<FormElement> CreateForm(const CosObj& stream) const;
  // Interprets a Type3 glyph procedure (a content stream of at most
  // kMaxGlyphProcedureBytes decoded bytes) for a font shown on this page:
  // names are looked up in resources (the font's "Resources", may be null),
  // then in the page's. The caller owns the result. Throws Error: kFileIO
  // when the stream cannot be read, kLimitExceeded when it is too long,
  // kWrongType when it is not a stream.
  std::unique_ptr<Content> AcquireGlyphContent(const CosObj& procedure, const CosObj& resources) const;

 private:
  Page() = default;
  std::shared_ptr<internal::DocumentCore> core_;
  int32_t index_ = 0;
  ASFixedRect cropBox_;
  ASFixedRect mediaBox_;
  int32_t rotate_ = 0;
  CosObj dict_;
  CosObj resources_;
};

}  // namespace pdfl
