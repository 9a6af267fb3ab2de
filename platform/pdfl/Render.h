// Drawing a page of an open document into memory, on white, with the kinds
// of content the caller asks for (paths, images, text, or text by a test of
// each glyph's matrix). Annotations are not drawn: only the page's content.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pdfl/Fixed.h"

namespace pdfl {

class Document;

// Which elements of the content are drawn. Shadings and anything else that
// is neither a path, an image nor text are always drawn.
struct RenderFilter {
  bool paths = true;
  bool images = true;
  bool text = true;
  // When set (and text is on), asked for every glyph with its text matrix
  // concatenated with the current transformation in user space (no page
  // rotation, no device scaling); the glyph is drawn when it answers true.
  std::function<bool(const FloatMatrix& textToUser)> drawGlyph;
};

struct RenderOptions {
  double dpi = 72.0;
  // Extra quarter turns (clockwise, 0 to 3) after the page's own rotation.
  int32_t quarterTurns = 0;
  bool grey = false;    // 8-bit grey instead of 24-bit colour
  bool smooth = false;  // anti-aliased text, line-art and images
  // Most pixels the bitmap may have; 0 for no limit.
  int64_t pixelBudget = 0;
  RenderFilter filter;
};

// A drawn page: rows from the top, each `stride` bytes; one byte per pixel
// (grey) or three (red, green, blue).
struct RenderedPage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t stride = 0;
  std::vector<uint8_t> pixels;
};

// Draws page pageIndex (0-based) of doc. nullopt when the document is
// closed, the index is out of range, the bitmap would be under one pixel
// or over the pixel budget, or the renderer fails. Never throws.
std::optional<RenderedPage> RenderPage(const Document& doc, int32_t pageIndex, const RenderOptions& options);

}  // namespace pdfl
