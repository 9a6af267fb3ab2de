// PDF_IMAGE_DATA: the decoded pixels of one page image, encoded for the
// writers. The document's image list owns every record; each PDFImage
// that shows a record holds one counted reference to it (refCount), which it
// takes when it stores the record and gives back when a pass replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {
class Image;
}

// Image kinds of the encoded data.
enum PDFImageKind : int32_t {
  kImageKindDib = 0,   // packed DIB: BITMAPINFOHEADER, palette, rows
  kImageKindJpeg = 1,
  kImageKindPng = 2,
  kImageKindGif = 3,
};

struct PDF_IMAGE_DATA {
  int32_t cosObjectNumber = -1;  // -1: not an indirect image, or made by a pass
  int32_t width = 0;             // pixels of the stored image
  int32_t height = 0;
  int32_t transparentColor = -1;  // COLORREF of transparent pixels, -1 none
  int32_t uniformColor = -1;      // COLORREF when every pixel has it, -1 otherwise
  uint8_t hasTransparency = 0;    // an alpha plane or a transparent colour
  std::vector<uint8_t> encoded;   // the encoded bytes
  // Pixels still to be encoded into encoded: the page reader leaves the
  // compression of PNG pictures to the layout of the page, which may run on
  // another thread, and the layout compresses only what it still shows.
  // Null once encoded.
  std::shared_ptr<const imaging::Image> pending;
  int32_t kind = kImageKindDib;
  int32_t serial = 0;             // the document's image serial at creation
  uint8_t reserved = 0;
  uint8_t grey = 0;               // every pixel or palette entry is grey
  int32_t refCount = 0;           // PDFImage objects that point here
  uint8_t letGo = 0;              // the last PDFImage that pointed here let go

  void AddReference() { ++refCount; }
  void ReleaseReference() {
    if (refCount > 0 && --refCount == 0) letGo = 1;
  }
  // New encoded bytes; pixels still pending are dropped.
  void SetEncoded(std::vector<uint8_t> bytes) {
    encoded = std::move(bytes);
    pending.reset();
  }
};
