/*
 * Turns raw EMF bytes into plain structs and supplies the arithmetic that the coordinate mapping
 * needs. The parsers read each field at its fixed offset through the little-endian readers of the
 * header, so a truncated record gives zeros instead of an error. The transform product and the
 * rounded division keep no state and follow the Win32 routines of the same names.
 */
#include "spl2pdf/EmfRecords.h"

#include <cmath>

namespace spl2pdf {

namespace {

// Index = record type. 0 and 69 are not EMF record types.
constexpr const char* kNames[kEmrNameCount] = {
    "error",
    "EMR_HEADER",
    "EMR_POLYBEZIER",
    "EMR_POLYGON",
    "EMR_POLYLINE",
    "EMR_POLYBEZIERTO",
    "EMR_POLYLINETO",
    "EMR_POLYPOLYLINE",
    "EMR_POLYPOLYGON",
    "EMR_SETWINDOWEXTEX",
    "EMR_SETWINDOWORGEX",
    "EMR_SETVIEWPORTEXTEX",
    "EMR_SETVIEWPORTORGEX",
    "EMR_SETBRUSHORGEX",
    "EMR_EOF",
    "EMR_SETPIXELV",
    "EMR_SETMAPPERFLAGS",
    "EMR_SETMAPMODE",
    "EMR_SETBKMODE",
    "EMR_SETPOLYFILLMODE",
    "EMR_SETROP2",
    "EMR_SETSTRETCHBLTMODE",
    "EMR_SETTEXTALIGN",
    "EMR_SETCOLORADJUSTMENT",
    "EMR_SETTEXTCOLOR",
    "EMR_SETBKCOLOR",
    "EMR_OFFSETCLIPRGN",
    "EMR_MOVETOEX",
    "EMR_SETMETARGN",
    "EMR_EXCLUDECLIPRECT",
    "EMR_INTERSECTCLIPRECT",
    "EMR_SCALEVIEWPORTEXTEX",
    "EMR_SCALEWINDOWEXTEX",
    "EMR_SAVEDC",
    "EMR_RESTOREDC",
    "EMR_SETWORLDTRANSFORM",
    "EMR_MODIFYWORLDTRANSFORM",
    "EMR_SELECTOBJECT",
    "EMR_CREATEPEN",
    "EMR_CREATEBRUSHINDIRECT",
    "EMR_DELETEOBJECT",
    "EMR_ANGLEARC",
    "EMR_ELLIPSE",
    "EMR_RECTANGLE",
    "EMR_ROUNDRECT",
    "EMR_ARC",
    "EMR_CHORD",
    "EMR_PIE",
    "EMR_SELECTPALETTE",
    "EMR_CREATEPALETTE",
    "EMR_SETPALETTEENTRIES",
    "EMR_RESIZEPALETTE",
    "EMR_REALIZEPALETTE",
    "EMR_EXTFLOODFILL",
    "EMR_LINETO",
    "EMR_ARCTO",
    "EMR_POLYDRAW",
    "EMR_SETARCDIRECTION",
    "EMR_SETMITERLIMIT",
    "EMR_BEGINPATH",
    "EMR_ENDPATH",
    "EMR_CLOSEFIGURE",
    "EMR_FILLPATH",
    "EMR_STROKEANDFILLPATH",
    "EMR_STROKEPATH",
    "EMR_FLATTENPATH",
    "EMR_WIDENPATH",
    "EMR_SELECTCLIPPATH",
    "EMR_ABORTPATH",
    "error",
    "EMR_GDICOMMENT",
    "EMR_FILLRGN",
    "EMR_FRAMERGN",
    "EMR_INVERTRGN",
    "EMR_PAINTRGN",
    "EMR_EXTSELECTCLIPRGN",
    "EMR_BITBLT",
    "EMR_STRETCHBLT",
    "EMR_MASKBLT",
    "EMR_PLGBLT",
    "EMR_SETDIBITSTODEVICE",
    "EMR_STRETCHDIBITS",
    "EMR_EXTCREATEFONTINDIRECTW",
    "EMR_EXTTEXTOUTA",
    "EMR_EXTTEXTOUTW",
    "EMR_POLYBEZIER16",
    "EMR_POLYGON16",
    "EMR_POLYLINE16",
    "EMR_POLYBEZIERTO16",
    "EMR_POLYLINETO16",
    "EMR_POLYPOLYLINE16",
    "EMR_POLYPOLYGON16",
    "EMR_POLYDRAW16",
    "EMR_CREATEMONOBRUSH",
    "EMR_CREATEDIBPATTERNBRUSHPT",
    "EMR_EXTCREATEPEN",
    "EMR_POLYTEXTOUTA",
    "EMR_POLYTEXTOUTW",
    "EMR_SETICMMODE",
    "EMR_CREATECOLORSPACE",
    "EMR_SETCOLORSPACE",
    "EMR_DELETECOLORSPACE",
    "EMR_GLSRECORD",
    "EMR_GLSBOUNDEDRECORD",
    "EMR_PIXELFORMAT",
    "EMR_DRAWESCAPE",
    "EMR_EXTESCAPE",
    "EMR_STARTDOC",
    "EMR_SMALLTEXTOUT",
    "EMR_FORCEUFIMAPPING",
    "EMR_NAMEDESCAPE",
    "EMR_COLORCORRECTPALETTE",
    "EMR_SETICMPROFILEA",
    "EMR_SETICMPROFILEW",
    "EMR_ALPHABLEND",
    "EMR_SETLAYOUT",
    "EMR_TRANSPARENTBLT",
    "EMR_TRANSPARENTDIB",
    "EMR_GRADIENTFILL",
    "EMR_SETLINKEDUFIS",
    "EMR_SETTEXTJUSTIFICATION",
    "EMR_COLORMATCHTOTARGETW",
    "EMR_CREATECOLORSPACEW",
};

// Takes four consecutive 32-bit values in the order left, top, right, bottom, 16 bytes in all.
RectL ReadRect(std::span<const std::uint8_t> b, std::size_t at) {
  return {ReadI32(b, at), ReadI32(b, at + 4), ReadI32(b, at + 8), ReadI32(b, at + 12)};
}

SizeL ReadSize(std::span<const std::uint8_t> b, std::size_t at) {
  return {ReadI32(b, at), ReadI32(b, at + 4)};
}

}  // namespace

// The bound is tested before the table is indexed, so a type of 123 or above also gives "error"
// and a damaged record cannot read past the names.
const char* EmrTypeName(std::uint32_t type) { return type < kEmrNameCount ? kNames[type] : "error"; }

// Does not check the type, signature or size; a caller has to test these itself. An empty span
// gives a header of zeros.
EmfHeader EmfHeader::Parse(std::span<const std::uint8_t> b) {
  EmfHeader h;
  h.type = ReadU32(b, 0);
  h.size = ReadU32(b, 4);
  h.bounds = ReadRect(b, 8);
  h.frame = ReadRect(b, 24);
  h.signature = ReadU32(b, 40);
  h.version = ReadU32(b, 44);
  h.bytes = ReadU32(b, 48);
  h.records = ReadU32(b, 52);
  // The handle count is only 16 bits wide, and the two bytes after it are skipped, which is why
  // the next field starts at 60 and not at 58.
  h.handles = ReadU16(b, 56);
  h.descriptionLength = ReadU32(b, 60);
  h.descriptionOffset = ReadU32(b, 64);
  h.paletteEntries = ReadU32(b, 68);
  h.device = ReadSize(b, 72);
  h.millimeters = ReadSize(b, 80);
  h.pixelFormatSize = ReadU32(b, 88);
  h.pixelFormatOffset = ReadU32(b, 92);
  h.openGl = ReadU32(b, 96);
  h.micrometers = ReadSize(b, 100);
  return h;
}

// The six floats lie in the order of the struct's members, 24 bytes from the given offset. Beyond
// the end of the span they read as 0, which gives an all-zero matrix and not the identity.
Xform Xform::Parse(std::span<const std::uint8_t> b, std::size_t at) {
  return {ReadF32(b, at),      ReadF32(b, at + 4),  ReadF32(b, at + 8),
          ReadF32(b, at + 12), ReadF32(b, at + 16), ReadF32(b, at + 20)};
}

// Multiplies the matrices with a on the left, so the order of the arguments matters. With a
// scaling by 2 and b shifting by 10, x = 3 becomes 16; with the two swapped it becomes 26. The
// offset of a passes through the matrix of b, while the offset of b is added unchanged.
Xform CombineTransform(const Xform& a, const Xform& b) {
  Xform r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  // The failure value is also a possible quotient, so a caller cannot tell the two apart from the
  // result alone.
  if (c == 0) return -1;
  // Widening one factor first makes the product 64-bit; its magnitude is at most 2^62, so neither
  // the negation nor the rounding term below can overflow.
  std::int64_t p = std::int64_t(a) * b;
  // Round half away from zero, as the Win32 routine does.
  const bool negative = (p < 0) != (c < 0);
  const std::int64_t ap = p < 0 ? -p : p;
  // Widened before negation, as the magnitude of INT32_MIN does not fit 32 bits.
  const std::int64_t ac = c < 0 ? -std::int64_t(c) : c;
  // Adding half the divisor to the magnitudes rounds to nearest: 7 / 2 gives (7 + 1) / 2 = 4, and
  // -7 / 2 gives -4 once the sign is put back.
  std::int64_t q = (ap + ac / 2) / ac;
  if (negative) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<std::int32_t>(q);
}

}  // namespace spl2pdf
