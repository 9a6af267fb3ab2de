// Writes recognised pages through the .doc writer: the page's size and
// margins, the text where it was found (positioned text boxes of lines, or
// flowing paragraphs in the plain layout) at the sizes of the page, and the
// regions that are not text as pictures at their places.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ocrplugin/OcrPageLayout.h"

class MSWordWriter;
namespace imaging {
class Image;
}

namespace ocrplugin {

// Advance widths of the face the text is written in (Times New Roman, whose
// metrics Liberation Serif shares), for fitting each line to its width.
class GlyphWidths {
 public:
  GlyphWidths();
  ~GlyphWidths();
  // Width of UTF-8 text at a size of one em = 1000.
  int32_t Measure(const std::string& text) const;

 private:
  std::vector<int32_t> widths_;  // per code point below 0x2500; 0 unknown
  int32_t average_ = 450;
};

struct PageGeometry {
  int32_t width = 0, height = 0;  // the page in twips
  double twipsPerPixelX = 1, twipsPerPixelY = 1;
};

class OcrPageWriter {
 public:
  OcrPageWriter(MSWordWriter& writer, const GlyphWidths& widths) : writer_(writer), widths_(widths) {}

  // Writes one page. image is the page's picture (upright, as recognised):
  // written whole when nothing on the page is text, else the picture
  // regions are cut out of it. Pictures go into the document as PNG.
  void WritePage(const OcrPage& page, const imaging::Image& image, const PageGeometry& geometry, bool plainLayout,
                 bool last);

 private:
  void WritePicture(const imaging::Image& image, const PixelBox& box, const PageGeometry& g, int32_t zOrder);
  void WriteExactText(const OcrBlock& block, const PageGeometry& g);
  void WritePlainText(const OcrPage& page, const PageGeometry& g, int32_t marginLeft, int32_t marginTop,
                      int32_t marginRight, int32_t marginBottom);
  void WriteFittedLine(const OcrLine& line, int32_t halfPoints, double twipsPerPixel);
  void WriteLine(const std::string& text, int32_t halfPoints, int32_t spacing);

  MSWordWriter& writer_;
  const GlyphWidths& widths_;
};

}  // namespace ocrplugin
