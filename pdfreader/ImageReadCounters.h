// Limits and counters of the image reader: what it read, shared, replaced
// or dropped on the last page, so that every image draw of the content
// walk is accounted for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Largest decoded image data (samples as stored, all components) read for
// one image: far above what a page image needs (a 300 dpi A3 CMYK scan at
// 16 bits is about 280 MB), small enough that a hostile header cannot make
// the reader allocate more than this shared machine can spare.
inline constexpr size_t kMaxImageDataBytes = size_t{512} * 1024 * 1024;

struct ImageReadCounters {
  int32_t elements = 0;         // image elements handed to the reader
  int32_t disabled = 0;         // ... while readImages was off
  int32_t images = 0;           // PDFImage objects made
  int32_t shapes = 0;           // one-colour images made filled rectangles
  int32_t invisible = 0;        // images whose every pixel is transparent
  int32_t shared = 0;           // images drawn from data decoded before
  int32_t noColorSpace = 0;     // unknown or missing colour space
  int32_t badSize = 0;          // no pixels, or beyond the size limits
  int32_t badDepth = 0;         // bits per component not 1, 2, 4, 8, 16
  int32_t shortData = 0;        // fewer bytes than the rows need
  int32_t readErrors = 0;       // the data (or a mask's) could not be read
  int32_t noPaint = 0;          // image masks without a usable fill colour
  int32_t conversionFailures = 0;  // colour conversion or DIB allocation failed
  int32_t encodeFailures = 0;   // the pixels could not be encoded
  int32_t masksDropped = 0;     // Mask streams whose size differs from the image's
  int32_t pageDomainFull = 0;   // objects that could not be appended
  std::array<int32_t, 12> byFamily{};  // images by colour-space family (0: masks)

  // Image elements that gave no page object.
  int32_t Dropped() const {
    return disabled + invisible + noColorSpace + badSize + badDepth + shortData + readErrors + noPaint +
           conversionFailures + encodeFailures + pageDomainFull;
  }
};
