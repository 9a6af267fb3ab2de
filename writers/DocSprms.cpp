/*
 * Turns character and paragraph formats into sprms, the property codes with operands that Word
 * keeps in a run's property list. The Add functions append to a DocGrpprl the caller owns, in a
 * fixed order, and mostly leave out a property whose value means "not given". Colours go through
 * MatchIco, which yields an index into the 16-colour table for the older colour sprm; the full RGB
 * value is written as well. Several paragraph properties are likewise written twice, under an
 * older and a newer code.
 */
#include "writers/DocSprms.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sprm {
// The top three bits choose the size: 0x4A43 >> 13 is 2, so two bytes, and 0x6870 >> 13 is 3, so
// four.
std::size_t OperandSize(std::uint16_t code) {
  switch (code >> 13) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 4:
    case 5:
      return 2;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      return 0;
  }
}
}  // namespace sprm

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// Word's 16 colours, ico 1 to 16.
constexpr std::array<Rgb, 16> kIcoColors = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0x00, 0xFF, 0x00},
    {0xFF, 0x00, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x00, 0x80, 0x00}, {0x80, 0x00, 0x80},
    {0x80, 0x00, 0x00}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
}};

// How close each component must be for a colour to take an ico inexactly.
constexpr int kIcoTolerance = 64;

constexpr std::uint8_t kToggleOn = 0x81;  // the opposite of the style's value

// Tests the low 16 bits too, because U16 keeps nothing else: 65536 is positive but would be
// written as 0, so it counts as not given.
bool PositiveWithLowBits(std::int32_t v) { return v > 0 && (v & 0xFFFF) != 0; }

// Negative values keep their two's complement form: -20 becomes 0xFFEC.
std::uint16_t U16(std::int32_t v) { return static_cast<std::uint16_t>(v); }

// LSPD operand: dyaLine (16 bits), then fMultLinespace (16 bits).
std::uint32_t LineSpacing(std::int32_t dyaLine, bool multiple) {
  // U16 comes first so that the sign of a negative dyaLine cannot spill into the flag half: (-240,
  // false) gives 0x0000FF10 and (240, true) gives 0x000100F0.
  return std::uint32_t{U16(dyaLine)} | (std::uint32_t{multiple ? 1u : 0u} << 16);
}

}  // namespace

// A COLORREF holds red in its lowest byte; the top byte is ignored here. The exact pass must cover
// the whole table before the tolerant one: C0C0C0 is entry 16, yet it differs from white, entry 8,
// by just 63 per component and would otherwise be taken for it.
IcoMatch MatchIco(COLORREF color) {
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  for (std::size_t i = 0; i < kIcoColors.size(); ++i) {
    const Rgb& c = kIcoColors[i];
    if (c.r == r && c.g == g && c.b == b) return {static_cast<std::uint8_t>(i + 1), true};
  }
  for (std::size_t i = 0; i < kIcoColors.size(); ++i) {
    const Rgb& c = kIcoColors[i];
    // Table order decides, not distance. The limit is strict: 404040 is 64 away from both black
    // and 808080, so it matches nothing and gets ico 0.
    if (std::abs(c.r - r) < kIcoTolerance && std::abs(c.g - g) < kIcoTolerance && std::abs(c.b - b) < kIcoTolerance)
      return {static_cast<std::uint8_t>(i + 1), false};
  }
  return {};
}

void AddCharFormatSprms(DocGrpprl& chpx, const MSWordCharFormat& f, std::uint16_t fontIndex,
                        int eastAsianFontIndex) {
  if (f.bold) chpx.AddSprm8(sprm::kCFBold, kToggleOn);
  if (f.italic) chpx.AddSprm8(sprm::kCFItalic, kToggleOn);
  if (f.underline) chpx.AddSprm8(sprm::kCKul, static_cast<std::uint8_t>(f.underline));
  if (f.strike) chpx.AddSprm8(sprm::kCFStrike, kToggleOn);
  if (f.shadow) chpx.AddSprm8(sprm::kCFShadow, kToggleOn);
  if (f.smallCaps) chpx.AddSprm8(sprm::kCFSmallCaps, kToggleOn);
  if (f.caps) chpx.AddSprm8(sprm::kCFCaps, kToggleOn);
  if (f.spacing != 0) chpx.AddSprm16(sprm::kCDxaSpace, U16(f.spacing));
  const IcoMatch ico = MatchIco(f.color);
  // Without a match the index is left out; the colour still reaches Word through kCCv at the end.
  if (ico.ico > 0) chpx.AddSprm8(sprm::kCIco, ico.ico);
  const bool hasSize = f.size != kCharFormatSizeNotGiven;
  if (hasSize) chpx.AddSprm16(sprm::kCHps, U16(f.size));
  if (f.raise != 0) chpx.AddSprm16(sprm::kCHpsPos, U16(f.raise));
  // Subscript wins when both flags are set.
  if (f.subscript)
    chpx.AddSprm8(sprm::kCIss, 2);
  else if (f.superscript)
    chpx.AddSprm8(sprm::kCIss, 1);
  if (f.bold) chpx.AddSprm8(sprm::kCFBoldBi, kToggleOn);
  if (f.italic) chpx.AddSprm8(sprm::kCFItalicBi, kToggleOn);
  if (hasSize) chpx.AddSprm16(sprm::kCHpsBi, U16(f.size));
  chpx.AddSprm16(sprm::kCRgFtc0, fontIndex);
  if (eastAsianFontIndex >= 0) chpx.AddSprm16(sprm::kCRgFtc1, static_cast<std::uint16_t>(eastAsianFontIndex));
  chpx.AddSprm16(sprm::kCRgFtc2, fontIndex);
  if (f.scale != 100) chpx.AddSprm16(sprm::kCCharScale, U16(f.scale));
  // Clears the top byte, where Word keeps the automatic-colour flag, so the RGB value is taken as
  // it is.
  chpx.AddSprm32(sprm::kCCv, f.color & 0x00FFFFFFu);
}

void AddDefaultCharSprms(DocGrpprl& chpx) {
  chpx.AddSprm16(sprm::kCHps, 24);
  chpx.AddSprm16(sprm::kCHpsBi, 24);
}

void AddAnchorCharSprms(DocGrpprl& chpx) {
  chpx.AddSprm32(sprm::kCPicLocation, 0);
  chpx.AddSprm8(sprm::kCFSpec, 1);
  chpx.AddSprm16(sprm::kCRgLid0_80, 0x0400);
  chpx.AddSprm16(sprm::kCRgLid1_80, 0x0400);
  chpx.AddSprm8(sprm::kCFNoProof, 1);
}

void AddFieldCharSprms(DocGrpprl& chpx) {
  chpx.AddSprm32(sprm::kCPicLocation, 0);
  chpx.AddSprm8(sprm::kCFSpec, 1);
}

void AddFlowParagraphSprms(DocGrpprl& papx, const MSWordParaFormat& f, bool inTable) {
  const bool aligned = f.alignment >= 0 && f.alignment <= 3;
  if (aligned) papx.AddSprm8(sprm::kPJc80, static_cast<std::uint8_t>(f.alignment));
  // Tested once, so that the older sprms here and their newer twins below are written or left out
  // together.
  const bool right = PositiveWithLowBits(f.rightIndent);
  const bool left = PositiveWithLowBits(f.leftIndent);
  // A first-line indent may be negative (hanging), so its sign is not tested.
  const bool first = (f.firstIndent & 0xFFFF) != 0;
  if (right) papx.AddSprm16(sprm::kPDxaRight80, U16(f.rightIndent));
  if (left) papx.AddSprm16(sprm::kPDxaLeft80, U16(f.leftIndent));
  if (first) papx.AddSprm16(sprm::kPDxaLeft180, U16(f.firstIndent));
  // A negative dyaLine without the multiple flag is an exact line height, so 240 is written as
  // -240.
  if (f.lineSpacing != 0) papx.AddSprm32(sprm::kPDyaLine, LineSpacing(-f.lineSpacing, false));
  if (PositiveWithLowBits(f.spaceBefore)) papx.AddSprm16(sprm::kPDyaBefore, U16(f.spaceBefore));
  if (f.spaceAfter > 0) papx.AddSprm16(sprm::kPDyaAfter, U16(f.spaceAfter));
  // The closed flag is shared with the cell and row marks of DocTables, which test it before
  // adding the same sprm.
  if (inTable && !papx.closed) {
    papx.AddSprm8(sprm::kPFInTable, 1);
    papx.closed = true;
  }
  papx.AddSprm8(sprm::kPFWidowControl, 0);
  papx.AddSprm8(sprm::kPFAdjustRight, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDE, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDN, 0);
  if (right) papx.AddSprm16(sprm::kPDxaRight, U16(f.rightIndent));
  if (left) papx.AddSprm16(sprm::kPDxaLeft, U16(f.leftIndent));
  if (first) papx.AddSprm16(sprm::kPDxaLeft1, U16(f.firstIndent));
  if (aligned) papx.AddSprm8(sprm::kPJc, static_cast<std::uint8_t>(f.alignment));
}

void AddFrameParagraphSprms(DocGrpprl& papx, const MSWordParaFormat& f) {
  papx.AddSprm32(sprm::kPDyaLine, LineSpacing(240, true));
  papx.AddSprm16(sprm::kPDyaAfter, 0);
  // Stored as the position plus one, with negative positions held at 0: -50 gives 1 and 720 gives
  // 721. An operand of zero would mean an alignment instead of a position.
  papx.AddSprm16(sprm::kPDxaAbs, U16(std::max(f.left, 0) + 1));
  papx.AddSprm16(sprm::kPDyaAbs, U16(std::max(f.top, 0) + 1));
  papx.AddSprm8(sprm::kPPc, 0x90);
  papx.AddSprm16(sprm::kPDxaFromText, 144);
  papx.AddSprm8(sprm::kPFWidowControl, 0);
  papx.AddSprm8(sprm::kPFAdjustRight, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDE, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDN, 0);
}

void AddDefaultParagraphSprms(DocGrpprl& papx) {
  papx.AddSprm32(sprm::kPDyaLine, LineSpacing(240, true));
  papx.AddSprm16(sprm::kPDyaAfter, 0);
  papx.AddSprm8(sprm::kPFWidowControl, 0);
  papx.AddSprm8(sprm::kPFAdjustRight, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDE, 0);
  papx.AddSprm8(sprm::kPFAutoSpaceDN, 0);
}
