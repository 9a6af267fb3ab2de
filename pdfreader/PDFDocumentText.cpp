// The text reader: one PDFTextRun per character of a text element, with its
// Unicode text, font, size, direction, colours, render mode and the area the
// glyph covers, in 16.16 page space. The characters of one showing
// operation are chained in order; the layout joins everything else.
#include "pdfreader/PDFDocument.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "pagemodel/DecomposeMatrix.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PageGeometry.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/PDFColorConverter.h"
#include "pdfreader/PDFFont.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Font.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Longest code accepted for one character: the library hands out at most
// 255 bytes per character, and only one- and two-byte codes are used.
constexpr int32_t kMaxCodeBytes = 255;

// Angle tests of the size and direction rules (radians).
constexpr double kSkewTolerance = 0.015;
constexpr double kAxisTolerance = 0.02;
// Below this a sine or cosine sum counts as zero: the quotient it divides
// would be meaningless.
constexpr double kTinyDivisor = 1e-9;

// The size given to Type3 text until a capital or digit shows its height.
constexpr pdfl::ASFixed kType3DefaultSize = 7 * pdfl::kFixedOne;
// Type3 sizes up to this are not believed (1.5 points).
constexpr pdfl::ASFixed kType3SmallestSize = 3 * pdfl::kFixedOne / 2;
constexpr int32_t kType3FontType = 3;

constexpr char16_t kSquareRoot = 0x221A;

using FixedQuad = PDFTextRun::FixedQuad;

pdfl::ASFixed PerMilleToFixed(int32_t v) {
  return static_cast<pdfl::ASFixed>(static_cast<int64_t>(v) * pdfl::kFixedOne / 1000);
}

// a x b: the transformation that applies a first, then b.
pdfl::FloatMatrix Multiply(const pdfl::FloatMatrix& a, const pdfl::FloatMatrix& b) {
  return pdfl::FloatMatrix{a.a * b.a + a.b * b.c,       a.a * b.b + a.b * b.d,       a.c * b.a + a.d * b.c,
                           a.c * b.b + a.d * b.d,       a.h * b.a + a.v * b.c + b.h, a.h * b.b + a.v * b.d + b.v};
}

// The box x0..x1, y0..y1 of glyph space (16.16) through T, as top-left,
// top-right, bottom-right, bottom-left.
FixedQuad MapBox(const pdfl::ASFixedMatrix& t, pdfl::ASFixed x0, pdfl::ASFixed y0, pdfl::ASFixed x1,
                 pdfl::ASFixed y1) {
  return FixedQuad{pdfl::ASFixedMatrixTransform(t, {x0, y1}), pdfl::ASFixedMatrixTransform(t, {x1, y1}),
                   pdfl::ASFixedMatrixTransform(t, {x1, y0}), pdfl::ASFixedMatrixTransform(t, {x0, y0})};
}

// The same for a box in doubles through a matrix in doubles.
FixedQuad MapFloatBox(const pdfl::FloatMatrix& m, double x0, double y0, double x1, double y1) {
  auto point = [&](double x, double y) {
    double px, py;
    pdfl::Transform(m, x, y, &px, &py);
    return pdfl::ASFixedPoint{pdfl::FloatToFixed(px), pdfl::FloatToFixed(py)};
  };
  return FixedQuad{point(x0, y1), point(x1, y1), point(x1, y0), point(x0, y0)};
}

// The interpreter's quad (bottom-left, bottom-right, top-right, top-left in
// element space) in page space, as top-left, top-right, bottom-right,
// bottom-left.
FixedQuad LibraryQuad(const pdfl::TextChar& ch, const pdfl::ASFixedMatrix& elementMatrix) {
  const auto& q = ch.quad;
  return FixedQuad{pdfl::ASFixedMatrixTransform(elementMatrix, q[3]),
                   pdfl::ASFixedMatrixTransform(elementMatrix, q[2]),
                   pdfl::ASFixedMatrixTransform(elementMatrix, q[1]),
                   pdfl::ASFixedMatrixTransform(elementMatrix, q[0])};
}

// The size of Type3 text: the font's glyphs carry no size of their own, so
// it is judged from the capitals and digits read so far, whose height is
// about three quarters of the size. Each capital or digit with a glyph box
// adds its size (in text space) to the font's running sum; before the first
// the size is 7 points.
pdfl::ASFixed Type3TextSize(PDFFont& font, const pdfl::ASFixedMatrix& t, const std::u16string& text,
                            const std::optional<FixedQuad>& glyphBox) {
  DecomposedMatrix scales;
  DecomposeMatrix(t.a, t.b, t.c, t.d, &scales);
  const double yScale = pdfl::FixedToFloat(scales.yScale);
  const bool capitalOrDigit = text.size() == 1 && ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'0' && text[0] <= u'9'));
  if (capitalOrDigit && glyphBox && yScale > 0) {
    const int64_t height = PointDistance(IntPoint{(*glyphBox)[0].h, (*glyphBox)[0].v},
                                         IntPoint{(*glyphBox)[3].h, (*glyphBox)[3].v});
    font.type3SizeSum += static_cast<int64_t>(static_cast<double>(height * 4 / 3) / yScale);
    ++font.type3SizeCount;
  }
  const int32_t count = font.type3SizeCount;
  if (count <= 0) return kType3DefaultSize;
  const double size = yScale * static_cast<double>(font.type3SizeSum.load() / count);
  const pdfl::ASFixed fixed = TruncateToInt32(size);
  return fixed <= kType3SmallestSize ? kType3DefaultSize : fixed;
}

bool IsSurrogatePair(const std::u16string& text) {
  return text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
}

// Sizes, rotation and direction of a character from its combined text
// matrix; nullopt when the character cannot be placed.
struct Placement {
  pdfl::ASFixed hSize = 0;
  pdfl::ASFixed vSize = 0;
  pdfl::ASFixed rotation = 0;
  int32_t orientation = kTextHorizontal;
  bool oblique = false;
};

std::optional<Placement> PlaceCharacter(const pdfl::ASFixedMatrix& t, const FixedQuad& libraryQuad) {
  const double a = t.a, b = t.b, c = t.c, d = t.d;
  const double theta1 = std::atan(b / a);
  const double theta2 = std::atan(-c / d);
  Placement p;
  if (std::fabs(theta1 - theta2) < kSkewTolerance) {
    double theta = theta1;
    if (a < 0)
      theta += kPi;
    else if (theta1 < 0)
      theta += 2 * kPi;
    const double cs = std::cos(theta), sn = std::sin(theta);
    auto quotient = [](double num, double den) {
      return std::fabs(den) < kTinyDivisor ? 0 : TruncateToInt32(num / den);
    };
    int32_t h = quotient(a + b, cs + sn);
    if (h == 0) h = quotient(a, cs);
    if (h == 0) h = quotient(b, sn);
    int32_t v = quotient(c + d, cs - sn);
    if (v == 0) v = quotient(-c, sn);
    if (v == 0) v = quotient(d, cs);
    if (h <= 0) return std::nullopt;
    if (v < 0) v = v == INT32_MIN ? INT32_MAX : -v;
    p.hSize = h;
    p.vSize = v;
    if (std::fabs(theta) <= kAxisTolerance || std::fabs(2 * kPi - theta) <= kAxisTolerance) {
      p.orientation = kTextHorizontal;
      theta = 0;
    } else if (std::fabs(theta - kPi / 2) <= kAxisTolerance) {
      p.orientation = kTextVertical2;
      theta = kPi / 2;
    } else if (std::fabs(theta - 3 * kPi / 2) <= kAxisTolerance) {
      p.orientation = kTextVertical1;
      theta = 3 * kPi / 2;
    } else {
      p.orientation = kTextOtherAngle;
    }
    double rotation = theta == 0 ? 0 : 2 * kPi - theta;
    while (rotation >= 2 * kPi) rotation -= 2 * kPi;
    p.rotation = TruncateToInt32(rotation * 180.0 / kPi * 65536.0);
    if (p.rotation >= 360 * pdfl::kFixedOne) p.rotation -= 360 * pdfl::kFixedOne;
    return p;
  }
  // A skewed matrix: only a horizontal shear (synthetic italics) is read.
  const bool levelTop = libraryQuad[0].v == libraryQuad[1].v;
  const bool levelBottom = libraryQuad[2].v == libraryQuad[3].v;
  if (!levelTop || !levelBottom || t.b != 0) return std::nullopt;
  if (t.a <= 0) return std::nullopt;
  p.hSize = t.a;
  p.vSize = t.d < 0 ? (t.d == INT32_MIN ? INT32_MAX : -t.d) : t.d;
  p.oblique = true;
  return p;
}

}  // namespace

void PDFDocument::ReadTextElement(PDFObjectDomain* domain, const pdfl::TextElement& element,
                                  const pdfl::ASFixedMatrix& matrix, pdfl::ASFixed fillFactor,
                                  pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover, bool clipText) {
  if (!readText || !domain) return;
  PDFColorConverter colors(&colorTransforms);
  // The translation font lives for one element: it holds on to the
  // document's parsed data.
  struct ReleaseXlateFont {
    PDFDocument& doc;
    ~ReleaseXlateFont() {
      doc.xlateFont_.reset();
      doc.xlateFontDict_ = pdfl::CosObj();
    }
  } release{*this};
  LastGraphicState lastState;  // the runs' records live as long as the element
  for (int32_t r = 0; r < element.RunCount(); ++r) {
    const pdfl::TextRun& run = element.runs()[static_cast<size_t>(r)];
    PDFFont* font = nullptr;
    PDFGraphicState state;
    try {
      if (!run.state.font.IsNull()) font = fonts.GetFont(run.state.font, this);
      if (!font) continue;
      if (!clipText && run.gstate) lastState.Set(*run.gstate, &colors, state);
    } catch (const pdfl::Error&) {
      continue;
    }
    PDFTextRun* previous = nullptr;
    try {
      for (int32_t j = 0; j < static_cast<int32_t>(run.chars.size()); ++j) {
        std::unique_ptr<PDFTextRun> created = ReadTextCharacter(element, r, j, matrix, font, state, fillFactor,
                                                                strokeFactor, clip, mayCover, clipText);
        const int32_t id = nextRunId++;
        if (!created) {
          previous = nullptr;  // the chain breaks at a character without a run
          continue;
        }
        created->creationId = id;
        PDFTextRun* raw = created.get();
        if (!domain->Reserve(domain->GetCount() + 1) || !domain->AddObject(created)) {
          previous = nullptr;
          continue;
        }
        if (previous) {
          previous->next = raw;
          raw->prev = previous;
        }
        previous = raw;
      }
    } catch (const pdfl::Error&) {
      // The rest of this showing operation is dropped.
    }
  }
}

std::unique_ptr<PDFTextRun> PDFDocument::ReadTextCharacter(const pdfl::TextElement& element, int32_t runIndex,
                                                           int32_t charIndex, const pdfl::ASFixedMatrix& matrix,
                                                           PDFFont* font, const PDFGraphicState& state,
                                                           pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                                                           PDFClipContainer* clip, bool mayCover, bool clipText) {
  if (!font || runIndex < 0 || runIndex >= element.RunCount()) return nullptr;
  const pdfl::TextRun& libraryRun = element.runs()[static_cast<size_t>(runIndex)];
  if (charIndex < 0 || charIndex >= static_cast<int32_t>(libraryRun.chars.size())) return nullptr;
  const pdfl::TextChar& ch = libraryRun.chars[static_cast<size_t>(charIndex)];
  const pdfl::TextState& ts = libraryRun.state;

  // 1. The code: one or two bytes.
  if (ch.byteCount == 0 || ch.byteCount > kMaxCodeBytes) return nullptr;
  if (ch.byteCount != 1 && ch.byteCount != 2) return nullptr;
  const int32_t code = static_cast<int32_t>(ch.code & (ch.byteCount == 1 ? 0xFFu : 0xFFFFu));

  // 2. Unicode: the font's own map, else the library's translation, else a
  // stand-in space to be recognised later.
  std::u16string text;
  bool noUnicode = false;
  bool mapped = false;
  {
    bool unreliable = false;
    std::optional<std::u16string> fromFont = font->CodeToUnicode(code, unreliable);
    if (fromFont && !fromFont->empty()) {
      text = std::move(*fromFont);
      noUnicode = unreliable;
      mapped = true;
    }
  }
  if (!mapped) {
    try {
      if (!xlateFont_ || !(xlateFontDict_ == ts.font)) {
        xlateFont_.reset();
        xlateFontDict_ = ts.font;
        xlateFont_ = pdfl::Font::FromCosObj(ts.font);
      }
      text = xlateFont_->XlateToUCS(static_cast<uint32_t>(code));
    } catch (const pdfl::Error&) {
      text.clear();
    }
    if (text.empty()) {
      text = u" ";
      noUnicode = true;
    }
  }
  if (text.empty() && ch.byteCount == 1) text.assign(1, static_cast<char16_t>(code));
  bool smallCaps = false;
  text = font->NormalizeUnicode(std::move(text), smallCaps);
  if (IsSurrogatePair(text)) {
    text = u" ";
    noUnicode = true;
  }
  if (text.empty()) return nullptr;

  // 4. Render mode and colours.
  const int32_t renderMode = clipText ? 0 : ts.renderMode;
  bool filled = false, stroked = false;
  switch (renderMode) {
    case 0:
    case 4:
      filled = true;
      break;
    case 1:
    case 5:
      stroked = true;
      break;
    case 2:
    case 6:
      filled = stroked = true;
      break;
    default:
      return nullptr;  // invisible or clip only
  }
  int32_t fill = 0, stroke = 0;
  if (outputType != 2 && !clipText) {
    fill = state.fillColor;
    stroke = state.strokeColor;
    if (fill == kNoColorValue) filled = false;
    if (stroke == kNoColorValue) stroked = false;
  }
  if (!filled && !stroked) return nullptr;
  bool fakeBold = false;
  if (filled && stroked && fill == stroke) {
    stroked = false;
    fakeBold = true;
  }
  bool freeStanding = !filled || stroked;

  // 3 and 5. The combined text matrix T: size, horizontal scale and rise,
  // then the character's text matrix, then the element's matrix.
  const double fontSizeState = ts.fontSize;
  const double horizontalScale = ts.horizontalScale;
  const pdfl::FloatMatrix rendering{fontSizeState * horizontalScale, 0, 0, fontSizeState, 0, ts.rise};
  const pdfl::FloatMatrix combined = Multiply(Multiply(rendering, ch.textMatrix), pdfl::ToFloat(matrix));
  const pdfl::ASFixedMatrix t = pdfl::ToFixed(combined);
  // The advance in glyph space (em), as the glyph widths are measured.
  const double sizeScale = fontSizeState * horizontalScale;
  const pdfl::ASFixed advance = std::fabs(sizeScale) > kTinyDivisor ? pdfl::FloatToFixed(ch.advance / sizeScale) : 0;

  const bool type3 = font->fontType == kType3FontType;
  const bool boxMetrics = font->ascent > font->descent && font->descent <= 0 && font->embedded;
  std::array<int32_t, 4> programBox{};
  // A CID font's program is indexed by CID, which differs from the code
  // under any CMap but Identity.
  const int32_t metricsCode = font->type0 ? static_cast<int32_t>(ch.cid & 0xFFFFu) : code;
  const int32_t glyphWidth = font->GetCodeMetrics(metricsCode, &programBox);
  const pdfl::ASFixed glyphWidthFixed = PerMilleToFixed(glyphWidth);
  const pdfl::ASFixed boxWidth = glyphWidth > 0 ? glyphWidthFixed : advance;
  auto ascentBox = [&]() {
    return MapBox(t, 0, PerMilleToFixed(font->descent), boxWidth, PerMilleToFixed(font->ascent));
  };

  // Vertical writing (a CMap with WMode 1): the glyph hangs below its
  // origin, centred on it; the font program's box and metrics are measured
  // from the horizontal origin and do not apply.
  const bool vertical = ts.writingMode == 1 && !type3;

  // 6. The glyph box from the font's own metrics. Type3 glyph boxes come
  // from the glyph procedures (as wide as the advance at least), mapped by
  // the font matrix and then by T.
  std::optional<FixedQuad> glyphBox;
  if (type3) {
    if (code >= 0 && code < static_cast<int32_t>(font->type3Glyphs.size())) {
      const PDFFont::Type3Glyph& g = font->type3Glyphs[code];
      if (g.box[0] < g.box[2] && g.box[1] < g.box[3]) {
        const pdfl::ASFixed wx = g.width[0];
        // In doubles: the font matrix's small scale does not survive 16.16.
        const pdfl::FloatMatrix glyphToPage = Multiply(font->type3Matrix, pdfl::ToFloat(t));
        glyphBox = MapFloatBox(glyphToPage, pdfl::FixedToFloat(std::min(g.box[0], wx)), pdfl::FixedToFloat(g.box[1]),
                               pdfl::FixedToFloat(std::max(g.box[2], wx)), pdfl::FixedToFloat(g.box[3]));
      }
    }
  } else if (!vertical) {
    const int32_t left = programBox[0], top = programBox[1], right = programBox[2], bottom = programBox[3];
    if (left == right && top == bottom) {
      if (boxMetrics) glyphBox = ascentBox();
    } else {
      glyphBox = MapBox(t, PerMilleToFixed(left), PerMilleToFixed(bottom), PerMilleToFixed(right),
                        PerMilleToFixed(top));
    }
  }

  // 9. The glyph quad: the library's, unless the font's width says it is
  // unreliable.
  const FixedQuad libraryQuad = LibraryQuad(ch, matrix);
  FixedQuad quad = libraryQuad;
  bool quadFromLibrary = true;
  if (glyphWidth > 0 && !vertical) {
    const pdfl::ASFixed wordSpacing = pdfl::FloatToFixed(ts.wordSpacing);
    const pdfl::ASFixed charSpacing = pdfl::FloatToFixed(ts.charSpacing);
    const bool useMetrics = std::llabs(static_cast<int64_t>(glyphWidthFixed) - advance) > glyphWidthFixed / 3 ||
                            wordSpacing > advance || charSpacing > advance || text[0] == kSquareRoot ||
                            advance == 0;
    if (useMetrics && font->ascent > font->descent) {
      quad = MapBox(t, 0, PerMilleToFixed(font->descent), glyphWidthFixed, PerMilleToFixed(font->ascent));
      quadFromLibrary = false;
    }
  }

  // 7 and 8. Sizes and direction.
  Placement place;
  bool oblique = false;
  bool verticalWriting = false;
  if (type3) {
    if (glyphBox) quad = *glyphBox;
    place.vSize = Type3TextSize(*font, t, text, glyphBox);
    place.hSize = place.vSize;
  } else {
    std::optional<Placement> placed = PlaceCharacter(t, libraryQuad);
    if (!placed) return nullptr;
    place = *placed;
    oblique = place.oblique;
    // Upright vertical writing reads from the top: the direction of a
    // turned line, with the glyphs standing (rotation 0).
    if (vertical && place.orientation == kTextHorizontal && !oblique) {
      place.orientation = kTextVertical1;
      verticalWriting = true;
    }
    if (place.orientation != kTextHorizontal) freeStanding = true;
    if (freeStanding && boxMetrics && !vertical) glyphBox = ascentBox();
  }

  // 10. Horizontal scale in percent.
  pdfl::ASFixed hScale = 100 * pdfl::kFixedOne;
  if (place.hSize != place.vSize && place.vSize > 0) {
    const double percent = static_cast<double>(place.hSize) / place.vSize * 100.0;
    if (percent > 0) hScale = TruncateToInt32(percent * 65536.0);
  }

  // 11. Letter spacing that the library's quad does not hold.
  pdfl::ASFixed letterSpacing = 0;
  if (quadFromLibrary && std::fabs(fontSizeState) > kTinyDivisor) {
    const double along = place.orientation == kTextHorizontal ? place.hSize : place.vSize;
    double spacing = ts.charSpacing * along / fontSizeState;
    if (text.back() == u' ') spacing += ts.wordSpacing * along / fontSizeState;
    letterSpacing = TruncateToInt32(spacing);
  }

  // 12. The run.
  auto run = std::make_unique<PDFTextRun>();
  run->matrix = matrix;
  run->renderMode = renderMode;
  run->fillColor = filled ? fill : kNoColorValue;
  run->strokeColor = stroked ? stroke : kNoColorValue;
  run->textMatrix = {t.a, t.b, t.c, t.d};
  run->textOrigin = {t.h, t.v};
  run->originX = t.h;
  run->baseline = t.v;
  run->fontSize = place.vSize;
  run->hSize = place.hSize;
  run->hScale = hScale;
  run->rotation = place.rotation;
  run->orientation = place.orientation;
  run->SetText(std::move(text));
  run->font = font;
  run->charCode = code;
  run->noUnicode = noUnicode ? 1 : 0;
  run->letterSpacing = letterSpacing;
  run->spaceWidthPoints =
      static_cast<pdfl::ASFixed>(static_cast<int64_t>(font->GetSpaceWidth()) * place.vSize / 1000);
  run->attributes.textColor = filled ? fill : (stroked ? stroke : 0);
  run->attributes.filled = filled ? 1 : 0;
  run->attributes.stroked = stroked ? 1 : 0;
  run->attributes.freeStanding = freeStanding ? 1 : 0;
  run->attributes.fakeBold = fakeBold ? 1 : 0;
  run->attributes.oblique = oblique ? 1 : 0;
  run->attributes.smallCaps = smallCaps ? 1 : 0;
  run->attributes.verticalWriting = verticalWriting ? 1 : 0;
  run->quad = freeStanding && glyphBox ? *glyphBox : quad;
  if (glyphBox) {
    run->glyphBox = *glyphBox;
    run->hasGlyphBox = 1;
  }
  for (size_t k = 0; k < 4; ++k) run->corners[k] = IntPoint{run->quad[k].h, run->quad[k].v};
  run->RecomputeBounds();
  run->mayCover = mayCover ? 1 : 0;
  run->ApplyGraphicState(&state, fillFactor, strokeFactor);
  run->SetClipContainer(clip);
  run->UpdateLineWidth();
  return run;
}
