// The text records: logical fonts, EMR_EXTTEXTOUTW and EMR_SMALLTEXTOUT, and
// the text core that turns a run of characters into one PDF text object in
// which every glyph has its own matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/pdfl/PdfWriter.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

constexpr std::uint32_t kEtoOpaque = 0x2;
constexpr std::uint32_t kEtoClipped = 0x4;
constexpr std::uint32_t kEtoGlyphIndex = 0x10;
constexpr std::uint32_t kEtoNoRect = 0x100;
constexpr std::uint32_t kEtoSmallChars = 0x200;
constexpr std::uint32_t kEtoPdy = 0x2000;
constexpr int kGmCompatible = 1;
constexpr std::int32_t kOpaque = 2;
constexpr std::uint32_t kTaUpdateCp = 0x1;
constexpr std::uint32_t kStockSolidBrush = kStockHandleBit | 2;
constexpr std::uint32_t kStockNullPen = kStockHandleBit | 8;
// The slant of a synthesised italic.
constexpr double kItalicSkew = 0.20943951023931953;  // 12 degrees

constexpr std::size_t kLogFontSize = 92;
// Longest run one text record may draw. Every glyph becomes a run of its own
// in the page content (some 80 bytes), so a record claiming millions of
// characters would blow the page up; no printed line comes near this.
constexpr std::uint32_t kMaxTextRun = 65536;

// A matrix x' = a x + c y + e, y' = b x + d y + f, in doubles.
struct Mat {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// first, then second.
Mat Then(const Mat& m, const Mat& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

Mat FromXform(const Xform& x) { return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
Mat FromPage(const PageMatrix& p) { return {p.a, p.b, p.c, p.d, p.e, p.f}; }
Xform ToXform(const Mat& m) {
  return {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
          static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

// A value as 16.16 fixed point, trunc(v x 65536 + 0.5); outside the int32
// range (or not a number) the library's 0x80000000.
std::int32_t ToFixed(double v) {
  const double f = std::trunc(v * 65536 + 0.5);
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

LogFontW ParseLogFontW(std::span<const std::uint8_t> r, std::size_t at) {
  LogFontW lf;
  lf.lfHeight = ReadI32(r, at);
  lf.lfWidth = ReadI32(r, at + 4);
  lf.lfEscapement = ReadI32(r, at + 8);
  lf.lfOrientation = ReadI32(r, at + 12);
  lf.lfWeight = ReadI32(r, at + 16);
  std::uint8_t* bytes[] = {&lf.lfItalic,       &lf.lfUnderline,     &lf.lfStrikeOut, &lf.lfCharSet,
                           &lf.lfOutPrecision, &lf.lfClipPrecision, &lf.lfQuality,   &lf.lfPitchAndFamily};
  for (std::size_t i = 0; i < 8; ++i) *bytes[i] = at + 20 + i < r.size() ? r[at + 20 + i] : 0;
  for (std::size_t i = 0; i < 32; ++i) lf.lfFaceName[i] = static_cast<char16_t>(ReadU16(r, at + 28 + 2 * i));
  return lf;
}

std::vector<std::uint8_t> RectangleRecord(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  std::vector<std::uint8_t> rec(24);
  const std::uint32_t words[] = {EMR_RECTANGLE,
                                 24,
                                 static_cast<std::uint32_t>(l),
                                 static_cast<std::uint32_t>(t),
                                 static_cast<std::uint32_t>(r),
                                 static_cast<std::uint32_t>(b)};
  for (std::size_t i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) rec[4 * i + k] = static_cast<std::uint8_t>(words[i] >> (8 * k));
  return rec;
}

std::vector<std::uint8_t> MoveToRecord(std::int32_t x, std::int32_t y) {
  std::vector<std::uint8_t> rec = RectangleRecord(x, y, 0, 0);
  rec[0] = EMR_MOVETOEX;
  rec[4] = 16;
  rec.resize(16);
  return rec;
}

// A COLORREF component as the 16.16 fraction (c x 65536) / 255.
double Component(std::uint32_t color, int shift) {
  const std::int32_t c = static_cast<std::int32_t>((color >> shift) & 0xFF);
  return (c * 65536 / 255) / 65536.0;
}

// True when count elements of size each, at offset, lie inside the record.
bool InsideRecord(std::span<const std::uint8_t> r, std::uint32_t offset, std::uint32_t count,
                  std::size_t each) {
  return offset <= r.size() && count <= (r.size() - offset) / each;
}

}  // namespace

void PDFPrinter::PlayExtCreateFontIndirectW(std::span<const std::uint8_t> r) {
  if (r.size() < 12 + kLogFontSize) {
    LogSpl2Pdf("EMF EMR_EXTCREATEFONTINDIRECTW: no whole LOGFONTW in the record (s=%zu); skipped\n",
               r.size());
    return;
  }
  GdiObjectEntry e;
  e.handle = ReadU32(r, 8);
  e.kind = kObjFont;
  LogFontW lf = ParseLogFontW(r, 12);
  FontCacheEntry* font = AcquireFont(lf);
  e.font = DCFont{font, lf.lfHeight, lf.lfWidth, lf};
  objects_.push_back(std::move(e));
}

void PDFPrinter::PlayExtTextOutW(std::span<const std::uint8_t> r) {
  constexpr std::size_t kFixedPart = 76;
  if (r.size() < kFixedPart) {
    LogSpl2Pdf("EMF EMR_EXTTEXTOUTW: record too short (s=%zu); skipped\n", r.size());
    return;
  }
  const int graphicsMode = ReadI32(r, 24);
  const std::int32_t x = ReadI32(r, 36), y = ReadI32(r, 40);
  const std::uint32_t count = ReadU32(r, 44), offString = ReadU32(r, 48), options = ReadU32(r, 52);
  const RectL rect{ReadI32(r, 56), ReadI32(r, 60), ReadI32(r, 64), ReadI32(r, 68)};
  const std::uint32_t offDx = ReadU32(r, 72);
  if (!InsideRecord(r, offString, count, 2)) {
    LogSpl2Pdf("EMF EMR_EXTTEXTOUTW: %u characters at %u do not fit the record (s=%zu); skipped\n", count,
               offString, r.size());
    return;
  }
  if (count > kMaxTextRun) {
    LogSpl2Pdf("EMF EMR_EXTTEXTOUTW: %u characters are more than one run may hold; skipped\n", count);
    return;
  }
  const std::size_t dxEach = (options & kEtoPdy) ? 8 : 4;
  // No offset means no spacing array.
  const bool hasDx = offDx != 0 && count > 0;
  if (hasDx && !InsideRecord(r, offDx, count, dxEach)) {
    LogSpl2Pdf("EMF EMR_EXTTEXTOUTW: %u spacing values at %u do not fit the record (s=%zu); skipped\n", count,
               offDx, r.size());
    return;
  }
  std::vector<char16_t> text(count);
  for (std::uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(ReadU16(r, offString + 2 * i));
  std::vector<std::int32_t> dx;
  if (hasDx) {
    dx.resize(count * (dxEach / 4));
    for (std::size_t i = 0; i < dx.size(); ++i) dx[i] = ReadI32(r, offDx + 4 * i);
  }
  // An empty string is still a string: it gives an empty text object.
  OutputText(x, y, count ? text.data() : u"", hasDx ? dx.data() : nullptr, count, options, &rect,
             graphicsMode);
}

void PDFPrinter::PlaySmallTextOut(std::span<const std::uint8_t> r) {
  const std::int32_t x = ReadI32(r, 8), y = ReadI32(r, 12);
  const std::uint32_t count = ReadU32(r, 16), options = ReadU32(r, 20);
  const int graphicsMode = ReadI32(r, 24);
  const bool hasRect = !(options & kEtoNoRect);
  const std::uint32_t textAt = hasRect ? 52 : 36;
  const std::size_t each = (options & kEtoSmallChars) ? 1 : 2;
  if (r.size() < textAt || !InsideRecord(r, textAt, count, each) || count > kMaxTextRun) {
    LogSpl2Pdf("EMF EMR_SMALLTEXTOUT: %u characters do not fit the record (s=%zu); skipped\n", count,
               r.size());
    return;
  }
  const RectL rect{ReadI32(r, 36), ReadI32(r, 40), ReadI32(r, 44), ReadI32(r, 48)};
  std::vector<std::uint8_t> text(r.begin() + textAt, r.begin() + textAt + count * each);
  // Two-byte characters are read as little-endian units.
  std::vector<char16_t> wide;
  const void* chars = count ? static_cast<const void*>(text.data()) : u"";
  if (each == 2) {
    wide.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) wide[i] = static_cast<char16_t>(ReadU16(r, textAt + 2 * i));
    chars = wide.data();
  }
  OutputText(x, y, chars, nullptr, count, options, hasRect ? &rect : nullptr, graphicsMode);
}

std::array<std::int32_t, 4> PDFPrinter::GetTransformedBounds(int left, int top, int right, int bottom) const {
  const Mat t = current_ ? Then(FromXform(current_->combined), FromPage(pageMatrix_)) : FromPage(pageMatrix_);
  const double corners[4][2] = {{double(left), double(top)},
                                {double(left), double(bottom)},
                                {double(right), double(top)},
                                {double(right), double(bottom)}};
  std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t fx = ToFixed(t.a * corners[i][0] + t.c * corners[i][1] + t.e);
    const std::int32_t fy = ToFixed(t.b * corners[i][0] + t.d * corners[i][1] + t.f);
    if (i == 0 || fx < minX) minX = fx;
    if (i == 0 || fx > maxX) maxX = fx;
    if (i == 0 || fy < minY) minY = fy;
    if (i == 0 || fy > maxY) maxY = fy;
  }
  return {minX, minY, maxX, maxY};
}

bool PDFPrinter::OutputText(int x, int y, const void* text, const std::int32_t* dx, std::uint32_t count,
                            std::uint32_t options, const RectL* rect, int graphicsMode) {
  if (!current_ || page_ < 0 || !document_) return false;
  DCState& s = *current_;

  // The drawing colour: text in a link's marker colour is drawn in the
  // colour it had before it was marked.
  std::uint32_t color = s.textColor & 0xFFFFFF;
  bool linkTarget = false;
  const DOC_HYPERLINK_INFO* link = FindLink(color, &linkTarget, &color);

  // Mirroring: in the compatible mode text is never drawn mirrored.
  Xform mirrored = s.combined;
  std::int32_t escapement = s.font.logFont.lfEscapement;
  if (graphicsMode == kGmCompatible) {
    if (mirrored.eM11 < 0) {
      mirrored.eDx += 2 * mirrored.eM11 * static_cast<float>(x);
      mirrored.eM11 = -mirrored.eM11;
      escapement = -escapement;
    }
    if (mirrored.eM22 < 0) {
      mirrored.eDy += 2 * mirrored.eM22 * static_cast<float>(y);
      mirrored.eM22 = -mirrored.eM22;
      escapement = -escapement;
    }
  }

  // ETO_PDY: x and y advance per character, only x is used.
  const std::size_t dxStride = (options & kEtoPdy) ? 2 : 1;

  // Opaque background rectangle.
  if ((options & kEtoOpaque) && rect) {
    const std::uint32_t background = s.backgroundColor;
    PlaySaveDC();
    PlaySelectObject(kStockSolidBrush);
    PlaySelectObject(kStockNullPen);
    current_->brush.color = background;
    PlayRectangle(RectangleRecord(rect->left, rect->top, rect->right, rect->bottom));
    PlayRestoreDC(-1);
  }
  DCState& st = *current_;

  // Something to draw with.
  FontCacheEntry* entry = st.font.font;
  if (!entry || !entry->fontFile || !text || !entry->font) return false;
  const PDFFontFile& file = *entry->fontFile;

  // Reference point.
  if (st.textAlign & kTaUpdateCp) {
    x = st.currentX;
    y = st.currentY;
  }

  // Em size.
  std::int32_t em = st.font.height;
  if (em == 0)
    em = -16;
  else if (em == -1)
    em = -2;
  else if (em == 1 || em == 2)
    em = 2;

  // Ascent and descent in pixels.
  std::int32_t ascent = 0, descent = 0;
  std::int16_t yMax = 0, yMin = 0;
  const int ppem = file.LookupVdmx(em, &yMax, &yMin);
  if (ppem != 0 && yMax > yMin) {
    ascent = yMax;
    descent = -yMin;
    em = ppem;
  } else {
    const std::int32_t a = entry->ascent, d = entry->descent, u = entry->unitsPerEm;
    if (u <= 0 || a - d <= 0) {
      LogSpl2Pdf("EMF text: the font %s has no usable metrics; text left out\n", entry->faceName);
      return false;
    }
    if (em < 0) {
      em = em == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -em;
      ascent = MulDiv(a, em, u);
      descent = MulDiv(-d, em, u);
    } else {
      ascent = MulDiv(a, em, a - d);
      descent = MulDiv(-d, em, a - d);
      em = MulDiv(u, em, a - d);
    }
  }
  // A zero (or unrepresentable) em leaves nothing to draw and no spacing
  // to divide by.
  if (em <= 0) {
    LogSpl2Pdf("EMF text: em size %d of the font %s; text left out\n", static_cast<int>(em), entry->faceName);
    return false;
  }
  const double emSize = em;

  // Width ratio.
  double ratio = 1;
  bool hasRatio = false;
  if (file.avgCharWidth >= 0 && file.unitsPerEm != 0) {
    const std::int32_t scaled = MulDiv(file.avgCharWidth, em, file.unitsPerEm);
    if (st.font.width != 0 && scaled != 0 && scaled != st.font.width) {
      ratio = static_cast<double>(st.font.width) / scaled;
      hasRatio = true;
    }
  }

  // Characters to glyphs.
  std::vector<char16_t> chars(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    chars[i] = (options & kEtoSmallChars) ? static_cast<char16_t>(static_cast<const std::uint8_t*>(text)[i])
                                          : static_cast<const char16_t*>(text)[i];
  }
  if (!entry->font->IsMultiByte()) return false;
  std::vector<std::uint16_t> glyphs(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (options & kEtoGlyphIndex) {
      if (chars[i] >= file.glyphCount) {
        LogSpl2Pdf("EMF text: glyph %u is not in the font %s (%d glyphs); record skipped\n",
                   static_cast<unsigned>(chars[i]), entry->faceName, static_cast<int>(file.glyphCount));
        return false;
      }
      glyphs[i] = chars[i];
    } else {
      // A damaged character map may name glyphs the font does not have.
      const int g = file.GlyphForChar(chars[i]);
      glyphs[i] = g < 0 || g >= file.glyphCount || g > 0xFFFF ? 0 : static_cast<std::uint16_t>(g);
    }
  }

  // Advances and spacing adjustments.
  std::vector<std::int32_t> adjustment(count, 0);
  std::int64_t total64 = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const double w = file.GetAdvance(glyphs[i]);
    const std::int32_t natural = static_cast<std::int32_t>(std::trunc(emSize * ratio * w + 0.5));
    if (dx) {
      const std::int32_t d = dx[i * dxStride];
      total64 += d;
      adjustment[i] = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(std::int64_t{d} - natural, INT32_MIN, INT32_MAX));
    } else {
      total64 += natural;
    }
  }
  const std::int32_t total =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(total64, INT32_MIN, INT32_MAX));

  // Angles: the run's position turns one way in the y-down logical
  // space, its glyphs the other way in the y-up glyph space.
  const double posAngle = escapement * -std::numbers::pi / 1800;
  const double glyphAngle = escapement * std::numbers::pi / 1800;
  const double ca = std::cos(posAngle), sa = std::sin(posAngle);
  const Mat rotation{
      std::cos(glyphAngle), std::sin(glyphAngle), -std::sin(glyphAngle), std::cos(glyphAngle), 0, 0};

  // Alignment.
  double g = 0, advance = total, m = 0, l = 0;
  switch (st.textAlign & 0x6) {
    case 2:
      g = -static_cast<double>(total);
      advance = -static_cast<double>(total);
      break;
    case 6:
      g = static_cast<double>(-static_cast<std::int64_t>(total) / 2);
      advance = 0;
      break;
    default:
      break;
  }
  switch (st.textAlign & 0x18) {
    case 0:
      m = ascent;
      l = 0;
      break;
    case 8:
      m = -static_cast<double>(descent);
      l = -static_cast<double>(ascent) - descent;
      break;
    case 24:
      m = 0;
      l = -static_cast<double>(ascent);
      break;
    default:
      break;
  }
  // Baseline start and box corner.
  const double bx = x + g * ca - m * sa, by = y + g * sa + m * ca;
  const double cx = x + g * ca - l * sa, cy = y + g * sa + l * ca;

  // The current position follows the run.
  if (st.textAlign & kTaUpdateCp) {
    const double nx = x + advance * ca, ny = y + advance * sa;
    PlayMoveTo(MoveToRecord(static_cast<std::int32_t>(std::clamp(nx, -2147483648.0, 2147483647.0)),
                            static_cast<std::int32_t>(std::clamp(ny, -2147483648.0, 2147483647.0))));
  }

  // The font learns what it drew.
  entry->useCount += static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX - entry->useCount));
  pdfl::PdfWriterFont* font = entry->font;
  for (std::uint32_t i = 0; i < count; ++i) {
    const bool withText = !(options & kEtoGlyphIndex) && glyphs[i] != 0;
    font->UseGlyph(glyphs[i], withText ? std::u16string_view(&chars[i], 1) : std::u16string_view());
  }
  if (!document_->AddPageFont(page_, font)) {
    LogSpl2Pdf("Error code: %ld, Error Message: %s\n", 0L, document_->error().c_str());
    return false;
  }

  // One run per glyph.
  const Mat t = FromXform(mirrored);
  const Mat page = FromPage(pageMatrix_);
  const Mat combined = Then(Then(Mat{emSize, 0, 0, -emSize, 0, 0}, t), page);
  Mat glyphMatrix = Then(rotation, Mat{combined.a, combined.b, combined.c, combined.d, 0, 0});
  const bool italicWanted = st.font.logFont.lfItalic != 0 && entry->systemFont.italic == 0;
  if (italicWanted) glyphMatrix = Then(Mat{1, 0, std::tan(kItalicSkew), 1, 0, 0}, glyphMatrix);
  const bool fakeBold = st.font.logFont.lfWeight >= 700 && entry->systemFont.weight <= 400;
  const Mat position{ca, sa, -sa, ca, bx, by};
  const Mat toPage = Then(t, page);

  // The run's operators; they go into the page inside an element of their
  // own, under the current clip.
  pdfl::PdfContentBuilder c;
  if ((options & kEtoClipped) && rect) {
    // The run is clipped to the rectangle as well.
    PointArray clip;
    AppendRectanglePath(clip, rect->left, rect->top, rect->right, rect->bottom);
    TransformPathPoints(false, clip);
    WritePathOperators(clip, c);
    c.Clip(false);
  }
  const double r = Component(color, 0), gr = Component(color, 8), b = Component(color, 16);
  c.SetFillRgb(r, gr, b);
  c.SetStrokeRgb(r, gr, b);
  c.SetMiterLimit(10);
  c.SetLineWidth(fakeBold ? std::hypot(combined.a, combined.b) / 50 : 0);
  c.BeginText();
  c.SetFont(font->resourceName(), 1);
  if (hasRatio) c.SetHorizontalScale(ratio * 100);
  c.SetTextRender(fakeBold ? 2 : 0);
  double spacing = 0;
  std::int64_t before = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Tc and Tw in em, as the 16.16 quotient the adjustment gives.
    const double adjust =
        static_cast<double>(static_cast<std::int64_t>(adjustment[i]) * 65536 / em) / 65536.0;
    if (i == 0 || adjust != spacing) {
      c.SetCharSpacing(adjust);
      c.SetWordSpacing(adjust);
      spacing = adjust;
    }
    const Mat origin = Then(Then(Mat{1, 0, 0, 1, static_cast<double>(before), 0}, position), toPage);
    c.SetTextMatrix(glyphMatrix.a, glyphMatrix.b, glyphMatrix.c, glyphMatrix.d, origin.e, origin.f);
    c.ShowGlyphs({glyphs[i]});
    before += dx ? dx[i * dxStride]
                 : static_cast<std::int64_t>(std::trunc(emSize * ratio * file.GetAdvance(glyphs[i])));
  }
  c.EndText();

  // The background box lies under the run; a link's area is the same box.
  if (st.backgroundMode == kOpaque || link) {
    const Mat box{ca, sa, -sa, ca, cx, cy};
    const std::uint32_t background = st.backgroundColor;
    PlaySaveDC();
    DCState& boxState = *current_;
    if (graphicsMode == kGmCompatible) {
      boxState.combined = ToXform(Then(box, t));
    } else {
      boxState.world = ToXform(Then(box, FromXform(boxState.world)));
      UpdateMapping();
    }
    const std::int32_t height = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{ascent} + descent, INT32_MIN, INT32_MAX));
    if (st.backgroundMode == kOpaque) {
      PlaySelectObject(kStockSolidBrush);
      PlaySelectObject(kStockNullPen);
      current_->brush.color = background;
      PlayRectangle(RectangleRecord(0, 0, total, height));
    }
    if (link) {
      const std::array<std::int32_t, 4> b = GetTransformedBounds(0, 0, total, height);
      LinkTextDrawn(*link, linkTarget, LinkBox{b[0], b[1], b[2], b[3]});
    }
    PlayRestoreDC(-1);
  }

  // The text object goes after everything drawn so far.
  BeginElement();
  content_.Raw(c.str());
  EndElement();
  return true;
}

}  // namespace spl2pdf
