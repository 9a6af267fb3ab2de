// The device context of an EMF page as the converter keeps it: path
// elements and growable point arrays, the state record that EMR_SAVEDC
// copies and EMR_RESTOREDC brings back, and the entries of the GDI object
// table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pdfl/PdfWriterClip.h"
#include "spl2pdf/EmfRecords.h"

namespace spl2pdf {

struct FontCacheEntry;

// Path element kinds; the values are the PDF path operators' codes.
enum PathKind : std::int32_t { kMoveTo = 0, kLineTo = 1, kCurveTo = 2, kClosePath = 6 };

// One element of a path: up to three points, in logical units until
// transformed, then 16.16 fixed-point PDF points.
struct PathElement {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int32_t kind = kMoveTo;
  bool transformed = false;
};

// A moveto or lineto element at (x, y), and a closepath.
inline PathElement MakePathElement(std::int32_t kind, std::int32_t x, std::int32_t y) {
  PathElement e;
  e.kind = kind;
  e.x0 = x;
  e.y0 = y;
  return e;
}
inline PathElement ClosePathElement() { return MakePathElement(kClosePath, 0, 0); }
// A curveto through two control points to an end point.
inline PathElement MakeCurveElement(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                    std::int32_t x2, std::int32_t y2) {
  PathElement e = MakePathElement(kCurveTo, x0, y0);
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = x2;
  e.y2 = y2;
  return e;
}

// A growable array of path elements whose capacity grows in steps of 16.
class PointArray {
 public:
  std::int32_t count() const { return static_cast<std::int32_t>(data_.size()); }
  std::int32_t capacity() const { return static_cast<std::int32_t>(data_.capacity()); }
  bool empty() const { return data_.empty(); }
  const PathElement& operator[](std::int32_t i) const { return data_[static_cast<size_t>(i)]; }
  PathElement& operator[](std::int32_t i) { return data_[static_cast<size_t>(i)]; }
  auto begin() { return data_.begin(); }
  auto end() { return data_.end(); }
  auto begin() const { return data_.begin(); }
  auto end() const { return data_.end(); }

  // Replaces the elements by a copy of other's (nothing when other is this).
  void Assign(const PointArray& other);
  void Append(const PathElement& element);
  // Appends all of other's elements (nothing when other is this).
  void AppendAll(const PointArray& other);
  // A lineto at (x, y) PDF points, x 65536 truncated, flagged as transformed.
  void AppendPoint(double x, double y);
  void Clear() { data_.clear(); }

 private:
  void Grow();
  std::vector<PathElement> data_;
};

// Writes a path whose points are in PDF points as path construction
// operators (m, l, c, h); elements before its first moveto are left out.
// Whether a path has a start point at all.
bool HasStartPoint(const PointArray& path);
void WritePathOperators(const PointArray& path, pdfl::PdfContentBuilder& out);

// The selected font of a device context.
struct DCFont {
  FontCacheEntry* font = nullptr;  // not owned: the printer's font list owns it
  std::int32_t height = 0;         // lfHeight
  std::int32_t width = 0;          // lfWidth
  LogFontW logFont;
};

// Pen and brush words as GDI keeps them.
struct PenWords {
  std::uint32_t style = 0;  // low 4 bits PS_ style, 0xF00 end cap, 0xF000 join, 0xF0000 type
  std::uint32_t width = 0;
  std::uint32_t brushStyle = 0;
  std::uint32_t color = 0;
  std::uint32_t hatch = 0;
  std::uint32_t styleEntryCount = 0;
  std::uint32_t firstStyleEntry = 0;
};

struct BrushWords {
  std::uint32_t style = 0;  // BS_ style
  std::uint32_t color = 0xFFFFFF;
  std::uint32_t hatch = 0;
};

// Pen kinds.
inline constexpr std::int32_t kPenKindCreatePen = 1;
inline constexpr std::int32_t kPenKindExtCreatePen = 11;

// The clip paths of a device context, in PDF points; the clip is their
// intersection. Shared by the states EMR_SAVEDC copies and replaced, never
// changed in place, by the clip records.
using ClipPathList = std::vector<PointArray>;

// One state of the device context. Copies are deep for the path; the clip
// paths and the clip built from them are shared, as neither is changed in
// place.
struct DCState {
  DCState() { Reset(); }
  // Back to the defaults of a new device context.
  void Reset();

  float miterLimit;
  std::uint32_t backgroundColor;
  std::uint32_t textColor;
  std::int32_t polyFillMode;
  std::int32_t backgroundMode;
  std::int32_t icmMode;
  std::uint32_t textAlign;
  std::int32_t stretchBltMode;
  std::int32_t arcDirection;
  std::int32_t mapMode;
  std::int32_t rop2;
  std::int32_t windowOrgX, windowOrgY;
  std::int32_t windowExtX, windowExtY;
  std::int32_t viewportOrgX, viewportOrgY;
  std::int32_t viewportExtX, viewportExtY;
  std::int32_t brushOrgX, brushOrgY;
  BrushWords brush;
  PenWords pen;
  std::int32_t penKind;
  PointArray path;  // the open path, already in PDF points
  std::int32_t currentX, currentY;
  Xform world;
  Xform mapping;
  Xform combined;
  DCFont font;
  std::shared_ptr<const ClipPathList> clipPaths;  // null: no clip paths
  std::shared_ptr<const pdfl::PdfClip> clip;      // built from clipPaths; null: no clip
};

// GDI object kinds in the object table.
inline constexpr std::int32_t kObjPen = 1;
inline constexpr std::int32_t kObjExtPen = 11;
inline constexpr std::int32_t kObjBrush = 2;
inline constexpr std::int32_t kObjFont = 6;

// Handle bit of a cached stock font.
inline constexpr std::uint32_t kStockHandleBit = 0x80000000u;

// One entry of the GDI object table.
struct GdiObjectEntry {
  std::uint32_t handle = 0;  // EMF object index, or kStockHandleBit | n
  std::int32_t kind = 0;
  PenWords pen;                      // kObjPen, kObjExtPen
  BrushWords brush;                  // kObjBrush
  std::vector<std::uint8_t> bitmap;  // pattern brushes (styles 5 and 6): packed DIB
  DCFont font;                       // kObjFont
};

}  // namespace spl2pdf
