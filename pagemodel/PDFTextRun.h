// PDFTextRun: one character of the page content (its UTF-16 text, one or
// more code units) in one font, size, colour, render mode and direction.
// The lines of a page are chains of runs. A run is made by the text reader
// in page space, mapped once into twips by its domain, then edited in twips
// by the layout passes, and finally written with the character format it
// builds for itself (GetCharFormat).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/PDFObject.h"

class TextRunFont;
struct MSWordCharFormat;

// True for the characters every text pass counts as blank: U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+180E, U+2000..U+200C, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool IsWhitespaceChar(char16_t c);
// Characters of the Chinese, Japanese and Korean scripts (ideographs, kana,
// hangul, their punctuation and full-width forms, and the high surrogates
// of the ideograph planes), which the word processor sets in a run's East
// Asian font.
bool IsEastAsianChar(char16_t c);

// Character attributes, set by the reader (colour, paint, free-standing,
// fake bold, oblique, small caps) and by the layout passes (underline,
// strike, shadow, sub- and superscript).
struct tTextAttributes {
  int32_t underline = 0;
  int32_t strike = 0;
  int32_t shadow = 0;
  int32_t subscript = 0;
  int32_t superscript = 0;
  int32_t shadowColor = 0;
  int32_t shadowDx = 0;
  int32_t shadowDy = 0;
  int32_t textColor = 0;
  int32_t filled = 0;
  int32_t stroked = 0;
  int32_t freeStanding = 0;  // written on its own as WordArt, kept out of lines
  int32_t fakeBold = 0;      // filled and stroked in the same colour
  int32_t oblique = 0;       // sheared text
  int32_t smallCaps = 0;
  // Set in vertical writing: the glyph stands upright in a column read from
  // the top (orientation 1, rotation 0, free-standing).
  int32_t verticalWriting = 0;
  friend bool operator==(const tTextAttributes&, const tTextAttributes&) = default;
};

enum PDFTextOrientation : int32_t {
  kTextHorizontal = 0,
  kTextVertical1 = 1,  // turned by 90 degrees one way
  kTextVertical2 = 2,  // turned by 90 degrees the other way
  kTextOtherAngle = 3,
};

class PDFTextRun : public PDFObject {
 public:
  using FixedQuad = std::array<pdfl::ASFixedPoint, 4>;

  PDFTextRun() : PDFObject(PDFOBJ_TEXTRUN) {}
  ~PDFTextRun() override;

  // Copies every field but the anchored objects; null when out of memory.
  std::unique_ptr<PDFObject> Clone() const override;
  bool IsOpaque() const override;
  bool IsStroked() const override;  // render modes 1, 2, 5, 6
  bool IsFilled() const override;   // render modes 0, 2, 4, 6
  // Maps origin, quad and glyph box into twips; derives size (whole
  // half-points, at least 10 twips), space width and trailing spacing, then
  // the line box. A null matrix counts as the identity.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;

  // The box from the font's ascent to its descent, for horizontal runs
  // whose font gives both.
  void UpdateLineBox();
  // Stretches the quad to the start of the next run in the chain and sets
  // trailingSpacing to the gap less the space width.
  void UpdateTrailingSpacing();
  // At least one character, all blank; noUnicode runs only when admitted.
  bool IsBlank(bool includeNoUnicode) const;
  // The face name begins with "Wingdings" or "Webdings" (any case).
  bool HasDingbatFont() const;
  bool IsBold() const;
  bool IsItalic() const;
  // Fills the writer's character format; referenceBaseline is the baseline
  // (twips) of the line's main run, from which raise and lowering are
  // measured. Needs a font (runs without one are not written).
  void GetCharFormat(MSWordCharFormat* format, int32_t referenceBaseline) const;
  // Makes a space run S between this run and next (same orientation, 0..2)
  // and links this -> S -> next. The result is S, which no domain owns yet:
  // the caller appends it (dropping it unlinks it again). Null, and nothing
  // changed, when the runs do not qualify or memory runs out.
  std::unique_ptr<PDFTextRun> InsertSpaceRun(PDFTextRun* next);
  // For a horizontal run followed by the horizontal chain head next: a space
  // run after this one, linked this -> S -> next, handed to the caller as
  // above. When this run is blank the two are linked directly and the
  // result is null; null too when they do not qualify.
  std::unique_ptr<PDFTextRun> AppendSpaceRun(PDFTextRun* next);
  // ---- Operations on a line chain given by its head (LineChains.cpp) ----

  struct ChainRange {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  };
  struct ChainGeometry {
    IntPoint midpoint;
    int32_t length = 0;
    int32_t height = 0;
  };
  struct ChainMeasure {
    int32_t width = 0;  // -1 when the chain cannot be measured
    int32_t scaledWidth = 0;
    int32_t trailingSum = 0;
    int32_t negativeTrailingSum = 0;
  };
  // x range along the line and y range of the runs (glyph boxes, line
  // boxes or corners).
  static ChainRange GetChainBounds(const PDFTextRun* head, bool useGlyphBoxes);
  // Both at once, in one walk of the chain.
  static void GetChainBounds(const PDFTextRun* head, ChainRange* withGlyphBoxes, ChainRange* withoutGlyphBoxes);
  static ChainGeometry GetChainGeometry(const PDFTextRun* head);
  // Baseline and size of the chain's first largest run; false (baseline of
  // the head, size 0) for a head that is not horizontal.
  static bool GetChainMainBaseline(const PDFTextRun* head, int32_t* baseline, int32_t* largestSize);
  // Width of the chain's text in the fonts' metrics (twips).
  static ChainMeasure MeasureChain(const PDFTextRun* head);
  // Width up to the first break opportunity; false when not horizontal.
  static bool MeasureFirstWord(PDFTextRun* head, int32_t* width);
  // Spreads amount (twips) over the chain's trailing spacings.
  static void DistributeSpacing(int32_t amount, PDFTextRun* head);
  static int CountChainVisibleChars(const PDFTextRun* head);
  static int CountRightToLeftChars(const PDFTextRun* head);
  static bool HasBreakOpportunity(const PDFTextRun* run);
  static bool IsPunctuationRun(const PDFTextRun* run);
  static bool HasDotLeader(const PDFTextRun* head);
  // List markers at the head; after (may be null) receives the first run of
  // the text that follows the marker.
  static bool IsBulletMarker(const PDFTextRun* head, const PDFTextRun** after);
  static bool IsNumberingMarker(const PDFTextRun* head, const PDFTextRun** after);
  // Of each group of consecutive blank runs only the first stays, stretched
  // to the next run; the others are removed.
  static void CollapseChainBlanks(PDFTextRun* head);
  // Replaces the head's line record; null (and none kept) for a head that
  // is not horizontal or when memory runs out.
  static FLOWING_LINE_DESC* BuildLineDesc(PDFTextRun* head);
  // The last run of the chain through run.
  static PDFTextRun* ChainTail(PDFTextRun* run);

  // Sequence-id order for sorting (-1, 0, 1).
  static int CompareSequenceIds(const PDFObject* a, const PDFObject* b) { return ::CompareSequenceIds(a, b); }

  // Text with its length in UTF-16 units.
  void SetText(std::u16string value) { text = std::move(value); }
  uint32_t Length() const { return static_cast<uint32_t>(text.size()); }

  FixedQuad quad{};  // top-left, top-right, bottom-right, bottom-left
  FixedQuad glyphBox{};
  IntQuad glyphBoxTwips{};
  uint8_t hasGlyphBox = 0;
  IntQuad lineBox{};
  uint8_t hasLineBox = 0;
  // Start of the baseline: 16.16 page space before Transform, twips after.
  int32_t originX = 0;
  int32_t baseline = 0;
  std::u16string text;
  std::array<pdfl::ASFixed, 4> textMatrix{};  // a, b, c, d
  std::array<pdfl::ASFixed, 2> textOrigin{};  // h, v, untransformed
  pdfl::ASFixed fontSize = 0;                 // points
  pdfl::ASFixed hSize = 0;
  pdfl::ASFixed hScale = 0;    // percent
  pdfl::ASFixed rotation = 0;  // degrees, 0 <= rotation < 360
  int32_t orientation = kTextHorizontal;
  tTextAttributes attributes;
  const TextRunFont* font = nullptr;  // not owned
  pdfl::ASFixed letterSpacing = 0;
  pdfl::ASFixed spaceWidthPoints = 0;
  int32_t spaceWidth = 0;  // twips
  int32_t size = 0;        // twips, a multiple of 10
  int32_t renderMode = 0;
  int32_t charCode = -1;
  uint8_t noUnicode = 0;
  int32_t creationId = -1;
  // Objects anchored inline at this run; not owned.
  std::vector<PDFObject*> anchoredObjects;
  int32_t trailingSpacing = 0;  // twips
  int32_t scaleOverride = 0;    // percent, 0 none
  int32_t raiseOverride = 0;    // half-points
  uint8_t hasRaiseOverride = 0;
  // The record of the line this run heads; owned, not copied by Clone.
  std::unique_ptr<FLOWING_LINE_DESC> lineDesc;

 private:
  void CopyRunFields(const PDFTextRun& source);
};
