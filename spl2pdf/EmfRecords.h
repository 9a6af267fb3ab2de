// The EMF and EMF spool record layouts the converter reads, as plain structs
// of our own filled from little-endian bytes. Readers take a byte span and
// never read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace spl2pdf {

// EMF spool (EMFSPOOL) record types.
inline constexpr std::uint32_t kEmriDevmode = 3;
inline constexpr std::uint32_t kEmriMetafileData = 12;

// EMF record types used by name.
enum EmrType : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_FLATTENPATH = 65,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_PLGBLT = 79,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_ABORTPATH = 68,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_POLYTEXTOUTA = 96,
  EMR_POLYTEXTOUTW = 97,
  EMR_SETICMMODE = 98,
  EMR_CREATECOLORSPACE = 99,
  EMR_SMALLTEXTOUT = 108,
  EMR_SETLINKEDUFIS = 119,
  EMR_ALPHABLEND = 114,
  EMR_TRANSPARENTBLT = 116,
};

// Number of record types the converter names and counts (0..122).
inline constexpr int kEmrNameCount = 123;
// The Windows name of an EMF record type below kEmrNameCount; "error" for
// 0 and 69.
const char* EmrTypeName(std::uint32_t type);

// Little-endian field readers over a byte span; a field that does not lie
// wholly inside the span reads as 0.
inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
inline std::int32_t ReadI32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(ReadU32(b, at));
}
inline std::int16_t ReadI16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at > b.size() || b.size() - at < 2) return 0;
  return static_cast<std::int16_t>(std::uint16_t(b[at]) | std::uint16_t(b[at + 1]) << 8);
}
inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(ReadI16(b, at));
}
inline float ReadF32(std::span<const std::uint8_t> b, std::size_t at) {
  const std::uint32_t u = ReadU32(b, at);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

struct RectL {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct SizeL {
  std::int32_t cx = 0, cy = 0;
};

// The first 108 bytes of an EMF header record (ENHMETAHEADER up to
// szlMicrometers).
inline constexpr std::size_t kEmfHeaderPrefixSize = 108;
struct EmfHeader {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  RectL bounds;
  RectL frame;  // 0.01 mm
  std::uint32_t signature = 0;
  std::uint32_t version = 0;
  std::uint32_t bytes = 0;
  std::uint32_t records = 0;
  std::uint16_t handles = 0;
  std::uint32_t descriptionLength = 0;
  std::uint32_t descriptionOffset = 0;
  std::uint32_t paletteEntries = 0;
  SizeL device;       // pixels of the reference device
  SizeL millimeters;  // size of the reference device in mm
  std::uint32_t pixelFormatSize = 0;
  std::uint32_t pixelFormatOffset = 0;
  std::uint32_t openGl = 0;
  SizeL micrometers;

  // Fills the fields from up to 108 bytes; missing bytes read as 0.
  static EmfHeader Parse(std::span<const std::uint8_t> b);
};

// A world transform: x' = x eM11 + y eM21 + eDx, y' = x eM12 + y eM22 + eDy.
struct Xform {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
  static Xform Parse(std::span<const std::uint8_t> b, std::size_t at);
};

// The Win32 CombineTransform: the result applies first, then second.
Xform CombineTransform(const Xform& first, const Xform& second);

// The Win32 MulDiv: a x b / c rounded to the nearest integer with a 64-bit
// intermediate; -1 when c is 0 or the result does not fit 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// LOGFONTW as recorded (92 bytes).
struct LogFontW {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0,
               lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  char16_t lfFaceName[32] = {};
};

}  // namespace spl2pdf
