// Font programs: a program embedded in the PDF ("FontFile", "FontFile2",
// "FontFile3") or an installed font file, opened once with FreeType and kept
// as the tables the fonts need (glyph names, advances, boxes, character
// maps, a code-to-glyph table, weight, width class, PANOSE, heights, the
// space width). FreeType's face lives only while a program is parsed.
//
// PDFFontFileCollection, a member of the document, owns every program and
// shares one program among the font dictionaries that embed the same
// stream (by Cos number, else by content). The free functions of namespace
// fontprogram are what the PDF fonts call; each accepts a null program and
// then answers "unknown".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdfreader/FontWeights.h"
#include "pdfreader/GlyphOcr.h"
#include "pdfreader/SparseCodeTable.h"
#include "platform/pdfl/Cos.h"

class PDFDocument;
class PDFFontCharMap;
// FreeType's face handle, as <freetype/freetype.h> declares it.
typedef struct FT_FaceRec_* FT_Face;

// FreeType's library and one face, owned together (PDFFontProgramParse.cpp).
struct FreeTypeFace;

// The advance (em) and box ({left, top, right, bottom}, 1/1000 em) of every
// glyph, from the face's unscaled metrics. A face that is let go after
// parsing is read whole (Fill); a face kept open (Attach) is read a few
// glyphs at a time on first use, under a lock, as the layout threads ask too:
// an East Asian face has some 65,000 glyphs (a second's loading), of which a
// document uses a few hundred, and telling whether a face is fixed-pitch
// asks for its first two or three. Both give the same values.
class GlyphMetricsTable {
 public:
  static constexpr size_t kBlockGlyphs = 8;

  GlyphMetricsTable();
  ~GlyphMetricsTable();
  GlyphMetricsTable(const GlyphMetricsTable&) = delete;
  GlyphMetricsTable& operator=(const GlyphMetricsTable&) = delete;

  // Reads every glyph of the face now. False (and no glyphs) when the face
  // has no glyphs or no units per em.
  bool Fill(FT_Face face);
  // Keeps the open face for the table's life and reads its glyphs when
  // asked; false (no glyphs) as for Fill.
  bool Attach(std::unique_ptr<FreeTypeFace> face);
  void Clear();

  size_t size() const { return count_; }
  // 0 and an empty box from size() on.
  double Advance(size_t glyph) const;
  std::array<int32_t, 4> Box(size_t glyph) const;
  // Lets the system take back the pages of a kept-open face's file read so
  // far (read again from the file when next needed).
  void ReleaseFilePages() const;

 private:
  bool Start(FT_Face face);
  void Ensure(size_t glyph) const;
  void ReadGlyphs(FT_Face face, size_t first, size_t end) const;

  struct Metrics {
    double advance = 0;
    std::array<int32_t, 4> box{};
  };
  Metrics& At(size_t glyph) const { return blocks_[glyph / kBlockGlyphs][glyph % kBlockGlyphs]; }

  size_t count_ = 0;
  // kBlockGlyphs glyphs a block; a kept-open face's blocks are allocated
  // as they are read, so that the glyphs a document never uses cost nothing.
  mutable std::vector<std::unique_ptr<Metrics[]>> blocks_;
  // Kept-open faces: a flag a block, set once its glyphs are read.
  std::unique_ptr<std::atomic<bool>[]> ready_;
  mutable std::mutex mutex_;  // guards the face and the blocks' reading
  std::unique_ptr<FreeTypeFace> face_;
};

class PDFFontFile {
 public:
  // Encoding kinds the program reports (as the fonts' encoding kinds).
  static constexpr int32_t kKindMacRoman = 1;
  static constexpr int32_t kKindWinAnsi = 2;
  static constexpr int32_t kKindNone = 7;
  // Code-to-glyph entry of a code without a glyph.
  static constexpr int32_t kNoGlyph = -2;

  PDFFontFile();
  virtual ~PDFFontFile();
  PDFFontFile(const PDFFontFile&) = delete;
  PDFFontFile& operator=(const PDFFontFile&) = delete;

  // Records the stream's Cos number, keeps the font set, recognition flag
  // and encoding kind and reads the stream. False when it cannot be read or
  // parsed.
  bool Load(int32_t fontSet, bool recognize, int32_t encoding, const pdfl::CosObj& stream);
  bool ReadStream(const pdfl::CosObj& stream);
  // Reads face faceIndex of an installed font file. False when the file
  // cannot be read or parsed.
  bool LoadFromFile(const std::string& path, int32_t faceIndex);
  // The stream holds this program: same raw length and same decoded bytes.
  bool IsSameProgram(const pdfl::CosObj& stream) const;
  // Opens the bytes with FreeType and reads every table; false when
  // FreeType cannot open them.
  bool ParseProgram(std::span<const uint8_t> bytes);
  // Opens face faceIndex of an installed font file with FreeType (which
  // keeps the file open) and reads every table; false when it cannot.
  bool ParseInstalledFile(const std::string& path);

  // -2 for codes from 256, -3 without a symbol-range map, -1 not in it.
  int32_t SymbolCodeToGlyph(int32_t code) const;
  // -3 without a Unicode map, -1 not in it.
  int32_t UnicodeToGlyph(int32_t unicode) const;
  // The advance (em) of a character code through the symbol map, else the
  // Unicode map; -1 without a map, or for a missing code when strict.
  double GetCharAdvance(int32_t code, bool strict) const;
  // Advance in 1/1000 em and the box; 0 and no box outside the program.
  int32_t GetGlyphMetrics(int32_t glyph, std::array<int32_t, 4>* box) const;
  // The glyph of a glyph name: through its Unicode value, else by its own
  // name up to a '.' suffix (byName set); -1 when none.
  int32_t GetNameMetrics(const std::string& name, bool* byName = nullptr) const;
  // The glyph of a one-byte code through the symbol map; -1 otherwise.
  int32_t GetCodeMetrics(int32_t code) const;
  std::optional<std::string> GetCodeGlyphName(int32_t code) const;
  // The first code of the glyph named exactly name; -2 when none.
  int32_t GlyphNameToCode(const std::string& name) const;
  std::optional<std::string> MapGlyphName(const std::string& name) const;
  std::optional<std::string> FindRecognizedName(const std::string& name) const;
  bool GetPanose(uint8_t out[10]) const;
  // Derived name, else own name; nullopt for none or outside the program.
  std::optional<std::string> GlyphName(int32_t glyph) const;

  // Number of glyphs with metrics (0 when the face had none), and a glyph's
  // advance (em) and box (1/1000 em); 0 and an empty box past the count.
  size_t MetricsCount() const { return metrics_.size(); }
  double Advance(int32_t glyph) const { return glyph < 0 ? 0 : metrics_.Advance(static_cast<size_t>(glyph)); }
  std::array<int32_t, 4> Box(int32_t glyph) const {
    return glyph < 0 ? std::array<int32_t, 4>{} : metrics_.Box(static_cast<size_t>(glyph));
  }

  // Every glyph from 1 on that has a name is named "G" and decimal digits.
  bool HasNumericGlyphNames() const;

  // ---- glyph recognition (PDFFontRecognition.cpp) ----
  // They need the open face with its pixel size set to 48 per em.

  // The name of a glyph found by its shape: the glyph database's, else the
  // OCR plug-in's; fontSet -1 when unknown; vote adds font-set votes.
  // Nothing when the recognition flag is off or nothing matches.
  std::optional<std::string> RecognizeGlyph(FT_Face face, int32_t glyph, int32_t set, bool vote);
  // The font set the glyphs belong to, or -1; sets the numeric-name flags.
  int32_t DetectFontSet(FT_Face face);
  // Fills the derived names of every glyph by recognition.
  void RecognizeAllGlyphs(FT_Face face);
  void AddFontSetVote(int32_t distance, int32_t set);
  // (Re)loads the OCR plug-in for this program.
  void LoadGlyphOcr();
  // Recognises a filled block; true with the answer in *result.
  bool RecognizeGlyphOcr(GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result);

  std::string fullName;    // Type 1 full name
  std::string familyName;  // face family, else the Type 1 family
  std::vector<std::unique_ptr<PDFFontCharMap>> charMaps;
  std::vector<std::string> glyphNames;    // own names (empty without names)
  std::vector<std::string> derivedNames;  // empty entries: no derived name
  int32_t glyphCount = 0;
  SparseCodeTable codeToGlyph;  // kNoGlyph where a code has no glyph
  uint8_t panose[10] = {};
  bool fixedPitch = false;
  bool straightOutlines = false;
  bool italic = false;
  int32_t spaceWidth = -1;  // 1/1000 em
  int32_t weight = 0;
  int32_t widthClass = 0;
  int32_t xHeight = 0;  // 1/1000 em
  int32_t capHeight = 0;
  int32_t encodingKind = kKindNone;
  int32_t fontSet = -1;
  bool recognize = true;
  std::string postScriptName;
  bool symbolOrder = false;
  // Numeric glyph names read as codes of the font set or of WinAnsiEncoding
  // (set by glyph recognition).
  bool hexSetCodes = false;
  bool decimalSetCodes = false;
  bool hexWinAnsi = false;
  bool decimalWinAnsi = false;
  std::string installedPath;
  int32_t faceIndex = -1;  // -1 for an embedded program
  int32_t subscriptXSize = 0;
  int32_t superscriptXSize = 0;
  // Font-set votes of the recognition (at most 256 sets).
  struct FontSetVote {
    int32_t set = -1;
    int32_t votes = 0;
    int64_t distanceSum = 0;
    int32_t zeroDistances = 0;
  };
  std::vector<FontSetVote> fontSetVotes;
  int32_t renderedGlyphs = 0;  // recognised glyphs whose bitmap is not empty
  // The OCR plug-in: the paths come through the document's callback.
  GlyphOcrPaths ocrPaths = nullptr;
  void* ocrUser = nullptr;  // the document; not owned
  GlyphOcr glyphOcr;
  int32_t ocrCandidates = 0;  // OCR candidates seen
  int32_t ocrFlagged = 0;     // of those, with the flag byte set
  int32_t ocrFilter = 0;      // 0 keep all, 1 unflagged only, 2 flagged only
  // The font that loaded the program reads its text from a usable
  // ToUnicode map: the glyphs need no recognition (which would only cost
  // the time; the map gives the text).
  bool textFromToUnicode = false;
  std::vector<int32_t> cosNumbers;
  std::vector<uint8_t> bytes;  // decoded program (empty for an installed face)
  int64_t rawLength = -1;

 private:
  GlyphMetricsTable metrics_;

  // The tables of an open face, which the program keeps when installed.
  bool ParseFace(std::unique_ptr<FreeTypeFace> face);

  void ReadCharMaps(FT_Face face);
  void ReadGlyphNamesFrom(FT_Face face);
  void DetectFixedPitch();
  void DetectStraightOutlines(FT_Face face);
  void BuildCodeMap();
  void ReadSpaceWidth(FT_Face face);
  const PDFFontCharMap* UnicodeMap() const;
  const PDFFontCharMap* SymbolRangeMap() const;
};

class PDFFontFileCollection {
 public:
  PDFFontFileCollection();
  virtual ~PDFFontFileCollection();
  PDFFontFileCollection(const PDFFontFileCollection&) = delete;
  PDFFontFileCollection& operator=(const PDFFontFileCollection&) = delete;

  // The program of a font stream, loaded on first use; null when it cannot
  // be read. The collection keeps it. The reading thread's only.
  PDFFontFile* GetFontFile(int32_t fontSet, bool recognize, int32_t encoding, PDFDocument* document,
                           const pdfl::CosObj& stream, bool textFromToUnicode = false);
  // Index of the program holding the stream (recording the stream's number
  // on a program found by content), or -1.
  int32_t FindFontFile(const pdfl::CosObj& stream);
  // The program of an installed face, read on first use (any thread); null
  // when it cannot be read (the next call tries again).
  PDFFontFile* GetFontFileByPath(int32_t faceIndex, const std::string& path);
  int32_t FindByPath(const std::string& path, int32_t faceIndex) const;
  void RemoveAll();

  size_t size() const;
  PDFFontFile* at(size_t i) const;

 private:
  // An installed face: read once, by the first caller, while later callers
  // of the same face wait.
  struct InstalledFace {
    std::mutex reading;
    PDFFontFile* file = nullptr;
  };

  // The list and the faces' index: the layout threads read East Asian faces
  // on first use while the reading thread adds programs.
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<PDFFontFile>> files_;
  std::map<std::pair<std::string, int32_t>, std::unique_ptr<InstalledFace>> installed_;
};

// The family (name id 1) and style (name id 2) of an sfnt face from its
// name table: the last Windows record (platform 3, language 1033, encoding
// 0 or 1, at most 255 bytes, characters 0x20..0x7F); for the family, failing
// that, the last Macintosh record (1, 0, 0) byte for byte.
std::optional<std::string> GetSfntFamilyName(FT_Face face);
std::optional<std::string> GetSfntStyleName(FT_Face face);

// A glyph name "G" and hexadecimal digits (at least one; from a '.' on the
// name is ignored): its value read as hexadecimal, and read as decimal when
// every digit is decimal (else -1). False for any other name.
bool ParseNumericGlyphName(const std::string& name, int32_t* hex, int32_t* decimal);


namespace fontprogram {

// The program of a font stream ("FontFile", "FontFile2", "FontFile3"),
// shared per document; null when it cannot be read or files is null.
// textFromToUnicode: the font reads its text from a usable ToUnicode map,
// so a program it loads first is not recognised by its glyph shapes.
PDFFontFile* GetEmbedded(PDFFontFileCollection* files, const pdfl::CosObj& stream, int32_t fontSet, bool recognize,
                         int32_t encodingKind, PDFDocument* document, bool textFromToUnicode = false);
// The program of an installed font file's face; null when it cannot be read.
PDFFontFile* GetByPath(PDFFontFileCollection* files, int32_t faceIndex, const std::string& path);

int32_t FontSet(const PDFFontFile* p);     // -1 unknown
int32_t Weight(const PDFFontFile* p);      // 0 unknown
int32_t WidthClass(const PDFFontFile* p);  // 0 unknown
bool IsFixedPitch(const PDFFontFile* p);
bool HasStraightOutlines(const PDFFontFile* p);
bool HasItalicAngle(const PDFFontFile* p);
int32_t CapHeight(const PDFFontFile* p);  // 1/1000 em, 0 unknown
int32_t XHeight(const PDFFontFile* p);    // 1/1000 em, 0 unknown
// The program's PANOSE bytes (all zero when unknown).
std::array<uint8_t, 10> Panose(const PDFFontFile* p);
// 1/1000 em; -1 unknown.
int32_t SpaceWidth(const PDFFontFile* p);

bool HasGlyphNames(const PDFFontFile* p);
// The first code whose glyph has that name; -2 when none.
int32_t GlyphNameToCode(const PDFFontFile* p, const std::string& name);
// The recognised name of the glyph named name (up to a '.' suffix).
std::optional<std::string> FindRecognizedName(const PDFFontFile* p, const std::string& name);
// The program's derived name for the glyph of that name; the name itself
// when it has none.
std::string MapGlyphName(const PDFFontFile* p, const std::string& name);
// The glyph name of a one-byte code through the code-to-glyph table.
std::optional<std::string> CodeGlyphName(const PDFFontFile* p, int32_t code);
// Derived name of a glyph, else the program's own.
std::optional<std::string> GlyphName(const PDFFontFile* p, int32_t glyph);
bool HasGlyph(const PDFFontFile* p, int32_t glyph);
// Advance in em; box {left, top, right, bottom} in 1/1000 em.
double GlyphAdvance(const PDFFontFile* p, int32_t glyph);
std::array<int32_t, 4> GlyphBox(const PDFFontFile* p, int32_t glyph);
// The glyph of a name: through the name's Unicode, else a glyph of the same
// name up to a '.' suffix; -1 when none.
int32_t GlyphOfName(const PDFFontFile* p, const std::string& name);
// -3 no Unicode map, -1 not in it.
int32_t UnicodeToGlyph(const PDFFontFile* p, int32_t unicode);
// -2 for codes from 256, -3 no symbol-range map, -1 not in it.
int32_t SymbolCodeToGlyph(const PDFFontFile* p, int32_t code);
// The glyph of a one-byte code through the program's own code table (its
// built-in encoding or default character map); -1 when there is none.
int32_t CodeTableGlyph(const PDFFontFile* p, int32_t code);

}  // namespace fontprogram
