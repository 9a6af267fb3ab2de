// Playing a page of an open document into drawing calls, as a printer's
// graphics engine hands a printed page to its driver: paths with their fill
// or stroke, clips, glyphs with their font and Unicode text, and images as
// pixels, all in device space (the page's pixels at the given resolution,
// origin top left, y down), in drawing order, with the graphics state saved
// and restored around groups as the content does it.
//
// Glyphs of Type 3 fonts arrive as the paths and images their procedures
// draw; shadings and patterns as the fills they are made of. Transparency
// (opacity, soft masks of the graphics state, blend modes) is not played:
// what is drawn arrives opaque.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfl {

class Document;

struct PlayPoint {
  double x = 0, y = 0;
};

// A path: kMove and kLine take one point, kCurve three (two control
// points and the end), kClose none.
struct PlayedPath {
  enum class Op : std::uint8_t { kMove, kLine, kCurve, kClose };
  std::vector<Op> ops;
  std::vector<PlayPoint> points;
  bool empty() const { return ops.empty(); }
};

struct PlayedColor {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct PlayedStroke {
  double width = 0;  // device units; 0 is the thinnest line
  int cap = 0;       // 0 butt, 1 round, 2 projecting square
  int join = 0;      // 0 miter, 1 round, 2 bevel
  double miterLimit = 10;
  std::vector<double> dashes;  // device units; empty: solid
  double dashPhase = 0;
};

// The font a glyph is drawn with, named the way a system's font list names
// it: the family of the embedded font program when there is one, else the
// family an installed font has for the font's name, else that name.
struct PlayedFont {
  std::string family;          // "Liberation Serif"
  std::string postScriptName;  // without a subset tag
  int weight = 400;            // 100..900
  bool italic = false;
  bool fixedPitch = false;
  bool serif = false;
  bool symbolic = false;
  bool installed = false;  // family is one of the installed families
};

struct PlayedTextStyle {
  const PlayedFont* font = nullptr;  // valid for the page
  double size = 0;        // em height in device units
  double angle = 0;       // baseline direction, radians, counterclockwise as seen
  double widthScale = 1;  // em width over em height
  PlayedColor color;
};

struct PlayedGlyph {
  PlayPoint origin;      // the glyph's origin on the baseline
  PlayPoint advance;     // to the next glyph's origin
  std::u16string text;   // its Unicode text; empty when the font has none
};

// Pixels of an image, rows from the top, four bytes a pixel (red, green,
// blue, alpha; alpha not premultiplied). The matrix maps the unit square
// (u to the right, t downwards, (0,0) the top-left pixel's corner) to
// device space: x = a u + c t + e, y = b u + d t + f.
struct PlayedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool hasAlpha = false;  // some pixel is not opaque
  std::vector<std::uint8_t> rgba;
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// What receives the page. Calls come in drawing order on the calling thread.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // The page's size in device units and in points.
  virtual void BeginPage(double widthPx, double heightPx, double widthPt, double heightPt) = 0;
  virtual void EndPage() = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  // Intersects the clip with the path.
  virtual void Clip(const PlayedPath& path, bool evenOdd) = 0;
  virtual void Fill(const PlayedPath& path, bool evenOdd, PlayedColor color) = 0;
  virtual void Stroke(const PlayedPath& path, const PlayedStroke& stroke, PlayedColor color) = 0;
  virtual void Glyph(const PlayedTextStyle& style, const PlayedGlyph& glyph) = 0;
  virtual void Image(const PlayedImage& image) = 0;
};

struct PlayOptions {
  double dpi = 600;
  // Images of more pixels than this are left out (a guard against
  // absurd sizes).
  std::int64_t maxImagePixels = 64 * 1024 * 1024;
};

// Plays page pageIndex (0-based) of doc into sink, annotations included as
// they print. False when the document is closed, the index is out of range
// or the page cannot be read; the sink may have had part of the page then.
// Never throws.
bool PlayPage(const Document& doc, std::int32_t pageIndex, const PlayOptions& options, PageSink& sink);

}  // namespace pdfl
