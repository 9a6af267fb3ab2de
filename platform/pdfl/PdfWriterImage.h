// An image for PdfWriterDocument::AddImage: its size, colour space and
// samples, either raw (written with FlateDecode) or a JPEG file (written as
// it stands with DCTDecode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfl {

enum class PdfImageColorSpace { kDeviceRgb, kDeviceGray };

enum class PdfImageFilter {
  kFlate,  // data: raw samples, 8 bits per component, rows from the top of image space
  kDct,    // data: a baseline or progressive JPEG file of the same size and components
};

struct PdfImage {
  int width = 0;
  int height = 0;
  PdfImageColorSpace colorSpace = PdfImageColorSpace::kDeviceRgb;
  PdfImageFilter filter = PdfImageFilter::kFlate;
  std::string intent;  // rendering intent name without its slash; empty for none
  std::vector<std::uint8_t> data;

  int Components() const { return colorSpace == PdfImageColorSpace::kDeviceRgb ? 3 : 1; }
};

}  // namespace pdfl
