// The Rich Text Format implementation of MSWordWriter. Pages become
// sections, paragraphs become absolutely positioned frames (outside a flow
// area) or flowing paragraphs, paths, pictures, text boxes and WordArt become
// "{\shp" groups with OfficeArt shape properties, and tables become rows
// whose definition follows their cells.
//
// The header is written to the file at Open; the body is collected in memory
// while the pages are written, because the font and colour tables that
// precede it grow with it. Close writes the information group, the tables,
// the body and the closing brace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/MSWordWriter.h"

class RTFWriter : public MSWordWriter {
 public:
  // Largest page side written, in twips: word processors refuse larger
  // paper (about 16.5 inches).
  static constexpr std::int32_t kMaxPageSize = 23820;
  // The path array starts with room for this many points and doubles; it
  // never holds more than kMaxPathPoints (further points are dropped).
  static constexpr std::size_t kInitialPathPoints = 1024;
  static constexpr std::size_t kMaxPathPoints = std::size_t{1} << 24;
  // Largest count of one merged path segment (13 bits of the info word).
  static constexpr std::uint16_t kMaxSegmentCount = 8191;

  // Kinds of a path point (top three bits of its info word).
  enum PointKind : std::uint16_t { kLineTo = 0, kCurveTo = 1, kMoveTo = 2, kClose = 3, kControl = 7 };

  // One font-table entry.
  struct RTFFont {
    char faceName[128] = {};
    std::uint8_t panose[10] = {};
    // 0 \fnil, 1 \froman, 2 \fswiss, 3 \fmodern, 4 \fscript, 5 \fdecor,
    // 6 \ftech, 7 \fbidi, anything else no family word.
    std::int32_t family = 1;
    std::uint8_t fixedPitch = 0;
  };

  struct PathPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t info = 0;  // kind << 13 | count
    std::uint16_t Kind() const { return static_cast<std::uint16_t>(info >> 13); }
    std::uint16_t Count() const { return static_cast<std::uint16_t>(info & 0x1FFF); }
  };

  RTFWriter();
  ~RTFWriter() override;
  RTFWriter(const RTFWriter&) = delete;
  RTFWriter& operator=(const RTFWriter&) = delete;

  bool Open(const std::string& path) override;
  void Close() override;

  void SetCreator(const char* text) override;
  void SetKeywords(const char* text) override;
  void SetAuthor(const char* text) override;
  void SetSubject(const char* text) override;
  void SetTitle(const char* text) override;

  bool IsOutputComplete() override { return true; }

  void BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom) override;
  void EndPage(bool last) override;

  void BeginPath() override;
  void EndPath(bool behindText, const char* hyperlink) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) override;
  void ClosePath() override;

  void SetCharFormat(MSWordCharFormat* format) override;
  bool BeginParagraph(const MSWordParaFormat* format) override;
  int WriteText(const char16_t* text) override;
  void EndParagraph(bool continued) override;

  int BeginTextBox(const MSWordTextBox* box) override;
  void EndTextBox() override;

  void DrawPicture(MSWordPicture* picture, const char* hyperlink) override;
  void DrawWordArt(int left, int top, int right, int bottom, const MSWordCharFormat* format, int rotation,
                   int zOrder, const char16_t* text, const char* hyperlink) override;

  void SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on, COLORREF color,
                    int opacity) override;
  void SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight, int pictureKind,
                    const unsigned char* pictureData, int pictureSize) override;

  void BeginTable(int x, int y) override;
  void EndTable() override;
  void BeginTableRow() override;
  void EndTableRow(int height, bool lastRow) override;
  void BeginTableCell() override;
  void EndTableCell(const MSWordTableCell* cell) override;
  void SetCellPadding(int left, int top, int right, int bottom) override;

  void BeginFlowArea(int left, int top, int right, int bottom) override;
  void EndFlowArea() override;

  // An 8-bit (Windows-1252) string escaped for RTF: backslash and braces
  // get a backslash, bytes above 127 become "\uN ?" so that they read the
  // same whatever code page the reader assumes.
  static std::string EscapeAnsi(std::string_view text);
  // UTF-16 text as the body writes it: units below 32 as spaces, printable
  // ASCII as itself (backslash and braces escaped), the rest as "\uN ?".
  static std::string EscapeUnicode(std::u16string_view text);

  // The body collected since Open (for inspection; emptied by Close).
  const std::string& Body() const { return body_; }
  const std::vector<RTFFont>& Fonts() const { return fonts_; }
  const std::vector<COLORREF>& Colors() const { return colors_; }

 private:
  // What was last written since the last "\plain".
  struct CharState {
    std::int32_t bold = 0, italic = 0, underline = 0, strike = 0, smallCaps = 0, caps = 0, shadow = 0;
    std::int32_t superscript = 0, subscript = 0, raise = 0, lower = 0;
    std::int32_t size = 0;
    std::int32_t font = -1;
    std::int32_t color = 0;
    std::int32_t scale = 100;
    std::int32_t expansion = 0;
  };
  struct LineStyle {
    std::int32_t width = 9525;
    std::int32_t dashing = 0;
    std::int32_t join = 2;
    std::int32_t cap = 2;
    std::int32_t miterLimit = 0x80000;
    bool on = true;
    COLORREF color = 0;
    std::int32_t opacity = 0x10000;
  };
  struct FillStyle {
    bool on = true;
    COLORREF color = 0xFFFFFF;
    std::int32_t opacity = 0x10000;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::int32_t pictureKind = 0;
    std::vector<std::uint8_t> picture;  // empty: no fill picture
  };

  void Append(std::string_view text);
  void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Property(const char* name, std::int64_t value);
  void TextProperty(const char* name, std::string_view escaped);
  void HyperlinkProperty(const char* hyperlink);
  void FillProperties();
  void LineProperties();
  void WriteHex(const std::uint8_t* data, std::size_t size);
  void WriteBodyText(std::u16string_view text, bool expand);
  void ResetCharState() { chars_ = CharState{}; }
  int FontIndex(const MSWordCharFormat& format);
  int ColorIndex(COLORREF color);
  bool OnPage(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const;
  void AddPoint(std::int32_t x, std::int32_t y, std::uint16_t kind, std::uint16_t count);
  void WriteDocument();
  void ResetDocumentState();

  std::FILE* file_ = nullptr;
  std::string body_;
  std::vector<RTFFont> fonts_;
  std::vector<COLORREF> colors_;

  std::int32_t pageWidth_ = kMaxPageSize;
  std::int32_t pageHeight_ = kMaxPageSize;
  std::int32_t pageCounter_ = 0;
  bool firstSection_ = true;

  CharState chars_;
  std::int32_t letterSpacing_ = 0;
  COLORREF shadowColor_ = 0x808080;
  std::int32_t shadowDx_ = 0;
  std::int32_t shadowDy_ = 0;

  LineStyle line_;
  FillStyle fill_;

  bool recording_ = false;
  std::int32_t currentX_ = 0;
  std::int32_t currentY_ = 0;
  std::vector<PathPoint> path_;

  bool inFlowArea_ = false;
  bool inTextBox_ = false;
  bool textBoxNoParagraph_ = false;
  bool flowAreaBeforeTextBox_ = false;
  bool inTable_ = false;
  std::int32_t tableX_ = 0;
  std::int32_t tableY_ = 0;
  bool rowBegun_ = false;
  bool inCell_ = false;
  std::int32_t rowIndex_ = 0;
  std::vector<MSWordTableCell> rowCells_;

  std::optional<std::string> title_, subject_, keywords_, author_, creator_;
};
