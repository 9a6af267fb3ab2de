// The converter's model of one font resource of a PDF: the code map that
// turns character codes into Unicode, widths, the Windows face name and style
// given to the writer, and the installed Windows fonts that stand in for it.
//
// Made and owned by the document's PDFFontCollection, loaded once from the
// font dictionary; nothing changes after Load but the glyph OCR state and
// the running size of Type3 text (atomic), which the text reader keeps, and
// the East Asian programs, read once on first use (std::call_once).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pagemodel/TextRunFont.h"
#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/GlyphOcr.h"
#include "pdfreader/SparseCodeTable.h"
#include "pdfreader/Type3Glyphs.h"
#include "pdfreader/WindowsFont.h"
#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/Font.h"
#include "writers/MSWordWriter.h"

class PDFDocument;
class PDFFontFile;
class PDFFontFileCollection;
namespace pdfl {
class Page;
}

// Values of the code map besides characters.
inline constexpr int32_t kCodeBlank = -1;    // the code stands for a space
inline constexpr int32_t kCodeUnknown = -2;  // no Unicode is known
inline constexpr int32_t kCodeNoName = -3;   // override arrays: the code has no glyph name
inline constexpr int32_t kCodeTh = -10;      // the letters "Th"
inline constexpr int32_t kCodeFj = -11;      // the letters "fj"
inline constexpr int32_t kCodeFt = -12;      // the letters "ft"

// Family classes given to the writer.
enum FontFamilyClass : int32_t {
  kFamilyUnknown = 0,
  kFamilySerif = 1,
  kFamilySans = 2,
  kFamilyFixed = 3,
  kFamilyScript = 4,
  kFamilySymbol = 6,
};

// Variant slots: the Windows fonts that stand in for the font.
enum FontVariant : int32_t { kVariantRegular = 0, kVariantBold = 1, kVariantItalic = 2, kVariantBoldItalic = 3 };

class PDFFont : public TextRunFont {
 public:
  // Longest PDF font name and face name kept (127 characters; the 128-byte
  // buffers of the writer's character format hold them with a terminator).
  static constexpr size_t kMaxNameLength = 127;
  // Code-map sizes of one-byte and multibyte fonts.
  static constexpr size_t kSingleByteCodes = 256;
  static constexpr size_t kMultiByteCodes = 65536;

  explicit PDFFont(PDFDocument* document);
  ~PDFFont() override;
  PDFFont(const PDFFont&) = delete;
  PDFFont& operator=(const PDFFont&) = delete;

  // Every member back to its default.
  void Reset();
  // Reads the font dictionary. False when the library cannot make a font of
  // it or has no metrics for it; the font is then not to be used.
  bool Load(const pdfl::CosObj& fontDict);
  // The same font: equal Cos numbers other than -1, or for two direct
  // dictionaries (-1) the same library font name.
  bool IsSameFont(int32_t cosNumber, const pdfl::CosObj& fontDict) const;

  // In 1/1000 em: the known space width, else 1000 for fixed pitch, else 250.
  int32_t GetSpaceWidth() const;
  // Width of a code in 1/1000 em and, when box is given, its glyph box
  // {left, top, right, bottom} (1/1000 em); 0 (and an empty box) when
  // nothing applies.
  int32_t GetCodeMetrics(int32_t code, std::array<int32_t, 4>* box = nullptr) const;
  // Ascent and descent of the regular Windows variant as 16.16 fractions of
  // the em; false when that variant is missing or its values are unusable.
  bool GetAscentDescent(int32_t* ascentOut, int32_t* descentOut) const override;
  void GetPanose(uint8_t panoseOut[10]) const override;
  void GetFontSignature(FONTSIGNATURE* signature) const override;
  // Width in em of text (up to a zero unit) set in the best variant for the
  // requests; -1 when no variant program exists or a character cannot be
  // measured.
  double MeasureText(bool italic, const char16_t* text, bool bold) const;
  bool IsItalic() const override;
  bool IsFixedPitch() const override;
  // Bold as the regular variant's style says, or without one by name, the
  // force-bold flag or a weight of at least 600.
  bool IsBoldFont() const;

  // The rest of what a text run asks of its font.
  const char* GetFaceName() const override { return faceName.c_str(); }
  const char* GetEastAsianFaceName() const override { return eastAsianFaceName.c_str(); }
  int32_t GetFamilyClass() const override { return familyClass; }
  bool IsRegularVariantFound() const override { return variantFound[kVariantRegular]; }
  bool IsRegularVariantBold() const override;
  bool IsBoldByName() const override { return boldByName; }
  bool HasForceBoldFlag() const override { return forceBold; }
  int32_t GetWeight() const override { return weight; }
  bool IsBoldVariantFound() const override { return variantFound[kVariantBold]; }
  bool BoldVariantHasProgram() const override { return variantPrograms[kVariantBold] != nullptr; }
  bool IsBoldVariantBold() const override;
  int32_t GetRegularVariantSpaceWidth() const override { return regularSpaceWidth; }
  bool IsSmallCapsByName() const override { return smallCaps; }
  bool HasSmallCapFlag() const override { return smallCap; }
  bool IsAllCapsDetected() const override { return allCapsDetected; }
  bool HasAllCapFlag() const override { return allCaps; }

  // The text of a code: nullopt for a code outside the map or without a
  // value. unreliable is set when the text is a stand-in space.
  std::optional<std::u16string> CodeToUnicode(int32_t code, bool& unreliable) const override;
  // Cleans decoded text: spaces for the whitespace characters, ligatures
  // spelt out, private-use old-style figures and small capitals mapped back
  // (smallCaps set when small capitals were seen).
  std::u16string NormalizeUnicode(std::u16string text, bool& smallCaps) const override;

  // ---- Type3 glyphs (PDFFontType3.cpp) ----

  // One glyph procedure as the text reader needs it.
  struct Type3Glyph {
    std::array<pdfl::ASFixed, 4> box{};    // left, bottom, right, top; 16.16 glyph space
    std::array<pdfl::ASFixed, 2> width{};  // horizontal and vertical advance, 16.16
    bool empty = false;                    // the content paints no valid box
  };
  // The "CharProcs" entry key -> value: the first code whose glyph name is
  // key gets the procedure. True to go on with the enumeration.
  bool AddCharProc(const std::string& key, const pdfl::CosObj& value);
  // Fills the record of code (0..255) from its glyph procedure.
  void ReadCharProc(int32_t code, const pdfl::CosObj& procedure);
  // A glyph drawn as one image mask, waiting for recognition.
  struct Type3Mask {
    int32_t code = 0;
    GlyphMask mask;
    pdfl::FloatMatrix imageMatrix;  // its unit square into glyph space
    pdfl::ASFixed advance = 0;      // 16.16 glyph units
  };
  // Gives the codes of the waiting masks the characters they show: the
  // glyph database's (at the scale that makes the font's glyphs match
  // best), else the OCR plug-in's.
  void RecognizeType3Masks();
  // Pixels per glyph-space unit at which the masks compare with the
  // database's references (48 per em); 0 when no scale makes them match.
  double FindType3MaskScale() const;

  // ---- Glyph OCR (the OCR plug-in's glyph recogniser) ----

  void LoadGlyphOcr();
  // Recognises a filled block; true with the answer in *result.
  bool RecognizeGlyphOcr(GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result);

  // Weight, italic, PANOSE and (for "TT"/"MSTT" names) the face name from
  // the glyph database's row of the font set.
  void ApplyFontSet();

  // The value of a glyph name for this font (a character, or -2).
  int32_t GlyphNameToCode(const std::string& name) const;
  // The face name and name-derived properties from the PDF font name.
  void ParseFontName();

  // ---- members (read directly by the text code) ----

  std::array<int16_t, 256> widths{};  // 1/1000 em, by one-byte code
  bool multiByte = false;
  bool type0 = false;
  std::string pdfFontName;  // the library's base font name, at most 127 characters
  std::string faceName;     // cleaned name; after Load the Windows face name

  // From the font descriptor's flags.
  bool fixedPitch = false, serif = false, notSerif = false, symbolic = false, script = false,
       nonSymbolic = false, italic = false, allCaps = false, smallCap = false, forceBold = false;
  // From the name.
  bool placeholderAdvances = false;  // see HasPlaceholderAdvances
  bool fixedByName = false, serifByName = false, sansByName = false, scriptByName = false,
       italicByName = false, allCapsDetected = false, smallCaps = false, boldByName = false;

  uint8_t panose[10] = {};
  int32_t familyClass = kFamilyUnknown;
  pdfl::ASFixedMatrix fontMatrix;
  int32_t fontType = 4;  // 3 for a Type3 font
  int32_t cosNumber = -1;
  int32_t spaceWidth = -1;         // 1/1000 em, -1 unknown
  int32_t regularSpaceWidth = -1;  // of the regular Windows variant's program
  int32_t weight = 0;              // 0 unknown, else 100..1000
  int32_t stretch = 0;             // 1..9, 0 unknown
  int32_t encodingKind = kEncodingNone;
  std::string encodingName;
  int32_t fontSetNumber = -1;

  PDFFontFileCollection* fontFiles = nullptr;  // the document's; not owned
  PDFFontFile* program = nullptr;              // owned by fontFiles
  PDFFontFile* variantPrograms[4] = {};        // owned by fontFiles
  bool recognize = false;
  // The font's text comes from a usable ToUnicode map.
  bool textFromToUnicode = false;
  const pdfl::Page* currentPage = nullptr;     // not owned

  // Glyph name of each one-byte code from the encoding; empty for none.
  std::array<std::string, 256> glyphNames;

  // East Asian text. A font standing for a Chinese, Japanese or Korean
  // family is written with that family as the East Asian font of its runs
  // (eastAsianFaceName) and a Western family for its Latin letters (the
  // variants); its ideographs are measured with the installed face that
  // serves the family. For a Western font, East Asian characters that its
  // variants lack are measured with the face serving the default family of
  // its class. Regular and bold programs, null when none is installed: the
  // file of each is found at Load, its program read only when MeasureText
  // first needs it (a CJK face costs seconds to read), on whichever thread
  // lays the page out.
  struct EastAsianProgram {
    std::string path;  // empty: nothing to read
    int32_t faceIndex = -1;
    PDFFontFile* program = nullptr;  // owned by fontFiles
    std::once_flag read;
  };
  std::string eastAsianFaceName;
  std::unique_ptr<EastAsianProgram> eastAsianPrograms[2];

  WINDOWS_FONT variantFonts[4];  // copies; the strings belong to the catalogue
  bool variantFound[4] = {};
  bool embedded = false;

  std::vector<int32_t> cidToGid;  // from a CIDToGIDMap stream
  bool identityH = false;

  PDFDocument* document = nullptr;  // not owned

  SparseCodeTable codeMap;  // 256 or 65,536 entries, -2 at the start

  std::array<Type3Glyph, 256> type3Glyphs{};
  // The Type3 font matrix in doubles: its usual 0.001 loses 0.7 % in 16.16.
  pdfl::FloatMatrix type3Matrix;
  // Type3 text: the running sum (16.16 text-space units) and count of the
  // sizes that capitals and digits showed; read and grown by the text
  // reader while pages are read (atomic: pages may be read at once).
  std::atomic<int64_t> type3SizeSum{0};
  std::atomic<int32_t> type3SizeCount{0};
  GlyphOcr glyphOcr;

  // The library's font metrics (1/1000 em) and kind of program.
  int32_t ascent = 0, descent = 0, fontBoxTop = 0, fontBoxBottom = 0;
  pdfl::FontProgramType programType = pdfl::FontProgramType::kUnknown;

 private:
  friend class PDFFontTestPeer;

  // Encoding and code map.
  void ReadGlyphNames(const pdfl::Font& font);
  void ReadWidths(const pdfl::Font& font);
  void ReadEncoding(const pdfl::Font& font);
  void ApplyBaseEncoding(const std::array<int32_t, 256>* overrides);
  void ResolveDifferences(std::array<int32_t, 256>& overrides) const;
  void MapFromProgram();
  // True when the embedded program of a simple font gives every glyph the
  // same advance while the font dictionary's widths differ from glyph to
  // glyph: the program's advances are placeholders (some producers write
  // one em for every glyph of a subset), and the dictionary's widths, which
  // viewers lay the text out with, are used instead.
  bool HasPlaceholderAdvances() const;
  void LoadEmbeddedPrograms(const pdfl::CosObj& fontDict);
  bool IsToUnicodeUsable(const pdfl::Font& font) const;
  bool AnalyzeToUnicode(const pdfl::Font& font, std::vector<int32_t>& values) const;
  // The ToUnicode text of every code of font, read once for both analyses of
  // a load (Load drops it at its end).
  const std::vector<std::u16string>& ToUnicodeUnits(const pdfl::Font& font) const;
  void ApplyToUnicode(const pdfl::Font& font);
  void RepairCase();
  mutable std::vector<std::u16string> toUnicodeUnits_;
  mutable const pdfl::Font* toUnicodeUnitsFont_ = nullptr;

  // Naming and Windows fonts.
  void ClassifyFamily();
  void MapToWindowsFont(int32_t variant, int32_t wantedWeight, bool wantItalic);
  void MapAllVariants();
  // Sets the East Asian face and programs after the variants are mapped;
  // maps the variants again to the Western family of an East Asian one.
  void MapEastAsianFace(const std::string& requestedFace);
  // East Asian program 0 (regular) or 1 (bold), read on first use.
  const PDFFontFile* EastAsianProgramOf(int32_t slot) const;
  void ComputeSpaceWidth();

  pdfl::CosObj dict_;
  std::vector<Type3Mask> type3Masks_;  // while the glyph procedures are read
};

// The value of a glyph name without a substitute program: the glyph list,
// the special names, numbered names ("C65", "uni00E9", "u00E9", "65", ...);
// a character value, -1, -10..-12 (see the code-map values) or -2.
int32_t GlyphNameToUnicode(const std::string& name, const PDFFont& font);
