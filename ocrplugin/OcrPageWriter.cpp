#include "ocrplugin/OcrPageWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ocrplugin/OcrPluginSupport.h"
#include "platform/image/Image.h"
#include "platform/win/Unicode.h"
#include "writers/MSWordWriter.h"
#include "writers/PageMargins.h"

namespace ocrplugin {
namespace {

constexpr const char* kFaceName = "Times New Roman";
constexpr const char* kMetricFonts[] = {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"};
constexpr char32_t kMeasuredCodePoints = 0x2500;
// The part of the em that x-height and ascenders fill in the face
// (Tesseract's row height): a line's size follows from it.
constexpr double kRowHeightPerEm = 0.90;
// Leading of a line whose pitch is not known (one line in its paragraph).
constexpr double kSingleLinePitch = 1.17;
constexpr int32_t kMinHalfPoints = 8;    // 4 pt
constexpr int32_t kMaxHalfPoints = 400;  // 200 pt
constexpr int32_t kTwipsPerHalfPoint = 10;
// A page's margins, from the written content, stay within these.
constexpr int32_t kMinMargin = 0;
constexpr int32_t kMaxMargin = 1440;
constexpr int32_t kFlowSlack = 144;  // room a flowing paragraph keeps on the right
// The largest spacing of a space between two words (the field's limit).
constexpr int32_t kMaxSpacing = 1584;

int32_t ToTwips(int32_t pixels, double scale) { return static_cast<int32_t>(std::lround(pixels * scale)); }

std::u16string Utf16(const std::string& text) { return win::Utf8ToUtf16(text); }

std::string LineText(const OcrLine& line) {
  std::string text;
  for (const OcrWord& w : line.words) {
    if (!text.empty()) text += ' ';
    text += w.text;
  }
  return text;
}

// The size of a paragraph's text in half-points: from the median of its
// lines' row heights.
int32_t ParagraphHalfPoints(const OcrParagraph& p, double twipsPerPixel) {
  std::vector<float> heights;
  for (const OcrLine& l : p.lines)
    if (l.rowHeight > 0) heights.push_back(l.rowHeight);
  if (heights.empty())
    for (const OcrLine& l : p.lines) heights.push_back(static_cast<float>(l.box.Height()) * 0.75f);
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const double em = heights[heights.size() / 2] / kRowHeightPerEm * twipsPerPixel;
  return std::clamp(static_cast<int32_t>(std::lround(em / kTwipsPerHalfPoint)), kMinHalfPoints, kMaxHalfPoints);
}

}  // namespace

GlyphWidths::GlyphWidths() : widths_(kMeasuredCodePoints, 0) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  for (const char* path : kMetricFonts) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) continue;
    const double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    int64_t sum = 0, count = 0;
    for (char32_t c = 0x20; c < kMeasuredCodePoints; ++c) {
      const FT_UInt glyph = FT_Get_Char_Index(face, c);
      if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) continue;
      widths_[c] = static_cast<int32_t>(std::lround(face->glyph->advance.x * 1000.0 / unitsPerEm));
      if (c >= 'a' && c <= 'z') sum += widths_[c], ++count;
    }
    if (count > 0) average_ = static_cast<int32_t>(sum / count);
    FT_Done_Face(face);
    break;
  }
  FT_Done_FreeType(library);
}

GlyphWidths::~GlyphWidths() = default;

int32_t GlyphWidths::Measure(const std::string& text) const {
  int32_t width = 0;
  for (char16_t c : win::Utf8ToUtf16(text)) {
    const int32_t w = c < widths_.size() ? widths_[c] : 0;
    width += w > 0 ? w : average_;
  }
  return width;
}

void OcrPageWriter::WritePage(const OcrPage& page, const imaging::Image& image, const PageGeometry& g,
                              bool plainLayout, bool last) {
  // Margins: the space the written content leaves around it.
  PixelBox content;
  bool any = false;
  for (const OcrBlock& b : page.blocks) {
    if (b.picture) continue;
    content = any ? PixelBox{std::min(content.left, b.box.left), std::min(content.top, b.box.top),
                             std::max(content.right, b.box.right), std::max(content.bottom, b.box.bottom)}
                  : b.box;
    any = true;
  }
  auto margin = [](int32_t twips) { return std::clamp(twips, kMinMargin, kMaxMargin); };
  int32_t left = 720, top = 720, right = 720, bottom = 720;
  if (any) {
    left = margin(ToTwips(content.left, g.twipsPerPixelX));
    top = margin(ToTwips(content.top, g.twipsPerPixelY));
    right = margin(g.width - ToTwips(content.right, g.twipsPerPixelX));
    bottom = margin(g.height - ToTwips(content.bottom, g.twipsPerPixelY));
  }
  int32_t margins[4] = {left, top, right, bottom};
  FitMarginsToPage(g.width, g.height, margins);
  left = margins[0], top = margins[1], right = margins[2], bottom = margins[3];
  writer_.BeginPage(g.width, g.height, left, top, right, bottom);

  if (!page.HasText()) {
    // Nothing read with confidence: the page stays the picture it was.
    bool wholePage = false;
    for (const OcrBlock& b : page.blocks) wholePage = wholePage || b.picture;
    if (wholePage) WritePicture(image, {0, 0, image.GetWidth(), image.GetHeight()}, g, 0);
    writer_.EndPage(last);
    return;
  }

  int32_t z = 0;
  for (const OcrBlock& b : page.blocks)
    if (b.picture) WritePicture(image, b.box, g, z++);
  if (plainLayout) {
    WritePlainText(page, g, left, top, right, bottom);
  } else {
    for (const OcrBlock& b : page.blocks)
      if (!b.picture) WriteExactText(b, g);
  }
  writer_.EndPage(last);
}

void OcrPageWriter::WritePicture(const imaging::Image& image, const PixelBox& box, const PageGeometry& g,
                                 int32_t zOrder) {
  const PixelBox clip{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, image.GetWidth()),
                      std::min(box.bottom, image.GetHeight())};
  if (clip.Empty()) return;
  const bool whole = clip.Width() == image.GetWidth() && clip.Height() == image.GetHeight();
  std::optional<std::vector<uint8_t>> png;
  if (whole) {
    png = image.Encode(imaging::Format::kPng);
  } else {
    imaging::Image part = image;
    if (!part.Crop(clip.left, clip.top, clip.right, clip.bottom)) return;
    part.SetXDpi(image.GetXDpi());
    part.SetYDpi(image.GetYDpi());
    png = part.Encode(imaging::Format::kPng);
  }
  if (!png) return;
  MSWordPicture picture;
  picture.left = ToTwips(clip.left, g.twipsPerPixelX);
  picture.top = ToTwips(clip.top, g.twipsPerPixelY);
  picture.right = whole ? g.width : ToTwips(clip.right, g.twipsPerPixelX);
  picture.bottom = whole ? g.height : ToTwips(clip.bottom, g.twipsPerPixelY);
  picture.pixelWidth = clip.Width();
  picture.pixelHeight = clip.Height();
  picture.kind = 2;
  picture.data = png->data();
  picture.size = static_cast<int32_t>(png->size());
  picture.zOrder = zOrder;
  writer_.DrawPicture(&picture, nullptr);
}

// Each word at its place: the spacing of its letters fits it to its width,
// and the spacing of the space before the next word reaches that word.
void OcrPageWriter::WriteFittedLine(const OcrLine& line, int32_t halfPoints, double twipsPerPixel) {
  const int32_t size = halfPoints * kTwipsPerHalfPoint;
  const int32_t spaceWidth = static_cast<int32_t>(int64_t{widths_.Measure(" ")} * size / 1000);
  // What the last word fell short of its width (or went beyond it): the
  // next space makes up for it.
  int32_t shortfall = 0;
  for (size_t i = 0; i < line.words.size(); ++i) {
    const OcrWord& word = line.words[i];
    if (i > 0) {
      const int32_t gap = ToTwips(word.box.left - line.words[i - 1].box.right, twipsPerPixel);
      WriteLine(" ", halfPoints, std::clamp(gap - spaceWidth + shortfall, -spaceWidth / 2, kMaxSpacing));
    }
    const int32_t natural = static_cast<int32_t>(int64_t{widths_.Measure(word.text)} * size / 1000);
    const int32_t wanted = ToTwips(word.box.Width(), twipsPerPixel);
    const int32_t letters = std::max<int32_t>(1, static_cast<int32_t>(Utf16(word.text).size()));
    // Letters spaced wider than this read as single letters: the rest of
    // the width goes to the space after the word.
    const int32_t spacing = std::clamp((wanted - natural) / letters, -size / 8, size / 16);
    shortfall = wanted - (natural + letters * spacing);
    WriteLine(word.text, halfPoints, spacing);
  }
}

void OcrPageWriter::WriteLine(const std::string& text, int32_t halfPoints, int32_t spacing) {
  MSWordCharFormat chars;
  chars.size = halfPoints;
  std::snprintf(chars.faceName, sizeof chars.faceName, "%s", kFaceName);
  chars.familyClass = 1;
  chars.scale = 100;
  chars.spacing = spacing;
  writer_.SetCharFormat(&chars);
  const std::u16string words = Utf16(text);
  writer_.WriteText(words.c_str());
}

// A text block as a text box at its place, one paragraph per line, each
// line at its baseline's distance from the one before and fitted to its
// width with the character spacing.
void OcrPageWriter::WriteExactText(const OcrBlock& block, const PageGeometry& g) {
  const double sx = g.twipsPerPixelX, sy = g.twipsPerPixelY;
  MSWordTextBox box;
  box.shapeLeft = box.textLeft = ToTwips(block.box.left, sx);
  box.shapeTop = box.textTop = ToTwips(block.box.top, sy);
  // A little room on the right: the face may set the text a bit wider.
  box.shapeRight = box.textRight = std::min(g.width, ToTwips(block.box.right, sx) + ToTwips(block.box.Width(), sx) / 20);
  box.shapeBottom = box.textBottom = ToTwips(block.box.bottom, sy);
  box.lineColor = kNoColor;
  box.fitShapeToText = 1;
  writer_.BeginTextBox(&box);
  int32_t previousBaseline = -1;
  for (const OcrParagraph& p : block.paragraphs) {
    const int32_t halfPoints = ParagraphHalfPoints(p, sy);
    const int32_t sizeTwips = halfPoints * kTwipsPerHalfPoint;
    for (size_t i = 0; i < p.lines.size(); ++i) {
      const OcrLine& line = p.lines[i];
      const int32_t baseline = ToTwips(line.baseline, sy);
      // The pitch of the paragraph's lines; the first line of a paragraph
      // that follows another takes the rest of the distance as space before.
      int32_t pitch = static_cast<int32_t>(std::lround(sizeTwips * kSingleLinePitch));
      if (p.lines.size() > 1) {
        const OcrLine& a = p.lines[i > 0 ? i - 1 : 0];
        const OcrLine& b = p.lines[i > 0 ? i : 1];
        pitch = std::max(ToTwips(b.baseline - a.baseline, sy), sizeTwips);
      }
      MSWordParaFormat para;
      para.left = ToTwips(line.box.left, sx);
      para.top = ToTwips(line.box.top, sy);
      para.right = box.textRight;
      para.bottom = ToTwips(line.box.bottom, sy);
      para.leftIndent = std::max(0, para.left - box.textLeft);
      para.lineSpacing = pitch;
      if (previousBaseline < 0) {
        // The first line's baseline lies where the box's top and the line's
        // pitch put it; what is above the line moves the box's content down.
        para.spaceBefore = std::max(0, baseline - box.textTop - pitch * 4 / 5);
      } else {
        para.spaceBefore = std::max(0, baseline - previousBaseline - pitch);
      }
      previousBaseline = baseline;
      if (!writer_.BeginParagraph(&para)) continue;
      WriteFittedLine(line, halfPoints, sx);
      writer_.EndParagraph(false);
    }
  }
  writer_.EndTextBox();
}

// The plain layout: the page's text as one flow of paragraphs in reading
// order, each at its distance from the one before and its indent.
void OcrPageWriter::WritePlainText(const OcrPage& page, const PageGeometry& g, int32_t marginLeft, int32_t marginTop,
                                   int32_t marginRight, int32_t marginBottom) {
  const double sx = g.twipsPerPixelX, sy = g.twipsPerPixelY;
  writer_.BeginFlowArea(marginLeft, marginTop, g.width - marginRight, g.height - marginBottom);
  std::vector<const OcrParagraph*> paragraphs;
  for (const OcrBlock& b : page.blocks)
    if (!b.picture)
      for (const OcrParagraph& p : b.paragraphs) paragraphs.push_back(&p);
  int32_t previousBottom = marginTop;
  for (size_t k = 0; k < paragraphs.size(); ++k) {
    const OcrParagraph& p = *paragraphs[k];
    const int32_t halfPoints = ParagraphHalfPoints(p, sy);
    MSWordParaFormat para;
    para.left = ToTwips(p.box.left, sx);
    para.top = ToTwips(p.box.top, sy);
    para.right = std::min(g.width - marginRight + kFlowSlack, ToTwips(p.box.right, sx) + kFlowSlack);
    para.bottom = ToTwips(p.box.bottom, sy);
    para.leftIndent = std::max(0, para.left - marginLeft);
    para.spaceBefore = std::max(0, para.top - previousBottom);
    previousBottom = std::max(previousBottom, para.bottom);
    if (!writer_.BeginParagraph(&para)) continue;
    std::string text;
    for (const OcrLine& l : p.lines) {
      // A word broken at the line's end is joined again.
      const bool hyphen = text.size() > 1 && text.back() == '-' &&
                          std::isalpha(static_cast<unsigned char>(text[text.size() - 2]));
      if (hyphen)
        text.pop_back();
      else if (!text.empty())
        text += ' ';
      text += LineText(l);
    }
    WriteLine(text, halfPoints, 0);
    writer_.EndParagraph(k + 1 == paragraphs.size());
  }
  writer_.EndFlowArea();
}

}  // namespace ocrplugin
