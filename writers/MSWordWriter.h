// The one output interface of the converter: the conversion driver and the
// emission describe each page to an MSWordWriter as a sequence of calls
// (pages, text boxes, flow areas, paragraphs, paths, pictures, WordArt and
// tables). DocWriter, ExcelWriter and RTFWriter implement it.
//
// Units: geometry in page twips (origin at the page's top left corner, y
// growing downwards); line widths in EMU (635 per twip); opacities, miter
// limits and rotations in 16.16 fixed point (0x10000 = 1.0 or one degree).
// Text is NUL-terminated UTF-16; names, hyperlinks and document properties
// are NUL-terminated 8-bit strings (Windows-1252). Output paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// A colour as 0x00BBGGRR. Where a field says so, kNoColor (-1) means none.
using COLORREF = std::uint32_t;
inline constexpr COLORREF kNoColor = 0xFFFFFFFFu;

// Builds a COLORREF from its red, green and blue components.
constexpr COLORREF MakeColorRef(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// The Unicode ranges and code pages a font covers: four Unicode-range words,
// then two code-page words.
struct FONTSIGNATURE {
  std::uint32_t fsUsb[4] = {};
  std::uint32_t fsCsb[2] = {};
};

// MSWordCharFormat::size when no size is given.
inline constexpr std::int32_t kCharFormatSizeNotGiven = INT32_MIN;

// Character format, built by the caller from a text run. All fields start at
// zero (null hyperlink); callers fill what they know.
struct MSWordCharFormat {
  std::int32_t size = 0;           // half-points; kCharFormatSizeNotGiven: not given
  char faceName[128] = {};         // Windows face name, NUL-terminated
  // Windows face name for the text's Chinese, Japanese and Korean
  // characters, NUL-terminated; empty when the run gives none.
  char eastAsianFaceName[128] = {};
  std::uint8_t panose[10] = {};    // PANOSE classification
  std::int32_t familyClass = 0;    // 1 serif, 2 sans, 3 fixed, 4 script, 6 symbol, 0 unknown
  FONTSIGNATURE fontSignature;
  std::int32_t bold = 0;
  std::int32_t italic = 0;
  std::int32_t underline = 0;      // underline kind, 1 single
  std::int32_t strike = 0;
  std::int32_t smallCaps = 0;
  std::int32_t caps = 0;
  std::int32_t shadow = 0;
  std::int32_t subscript = 0;
  std::int32_t superscript = 0;
  COLORREF shadowColor = 0;
  std::int32_t shadowDx = 0;       // EMU
  std::int32_t shadowDy = 0;       // EMU
  std::int32_t raise = 0;          // half-points, positive up
  std::int32_t spacing = 0;        // extra character spacing, twips
  std::int32_t scale = 0;          // horizontal scale in percent, 100 normal
  std::uint8_t fixedPitch = 0;
  COLORREF color = 0;
  // Link target or null; "bkm://name" links to a bookmark of the output
  // document, anything else is an external address. Not owned.
  const char* hyperlink = nullptr;
  std::int32_t fontMetric = 0;     // font metric scaled to size (1/1000 em * size / 1000)
};

// Paragraph format.
struct MSWordParaFormat {
  std::int32_t left = 0;           // the paragraph's box on the page
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t firstIndent = 0;    // relative to the left indent, may be negative
  std::int32_t leftIndent = 0;
  std::int32_t rightIndent = 0;
  std::int32_t spaceBefore = 0;
  std::int32_t spaceAfter = 0;
  std::int32_t lineSpacing = 0;    // exact line pitch; 0 not given
  std::int32_t direction = 0;      // 0 left to right, 1 top to bottom, 2 bottom to top; others refused
  std::int32_t alignment = 0;      // 0 left, 1 centre, 2 right, 3 justified; others none
};

// A text box shape.
struct MSWordTextBox {
  std::int32_t shapeLeft = 0;
  std::int32_t shapeTop = 0;
  std::int32_t shapeRight = 0;
  std::int32_t shapeBottom = 0;
  std::int32_t textLeft = 0;       // the shape box, inset by half the border width when bordered
  std::int32_t textTop = 0;
  std::int32_t textRight = 0;
  std::int32_t textBottom = 0;
  std::int32_t marginLeft = 0;     // inner margins
  std::int32_t marginTop = 0;
  std::int32_t marginRight = 0;
  std::int32_t marginBottom = 0;
  std::int32_t shapeId = -1;       // -1: create a new shape; else a shape created earlier whose text follows
  std::uint8_t lineOn = 0;
  COLORREF lineColor = 0;          // kNoColor for a domain that is not a text box
  std::int32_t lineWidth = 0;      // twips
  std::uint8_t fillOn = 0;
  COLORREF fillColor = 0;
  std::uint8_t shadowOn = 0;
  COLORREF shadowColor = 0;
  std::int32_t shadowDx = 0;       // twips
  std::int32_t shadowDy = 0;
  std::int32_t alignment = 0;      // 0 left, 1 centre, 2 right; others none
  std::uint8_t fitShapeToText = 0; // the shape grows with its text
  // The text runs in columns from top to bottom, the columns from right to
  // left, East Asian characters upright (vertical writing).
  std::uint8_t verticalText = 0;
};

// A picture.
struct MSWordPicture {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t pixelWidth = 0;
  std::int32_t pixelHeight = 0;
  std::int32_t kind = 0;           // 0 packed DIB, 1 JPEG, 2 PNG
  const unsigned char* data = nullptr;  // not owned; the writer copies it
  std::int32_t size = 0;           // byte count of data
  std::int32_t flipH = 0;
  std::int32_t flipV = 0;
  std::int32_t rotation = 0;       // 16.16 degrees
  COLORREF transparentColor = kNoColor;
  std::int32_t zOrder = -1;        // stacking position, -1 none
  std::uint8_t inFront = 0;
  // Filled by the writer during DrawPicture; callers set them to 0.
  std::uint8_t relative = 0;
  std::int32_t referenceTop = 0;
  std::uint8_t behindText = 0;
};

// One table cell; left and right are relative to the table's x.
struct MSWordTableCell {
  std::int32_t left = 0;
  std::int32_t right = 0;
  COLORREF background = kNoColor;  // kNoColor: no shading
  std::uint8_t hasLeft = 0;
  std::uint8_t hasTop = 0;
  std::uint8_t hasRight = 0;
  std::uint8_t hasBottom = 0;
  std::int32_t leftWidth = 0;      // twips
  std::int32_t topWidth = 0;
  std::int32_t rightWidth = 0;
  std::int32_t bottomWidth = 0;
  COLORREF leftColor = 0;
  COLORREF topColor = 0;
  COLORREF rightColor = 0;
  COLORREF bottomColor = 0;
  std::int32_t rowSpan = 1;
  std::int32_t colSpan = 1;
  std::uint8_t covered = 0;        // under a cell of an earlier row that spans into it
};

// The writer interface. A writer is closed until Open succeeds; Close writes
// everything collected and releases the file (also the cancel path; with
// nothing open it only resets). Operations other than Open report no failure:
// they drop what cannot be written.
class MSWordWriter {
 public:
  virtual ~MSWordWriter() = default;

  // Closes whatever is open, then creates the output file at the UTF-8 path.
  // False when it cannot be created; nothing stays open then.
  virtual bool Open(const std::string& path) = 0;
  virtual void Close() = 0;

  // Document properties; each keeps its own copy, a later call replaces it.
  virtual void SetCreator(const char* text) = 0;
  virtual void SetKeywords(const char* text) = 0;
  virtual void SetAuthor(const char* text) = 0;
  virtual void SetSubject(const char* text) = 0;
  virtual void SetTitle(const char* text) = 0;

  // False once something could not be represented completely.
  virtual bool IsOutputComplete() = 0;

  virtual void BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight,
                         int marginBottom) = 0;
  virtual void EndPage(bool last) = 0;

  virtual void BeginPath() = 0;
  virtual void EndPath(bool behindText, const char* hyperlink) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) = 0;
  virtual void ClosePath() = 0;

  // The .doc writer may rewrite the face name inside the record.
  virtual void SetCharFormat(MSWordCharFormat* format) = 0;
  // False, and nothing begun, for a bad direction or a box wholly off the page.
  virtual bool BeginParagraph(const MSWordParaFormat* format) = 0;
  virtual int WriteText(const char16_t* text) = 0;
  virtual void EndParagraph(bool continued) = 0;

  // Returns the shape id, or -1 when no shape could be made.
  virtual int BeginTextBox(const MSWordTextBox* box) = 0;
  virtual void EndTextBox() = 0;

  // Fills the writer's own fields of the record; nothing for null data or size 0.
  virtual void DrawPicture(MSWordPicture* picture, const char* hyperlink) = 0;
  virtual void DrawWordArt(int left, int top, int right, int bottom, const MSWordCharFormat* format,
                           int rotation, int zOrder, const char16_t* text, const char* hyperlink) = 0;

  virtual void SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on,
                            COLORREF color, int opacity) = 0;
  virtual void SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight,
                            int pictureKind, const unsigned char* pictureData, int pictureSize) = 0;

  virtual void BeginTable(int x, int y) = 0;
  virtual void EndTable() = 0;
  virtual void BeginTableRow() = 0;
  virtual void EndTableRow(int height, bool lastRow) = 0;
  virtual void BeginTableCell() = 0;
  virtual void EndTableCell(const MSWordTableCell* cell) = 0;
  virtual void SetCellPadding(int left, int top, int right, int bottom) = 0;

  virtual void BeginFlowArea(int left, int top, int right, int bottom) = 0;
  virtual void EndFlowArea() = 0;
};
