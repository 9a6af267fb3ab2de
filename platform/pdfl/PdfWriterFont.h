// Fonts of a new PDF document: the system fonts the library knows, and
// Type0 fonts over TrueType or OpenType programs that the content addresses
// by glyph index (Identity-H): CIDFontType2 with FontFile2 for TrueType
// outlines, CIDFontType0 with an OpenType FontFile3 for CFF outlines. A font records which glyphs the pages drew
// and what text each stands for; before the document is saved its owner
// subsets the program to those glyphs, writes their widths and the ToUnicode
// map and embeds the program.
//
// Fonts belong to their PdfWriterDocument and live as long as it does. A
// font that no page uses is not written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pdfl {

class PdfWriterDocument;

// Creation flags.
inline constexpr int kFontEmbed = 0x01;
inline constexpr int kFontSubset = 0x02;
inline constexpr int kFontDoNotEmbed = 0x04;
inline constexpr int kFontGlyphIndex = 0x08;
inline constexpr int kFontToUnicode = 0x40;

// What a font still needs before the document is saved
// (PdfWriterFont::GetCreateNeedFlags).
inline constexpr int kFontNeedWidths = 0x10000;
inline constexpr int kFontNeedToUnicode = 0x20000;
inline constexpr int kFontNeedEmbed = 0x40000;

// Program kinds of PdfFontAttributes::packageType.
inline constexpr int kPackageType1 = 1;
inline constexpr int kPackageTrueType = 2;
inline constexpr int kPackageCff = 6;

// The font dictionary and descriptor values of a new font; lengths in 1000
// units per em.
struct PdfFontAttributes {
  std::string name;           // BaseFont
  int flags = 4;              // descriptor Flags (4: symbolic)
  std::array<int, 4> bbox{};  // xMin, yMin, xMax, yMax
  int missingWidth = 0;
  int stemV = 0;
  int stemH = 0;
  int capHeight = 0;
  int xHeight = 0;
  int ascent = 0;
  int descent = 0;
  int leading = 0;
  int maxWidth = 0;
  int avgWidth = 0;
  int italicAngle = 0;
  int cantEmbed = 0;    // non-zero: the font's licence forbids embedding
  int packageType = 0;  // kPackage..., 0 unknown (taken from the program)
};

// The Windows description of a font (LOGFONTA).
struct PdfLogFont {
  std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
               quality = 0, pitchAndFamily = 0;
  char faceName[32] = {};
};

// One system font: a face of an installed TrueType or OpenType file, under
// its own family name or under a Windows family it stands in for.
struct PdfSysFont {
  std::string name;    // PostScript name
  int cantEmbed = 0;   // the licence forbids embedding
  int protection = 0;  // bits 0 and 1 both set: no embedding of any kind
  bool hasLogFont = true;
  PdfLogFont logFont;
  std::string path;  // the font file
  int faceIndex = 0;
};

// Font programs larger than this are refused: no font installed on a
// desktop comes near it, and a damaged size must not make anyone hold
// gigabytes.
inline constexpr std::size_t kMaxFontProgramBytes = std::size_t{256} << 20;

// Reads a whole font file into bytes; false (with error set) when it cannot
// be opened, is empty, is larger than kMaxFontProgramBytes or cannot be read
// whole.
bool ReadFontFile(const std::string& path, std::string& bytes, std::string& error);

// The system fonts, read once per process from the font folder
// (platform/fonts); empty when there are none.
const std::vector<PdfSysFont>& EnumSysFonts();

class PdfWriterFont {
 public:
  ~PdfWriterFont();
  PdfWriterFont(const PdfWriterFont&) = delete;
  PdfWriterFont& operator=(const PdfWriterFont&) = delete;

  // The name the page resources give the font ("F1", ...).
  const std::string& resourceName() const { return resourceName_; }
  // Glyph-indexed fonts take two bytes per code; all fonts made here are.
  bool IsMultiByte() const { return true; }
  int glyphCount() const { return glyphCount_; }
  const std::string& baseFont() const { return baseFont_; }
  bool subsetDone() const { return subsetDone_; }
  // CFF outlines, embedded as an OpenType program (PDF 1.6).
  bool cffOutlines() const { return cff_; }
  bool embedded() const { return embedDone_; }

  // Records that a page drew the glyph, standing for the text (UTF-16, may
  // be empty). The first text recorded for a glyph is kept.
  void UseGlyph(std::uint16_t glyph, std::u16string_view text);

  // The finishing steps, run before the document is saved. Each is a no-op
  // for a font that drew nothing, and false with error() set when the
  // program cannot be processed (the font is then written without it).
  bool SubsetNow();
  int GetCreateNeedFlags() const;
  bool CreateWidthsNow();
  bool CreateToUnicodeNow();
  bool EmbedNow();

  const std::string& error() const { return error_; }

 private:
  friend class PdfWriterDocument;
  struct Objects;
  PdfWriterFont();

  std::string resourceName_;
  std::string baseFont_;
  std::string program_;  // the whole file
  int faceIndex_ = 0;
  int glyphCount_ = 0;
  int unitsPerEm_ = 1000;
  int flags_ = 0;
  bool cff_ = false;
  bool subsetDone_ = false;
  bool widthsDone_ = false;
  bool toUnicodeDone_ = false;
  bool embedDone_ = false;
  std::string subset_;  // the subset program once made
  std::set<std::uint16_t> used_;
  std::map<std::uint16_t, std::u16string> text_;
  std::string error_;
  std::unique_ptr<Objects> objects_;  // the font's dictionaries
};

}  // namespace pdfl
