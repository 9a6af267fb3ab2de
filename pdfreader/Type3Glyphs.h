// What the Type3 fonts need of a glyph procedure's content: the box it
// draws, what kind of elements it has, and the bits of a glyph drawn as one
// image mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pdfl/Fixed.h"

namespace pdfl {
class Content;
class ImageElement;
}  // namespace pdfl

// Kinds of glyph contents (ClassifyType3Content).
enum Type3ContentClass : int32_t {
  kType3Other = 0,    // some element is neither a path nor an image
  kType3Nothing = 1,  // no elements
  kType3Images = 2,   // images only
  kType3Paths = 3,    // at least one path, otherwise images
};

// The box {left, bottom, right, top} (16.16, in the space matrix maps the
// content to) of what the content paints: filled or stroked paths and
// images. False, with the box as far as it went, at the first element of
// another kind. An empty content gives {INT_MAX, INT_MAX, INT_MIN, INT_MIN}.
bool ComputeType3GlyphBox(const pdfl::Content& content, const pdfl::ASFixedMatrix& matrix,
                          std::array<pdfl::ASFixed, 4>* box);
Type3ContentClass ClassifyType3Content(const pdfl::Content& content);

// A 1-bit glyph bitmap: height rows of (width + 7) / 8 bytes, most
// significant bit first, 1 is ink.
struct GlyphMask {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};
// The mask bits of an image element; empty when it is not an image mask,
// has a soft mask, is larger than a glyph can be, or cannot be read.
GlyphMask GetImageMaskBits(const pdfl::ImageElement& image);
// The mask bits of a content that is exactly one image element; else empty.
GlyphMask GetType3GlyphMask(const pdfl::Content& content);

// A glyph mask as the font renderer draws glyphs for the glyph database: at
// pixelsPerUnitX x pixelsPerUnitY pixels per glyph-space unit (48 per em
// through the font matrix), sampled at pixel centres on the grid of the
// glyph origin, cropped to its ink; rows padded to 16 bits. imageMatrix
// maps the image's unit square into glyph space (upright: y up). Nullopt
// when the mask has no ink there or does not fit a database record.
struct ScaledGlyphMask {
  int32_t left = 0;  // of the bitmap, from the origin (pixels)
  int32_t top = 0;   // top row above the baseline
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};
std::optional<ScaledGlyphMask> ScaleGlyphMask(const GlyphMask& mask, const pdfl::FloatMatrix& imageMatrix,
                                              double pixelsPerUnitX, double pixelsPerUnitY);
