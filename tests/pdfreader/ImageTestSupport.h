// Helpers of the image tests: one-page PDFs with image XObjects written at
// test time, a walk that feeds only the image reader, and the pixels of an
// image object's data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfreader/PDFDocument.h"
#include "platform/image/Image.h"

namespace imagetest {

// Packs sample values (one per component, row after row) at bpc bits, each
// row starting on a byte boundary, most significant bits first; 16 bits
// are big-endian.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& samples, int32_t perRow, int32_t bpc);
std::string Hex(const std::vector<uint8_t>& bytes);
// An image XObject stream object: dict entries (without Length/Filter) and
// the raw bytes, stored hex-encoded; extraFilters follow ASCIIHexDecode.
std::string ImageObject(const std::string& dict, const std::vector<uint8_t>& bytes,
                        const std::string& extraFilters = "");

// A one-page PDF of width x height points; objects from 5 on are extra
// (object 5 is usually the image, named /Im0 in the resources).
std::string WritePdf(const std::string& name, double width, double height, const std::string& content,
                     const std::vector<std::string>& extra, const std::string& xobjects = "/Im0 5 0 R");

// Opens path into doc and walks page 0 in user space (identity page
// matrix) with the fill opacity factor, handing only the images to the
// image reader. False when the
// document or page cannot be had.
bool ReadImages(PDFDocument& doc, const std::string& path, pdfl::ASFixed fillFactor = pdfl::kFixedOne);

// The pixels of an object's data (kind decoded by the kit).
std::optional<imaging::Image> Pixels(const PDF_IMAGE_DATA& data);
// pdftoppm's rendering of page 0, one pixel per point, as an image.
std::optional<imaging::Image> Render(const std::string& path);

}  // namespace imagetest
