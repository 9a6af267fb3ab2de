// Sprm encoders of the .doc writer: the character properties of a format,
// the fixed character lists, the paragraph properties of flowing and framed
// paragraphs, and the match of a colour against Word's 16-colour table.
#pragma once

#include <cstdint>

#include "writers/DocGrpprl.h"
#include "writers/MSWordWriter.h"

// Sprm codes used by more than one part of the writer.
namespace sprm {
inline constexpr std::uint16_t kCFBold = 0x0835;
inline constexpr std::uint16_t kCFItalic = 0x0836;
inline constexpr std::uint16_t kCKul = 0x2A3E;
inline constexpr std::uint16_t kCFStrike = 0x0837;
inline constexpr std::uint16_t kCFShadow = 0x0839;
inline constexpr std::uint16_t kCFSmallCaps = 0x083A;
inline constexpr std::uint16_t kCFCaps = 0x083B;
inline constexpr std::uint16_t kCDxaSpace = 0x8840;
inline constexpr std::uint16_t kCIco = 0x2A42;
inline constexpr std::uint16_t kCHps = 0x4A43;
inline constexpr std::uint16_t kCHpsPos = 0x4845;
inline constexpr std::uint16_t kCIss = 0x2A48;
inline constexpr std::uint16_t kCFBoldBi = 0x085C;
inline constexpr std::uint16_t kCFItalicBi = 0x085D;
inline constexpr std::uint16_t kCHpsBi = 0x4A61;
inline constexpr std::uint16_t kCRgFtc0 = 0x4A4F;
inline constexpr std::uint16_t kCRgFtc1 = 0x4A50;  // the East Asian font
inline constexpr std::uint16_t kCRgFtc2 = 0x4A51;
inline constexpr std::uint16_t kCCharScale = 0x4852;
inline constexpr std::uint16_t kCCv = 0x6870;
inline constexpr std::uint16_t kCPicLocation = 0x6A03;
inline constexpr std::uint16_t kCFSpec = 0x0855;
inline constexpr std::uint16_t kCRgLid0_80 = 0x486D;
inline constexpr std::uint16_t kCRgLid1_80 = 0x486E;
inline constexpr std::uint16_t kCFNoProof = 0x0875;

inline constexpr std::uint16_t kPJc80 = 0x2403;
inline constexpr std::uint16_t kPDxaRight80 = 0x840E;
inline constexpr std::uint16_t kPDxaLeft80 = 0x840F;
inline constexpr std::uint16_t kPDxaLeft180 = 0x8411;
inline constexpr std::uint16_t kPDyaLine = 0x6412;
inline constexpr std::uint16_t kPDyaBefore = 0xA413;
inline constexpr std::uint16_t kPDyaAfter = 0xA414;
inline constexpr std::uint16_t kPFInTable = 0x2416;
inline constexpr std::uint16_t kPDxaAbs = 0x8418;
inline constexpr std::uint16_t kPDyaAbs = 0x8419;
inline constexpr std::uint16_t kPPc = 0x261B;
inline constexpr std::uint16_t kPDxaFromText = 0x842F;
inline constexpr std::uint16_t kPFWidowControl = 0x2431;
inline constexpr std::uint16_t kPFAutoSpaceDE = 0x2437;
inline constexpr std::uint16_t kPFAutoSpaceDN = 0x2438;
inline constexpr std::uint16_t kPFAdjustRight = 0x2448;
inline constexpr std::uint16_t kPDxaRight = 0x845D;
inline constexpr std::uint16_t kPDxaLeft = 0x845E;
inline constexpr std::uint16_t kPDxaLeft1 = 0x8460;
inline constexpr std::uint16_t kPJc = 0x2461;
inline constexpr std::uint16_t kPHugePapx = 0x6646;
inline constexpr std::uint16_t kPFTtp = 0x2417;
inline constexpr std::uint16_t kPItap = 0x6649;

inline constexpr std::uint16_t kTDefTable = 0xD608;
inline constexpr std::uint16_t kTDefTableShd80 = 0xD609;
inline constexpr std::uint16_t kTDefTableShd = 0xD612;
inline constexpr std::uint16_t kTDefTableShd2nd = 0xD616;
inline constexpr std::uint16_t kTDefTableShd3rd = 0xD60C;
inline constexpr std::uint16_t kTDyaRowHeight = 0x9407;
inline constexpr std::uint16_t kTPc = 0x360D;
inline constexpr std::uint16_t kTDxaAbs = 0x940E;
inline constexpr std::uint16_t kTDyaAbs = 0x940F;
inline constexpr std::uint16_t kTTableWidth = 0xF614;
inline constexpr std::uint16_t kTBrcTopCv = 0xD61A;
inline constexpr std::uint16_t kTBrcLeftCv = 0xD61B;
inline constexpr std::uint16_t kTBrcBottomCv = 0xD61C;
inline constexpr std::uint16_t kTBrcRightCv = 0xD61D;
inline constexpr std::uint16_t kTWidthIndent = 0xF661;

inline constexpr std::uint16_t kSFEndnote = 0x3012;
inline constexpr std::uint16_t kSDmPaperReq = 0x5026;
inline constexpr std::uint16_t kSBOrientation = 0x301D;
inline constexpr std::uint16_t kSPgnStart97 = 0x501C;
inline constexpr std::uint16_t kSXaPage = 0xB01F;
inline constexpr std::uint16_t kSYaPage = 0xB020;
inline constexpr std::uint16_t kSDxaLeft = 0xB021;
inline constexpr std::uint16_t kSDxaRight = 0xB022;
inline constexpr std::uint16_t kSDyaTop = 0x9023;
inline constexpr std::uint16_t kSDyaBottom = 0x9024;
inline constexpr std::uint16_t kSDzaGutter = 0xB025;

// Operand size of a sprm in bytes from its spra bits (13 to 15); 0 for the
// variable-length kind (spra 6), whose first operand byte is its length.
std::size_t OperandSize(std::uint16_t code);
}  // namespace sprm

// Word's colour index (ico) of a colour: the first table entry equal to it
// (exact), else the first whose components each differ by less than 64,
// else 0 (auto).
struct IcoMatch {
  std::uint8_t ico = 0;
  bool exact = false;
};
IcoMatch MatchIco(COLORREF color);

// The character sprms of a format, in Word's order, with the font index of
// the format's registered font and that of its East Asian font (-1 none).
void AddCharFormatSprms(DocGrpprl& chpx, const MSWordCharFormat& format, std::uint16_t fontIndex,
                        int eastAsianFontIndex = -1);
// 12-point size for marks written without a format of their own.
void AddDefaultCharSprms(DocGrpprl& chpx);
// Properties of the drawn-object anchor character (8).
void AddAnchorCharSprms(DocGrpprl& chpx);
// Properties of the field characters 0x13, 0x14 and 0x15.
void AddFieldCharSprms(DocGrpprl& chpx);

// Paragraph sprms of a paragraph flowing in a flow area; the in-table sprm
// is added (once per PAPX) when inTable is set.
void AddFlowParagraphSprms(DocGrpprl& papx, const MSWordParaFormat& format, bool inTable);
// Paragraph sprms of a paragraph framed at its box on the page.
void AddFrameParagraphSprms(DocGrpprl& papx, const MSWordParaFormat& format);
// Single line spacing, no space after, no widow control or auto spacing.
void AddDefaultParagraphSprms(DocGrpprl& papx);
