/*
 * Turns a run of text from page coordinates into twips, judges its characters and style, fills the
 * Word writer's character format from it and makes spaces to stand between runs. Transform
 * produces the twip origin, size, corners and space width that the format, spacing and
 * space-making steps then read. Spacing is kept as the gap beyond one space width, so it has to be
 * worked out again when a run gets a new successor. Runs are chained by plain prev and next
 * pointers, while a newly made space run is returned to the caller, who owns it and must keep it
 * alive as long as it is linked.
 */
#include "pagemodel/PDFTextRun.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pagemodel/TextRunFont.h"
#include "writers/MSWordWriter.h"

// Counts the no-break, zero-width and ideographic spaces too, so a run made up of these is blank
// to IsBlank.
bool IsWhitespaceChar(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         c == 0x180E || (c >= 0x2000 && c <= 0x200C) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Works on single UTF-16 units. Ideographs beyond the basic plane are recognised by their high
// surrogate, 0xD840 to 0xD8BF, so U+20000 (D840 DC00) matches on its first unit and not on its
// second.
bool IsEastAsianChar(char16_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xD840 && c <= 0xD8BF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

namespace {

// A null matrix leaves the point where it is; only the scaling to twips is applied then.
IntPoint ToTwips(const pdfl::ASFixedMatrix* m, pdfl::ASFixed x, pdfl::ASFixed y, double scale) {
  pdfl::ASFixedPoint p{x, y};
  if (m != nullptr) p = pdfl::ASFixedMatrixTransform(*m, p);
  return {FixedToTwips(p.h, scale), FixedToTwips(p.v, scale)};
}

bool StartsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix != '\0'; ++s, ++prefix) {
    if (*s == '\0') return false;
    // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char first.
    if (std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}


// The East Asian font for the Chinese, Japanese or Korean characters of a
// run whose font is Western: the usual face of the script (kana Japanese,
// hangul Korean, other ideographs Chinese) in the font's style, sans serif
// for a sans-serif font and Song or Mincho otherwise; null for a text
// without such characters.
const char* DefaultEastAsianFace(const std::u16string& text, int32_t familyClass) {
  bool any = false, kana = false, hangul = false;
  for (char16_t c : text) {
    if (!IsEastAsianChar(c)) continue;
    any = true;
    kana = kana || (c >= 0x3040 && c <= 0x30FF);
    hangul = hangul || (c >= 0x1100 && c <= 0x11FF) || (c >= 0xAC00 && c <= 0xD7AF);
  }
  if (!any) return nullptr;
  const bool sans = familyClass == 2;
  // Kana is tested before hangul and before the ideograph fallback, so one kana character is
  // enough to give a text full of ideographs a Japanese face.
  if (kana) return sans ? "MS Gothic" : "MS Mincho";
  if (hangul) return sans ? "Gulim" : "Batang";
  return sans ? "SimHei" : "SimSun";
}

// A synthetic run holding one space, made to stand after owner in its line:
// owner's sequence id, orientation and rotation. Null when memory runs out.
std::unique_ptr<PDFTextRun> NewSpaceRun(const PDFTextRun& owner) {
  std::unique_ptr<PDFTextRun> s;
  try {
    s = std::make_unique<PDFTextRun>();
    s->text.assign(1, u' ');
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  s->sequenceId = owner.sequenceId;
  s->orientation = owner.orientation;
  s->rotation = owner.rotation;
  s->synthetic = 1;
  return s;
}

// Gives a space run the type of the run it takes after: space width, text
// matrix and origin, sizes, scale, font, graphic state and attributes, less
// the underline and strike that a made-up space must not draw.
void TakeTypeOf(PDFTextRun& space, const PDFTextRun& t) {
  // Position, corners and trailing spacing are not taken over; the caller sets them for the place
  // where the space stands.
  space.spaceWidth = t.spaceWidth;
  space.textMatrix = t.textMatrix;
  space.textOrigin = t.textOrigin;
  space.fontSize = t.fontSize;
  space.size = t.size;
  space.hSize = t.hSize;
  space.hScale = t.hScale;
  space.font = t.font;
  space.ApplyGraphicState(t.GetGraphicState(), pdfl::kFixedOne, pdfl::kFixedOne);
  space.attributes = t.attributes;
  space.attributes.underline = 0;
  space.attributes.strike = 0;
}

// Links space into the chain between prev and next.
void LinkBetween(PDFTextRun& prev, PDFTextRun& space, PDFTextRun& next) {
  prev.next = &space;
  space.prev = &prev;
  space.next = &next;
  next.prev = &space;
}

}  // namespace

PDFTextRun::~PDFTextRun() { Remove(); }

// PDF render modes 4 to 7 repeat 0 to 3 with clipping added. Modes 2 and 6 both fill and stroke,
// while 3 and 7 do neither and fail both tests.
bool PDFTextRun::IsFilled() const {
  return renderMode == 0 || renderMode == 2 || renderMode == 4 || renderMode == 6;
}

bool PDFTextRun::IsStroked() const {
  return renderMode == 1 || renderMode == 2 || renderMode == 5 || renderMode == 6;
}

bool PDFTextRun::IsOpaque() const { return attributes.filled != 0 && mayCover != 0 && opaque != 0; }

// An empty text is not blank. A run without Unicode values counts only when the caller asks for
// it, and its characters must still all be whitespace.
bool PDFTextRun::IsBlank(bool includeNoUnicode) const {
  if (text.empty()) return false;
  if (noUnicode && !includeNoUnicode) return false;
  return std::all_of(text.begin(), text.end(), IsWhitespaceChar);
}

// Compares the start of the face name, so numbered faces such as "Wingdings 2" match as well.
bool PDFTextRun::HasDingbatFont() const {
  if (font == nullptr) return false;
  const char* face = font->GetFaceName();
  if (face == nullptr) return false;
  return StartsWithNoCase(face, "Wingdings") || StartsWithNoCase(face, "Webdings");
}

// Overwrites originX and baseline with their twip values, so it must run only once on a run; a
// second call would convert twips as if they were page units. The corners are derived from quad,
// which stays in page units.
void PDFTextRun::Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) {
  const IntPoint origin = ToTwips(pageMatrix, originX, baseline, scale);
  originX = origin.x;
  baseline = origin.y;

  // The size is in twips, cut down to whole half points: 12.3 points at scale 1 gives 24.6,
  // truncated to 24, hence 240. The least size is 10, half a point.
  size = ClampToInt32(10 * static_cast<int64_t>(TruncateToInt32(2 * scale * fontSize / 65536.0)));
  if (size < 10) size = 10;

  for (size_t i = 0; i < 4; ++i) corners[i] = ToTwips(pageMatrix, quad[i].h, quad[i].v, scale);
  if (hasGlyphBox)
    for (size_t i = 0; i < 4; ++i) glyphBoxTwips[i] = ToTwips(pageMatrix, glyphBox[i].h, glyphBox[i].v, scale);

  spaceWidth = FixedToTwips(spaceWidthPoints, scale);
  // The regular variant's space width, in thousandths of the size, replaces the width measured on
  // the page when it is known: 250 at size 240 gives 60 twips.
  if (font != nullptr) {
    const int32_t perMille = font->GetRegularVariantSpaceWidth();
    if (perMille > 0) spaceWidth = ClampToInt32(static_cast<int64_t>(size) * perMille / 1000);
  }

  // For a blank run the letter spacing is replaced by what its box measures beyond one space
  // width, so a box 100 wide with a space of 60 keeps 40 as spacing.
  trailingSpacing = FixedToTwips(letterSpacing, scale);
  if (!text.empty() && !noUnicode && IsBlank(false))
    trailingSpacing = ClampToInt32(static_cast<int64_t>(PointDistance(corners[0], corners[1])) - spaceWidth);

  // Has to come last, as it reads the origin, baseline, size and corners set above.
  UpdateLineBox();
}

// Builds the box from font metrics instead of the glyphs. Without a font, with a zero ascent or
// descent, or for vertical text, it returns early and any earlier line box stays as it was.
void PDFTextRun::UpdateLineBox() {
  if (orientation != kTextHorizontal || font == nullptr) return;
  int32_t ascent = 0;
  int32_t descent = 0;
  if (!font->GetAscentDescent(&ascent, &descent) || ascent == 0 || descent == 0) return;
  const int32_t w = PointDistance(corners[0], corners[1]);
  // size * ascent exceeds 32 bits for large type: 64-bit products.
  const int32_t bottom = ClampToInt32(baseline - static_cast<int64_t>(size) * descent / 65536);
  // Ascent and descent are 16.16 fractions of the size and y grows downwards. At baseline 1000 and
  // size 240, an ascent of 49152 (0.75) puts the top at 820, and a descent of -16384 puts the
  // bottom at 1060.
  const int32_t top = ClampToInt32(baseline - static_cast<int64_t>(size) * ascent / 65536);
  const int32_t right = ClampToInt32(static_cast<int64_t>(originX) + w);
  lineBox = {IntPoint{originX, bottom}, IntPoint{right, bottom}, IntPoint{right, top}, IntPoint{originX, top}};
  hasLineBox = 1;
}

// Stretches the run's box to the origin of the next text run and stores the distance less one
// space width: origins 100 apart with a space width of 60 give 40. The result is negative when the
// next run starts closer than that. Without a following text run, only the bounds and the line box
// are refreshed.
void PDFTextRun::UpdateTrailingSpacing() {
  if (next != nullptr && next->GetType() == PDFOBJ_TEXTRUN) {
    const auto& n = static_cast<const PDFTextRun&>(*next);
    int64_t d;
    if (orientation == kTextHorizontal) {
      corners[0].x = corners[3].x = originX;
      corners[1].x = corners[2].x = n.originX;
      d = static_cast<int64_t>(originX) - n.originX;
    } else {
      corners[0].y = corners[3].y = baseline;
      corners[1].y = corners[2].y = n.baseline;
      d = static_cast<int64_t>(baseline) - n.baseline;
    }
    trailingSpacing = ClampToInt32(std::llabs(d) - spaceWidth);
  }
  RecomputeBounds();
  UpdateLineBox();
}

// The regular variant, when found, decides alone whether the font is bold; name, flag and weight
// are consulted only without it. Simulated bold on the run counts as bold too.
bool PDFTextRun::IsBold() const {
  if (font == nullptr) return false;
  bool fontBold;
  if (font->IsRegularVariantFound())
    fontBold = font->IsRegularVariantBold();
  else
    fontBold = font->IsBoldByName() || font->HasForceBoldFlag() || font->GetWeight() >= 600;
  if (!fontBold && !attributes.fakeBold) return false;
  // A bold Windows face that exists but is not itself bold cannot show it.
  if (font->IsBoldVariantFound() && font->BoldVariantHasProgram() && !font->IsBoldVariantBold()) return false;
  return true;
}

bool PDFTextRun::IsItalic() const {
  if (font == nullptr) return false;
  return font->IsItalic() || attributes.oblique != 0;
}

// Without a font, the panose, family class and font signature in f keep whatever the caller put
// there, while both face names are cleared.
void PDFTextRun::GetCharFormat(MSWordCharFormat* f, int32_t referenceBaseline) const {
  if (f == nullptr) return;
  // Twips become half points, so 240 is written as 24.
  f->size = size / 10;
  std::memset(f->faceName, 0, sizeof(f->faceName));
  std::memset(f->eastAsianFaceName, 0, sizeof(f->eastAsianFaceName));
  if (font != nullptr) {
    const char* face = font->GetFaceName();
    // Copying one byte less than the buffer leaves the last zero from memset in place, so a long
    // name is cut but still terminated.
    if (face != nullptr) std::strncpy(f->faceName, face, sizeof(f->faceName) - 1);
    font->GetPanose(f->panose);
    f->familyClass = font->GetFamilyClass();
    font->GetFontSignature(&f->fontSignature);
    const char* eastAsian = font->GetEastAsianFaceName();
    if (eastAsian == nullptr || *eastAsian == '\0') eastAsian = DefaultEastAsianFace(text, f->familyClass);
    if (eastAsian != nullptr) std::strncpy(f->eastAsianFaceName, eastAsian, sizeof(f->eastAsianFaceName) - 1);
  }
  f->bold = IsBold() ? 1 : 0;
  f->italic = IsItalic() ? 1 : 0;
  f->underline = attributes.underline;
  f->strike = attributes.strike;
  f->shadow = attributes.shadow;
  f->subscript = attributes.subscript;
  f->superscript = attributes.superscript;
  f->shadowColor = static_cast<COLORREF>(attributes.shadowColor);
  f->shadowDx = attributes.shadowDx;
  f->shadowDy = attributes.shadowDy;
  const bool fontSmallCaps = font != nullptr && (font->IsSmallCapsByName() || font->HasSmallCapFlag());
  f->smallCaps = (attributes.smallCaps || fontSmallCaps) ? 1 : 0;
  f->caps = (font != nullptr && (font->IsAllCapsDetected() || font->HasAllCapFlag())) ? 1 : 0;
  f->fixedPitch = (font != nullptr && font->IsFixedPitch()) ? 1 : 0;
  f->color = static_cast<COLORREF>(attributes.textColor);
  f->fontMetric =
      font != nullptr ? ClampToInt32(static_cast<int64_t>(font->GetRegularVariantSpaceWidth()) * size / 1000) : 0;
  // An override wins over the measured offset. Since y grows downwards, a run above the reference
  // has a positive raise in half points: reference 1000 and baseline 940 give 6.
  if (hasRaiseOverride)
    f->raise = raiseOverride;
  else if (orientation == kTextHorizontal)
    f->raise = ClampToInt32((static_cast<int64_t>(referenceBaseline) - baseline) / 10);
  else
    f->raise = 0;
  f->spacing = trailingSpacing;
  // hScale is a 16.16 percentage, rounded to the nearest whole number: 95.5 becomes 96. A positive
  // override replaces it.
  f->scale = scaleOverride > 0 ? scaleOverride : ClampToInt32((static_cast<int64_t>(hScale) + 32768) >> 16);
  f->hyperlink = link;
}

// Each field is copied by name, so a new run field that a clone should keep has to be added here.
void PDFTextRun::CopyRunFields(const PDFTextRun& s) {
  quad = s.quad;
  glyphBox = s.glyphBox;
  glyphBoxTwips = s.glyphBoxTwips;
  hasGlyphBox = s.hasGlyphBox;
  lineBox = s.lineBox;
  hasLineBox = s.hasLineBox;
  originX = s.originX;
  baseline = s.baseline;
  text = s.text;
  textMatrix = s.textMatrix;
  textOrigin = s.textOrigin;
  fontSize = s.fontSize;
  hSize = s.hSize;
  hScale = s.hScale;
  rotation = s.rotation;
  orientation = s.orientation;
  attributes = s.attributes;
  font = s.font;
  letterSpacing = s.letterSpacing;
  spaceWidthPoints = s.spaceWidthPoints;
  spaceWidth = s.spaceWidth;
  size = s.size;
  renderMode = s.renderMode;
  charCode = s.charCode;
  noUnicode = s.noUnicode;
  creationId = s.creationId;
  trailingSpacing = s.trailingSpacing;
  scaleOverride = s.scaleOverride;
  raiseOverride = s.raiseOverride;
  hasRaiseOverride = s.hasRaiseOverride;
}

// Copying the text can also run out of memory; the half-built copy is then freed and the caller
// gets null.
std::unique_ptr<PDFObject> PDFTextRun::Clone() const {
  try {
    auto copy = std::make_unique<PDFTextRun>();
    copy->CopyObjectState(*this);
    copy->CopyRunFields(*this);
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Fills the gap between this run and n with a space run. Both must have the same orientation.
// Every null return comes before the first change, so the two runs and their links are then
// untouched.
std::unique_ptr<PDFTextRun> PDFTextRun::InsertSpaceRun(PDFTextRun* n) {
  if (orientation < 0 || orientation > 2 || n == nullptr || n->orientation != orientation) return nullptr;
  std::unique_ptr<PDFTextRun> s = NewSpaceRun(*this);
  if (!s) return nullptr;

  const bool horizontal = orientation == kTextHorizontal;
  const int64_t a = horizontal ? std::llabs(static_cast<int64_t>(corners[0].x) - corners[1].x)
                               : std::llabs(static_cast<int64_t>(corners[0].y) - corners[1].y);
  int64_t start;
  int64_t nextStart;
  if (horizontal) {
    // The box includes the trailing spacing, so the space starts where the text proper ends:
    // origin 1000, length 300 and spacing 20 give 1280.
    start = originX + a - trailingSpacing;
    s->originX = ClampToInt32(start);
    nextStart = n->originX;
  } else if (orientation == kTextVertical1) {
    start = baseline + a - trailingSpacing;
    s->baseline = ClampToInt32(start);
    nextStart = n->baseline;
  } else {
    // In this orientation the text runs towards smaller y, so the signs are reversed: baseline
    // 2000, length 300 and spacing 20 give 1720.
    start = baseline - a + trailingSpacing;
    s->baseline = ClampToInt32(start);
    nextStart = n->baseline;
  }
  const int64_t g = std::llabs(start - nextStart);
  // The space now covers this distance; keeping it here as well would count it twice.
  trailingSpacing = 0;

  const bool thisDingbat = HasDingbatFont();
  const bool nextDingbat = n->HasDingbatFont();
  const PDFTextRun* t;
  // A space is not set in a dingbat font if the other run has an ordinary one. Otherwise the run
  // whose space width is nearer the gap wins: for a gap of 80, a width of 75 in n beats 60 here.
  // On a tie, or when both are dingbats, this run is taken.
  if (thisDingbat && !nextDingbat)
    t = n;
  else if (nextDingbat)
    t = this;
  else
    t = std::llabs(g - n->spaceWidth) < std::llabs(g - spaceWidth) ? n : this;

  if (horizontal) {
    s->baseline = t->baseline;
    s->corners[0] = {s->originX, corners[0].y};
    s->corners[1] = {n->originX, corners[1].y};
    s->corners[2] = {n->originX, corners[2].y};
    s->corners[3] = {s->originX, corners[3].y};
  } else {
    s->originX = t->originX;
    s->corners[0] = {corners[0].x, s->baseline};
    s->corners[1] = {corners[1].x, n->baseline};
    s->corners[2] = {corners[2].x, n->baseline};
    s->corners[3] = {corners[3].x, s->baseline};
  }
  TakeTypeOf(*s, *t);

  LinkBetween(*this, *s, *n);
  // Needs both the link to n and the space width taken from t, so it follows those two steps. With
  // the gap of 80 and width of 75, it leaves a spacing of 5.
  s->UpdateTrailingSpacing();
  return s;
}

// Adds a space of normal width after this run, without stretching it to n. Null does not always
// mean that nothing happened: a run that is already blank is linked straight to n and needs no
// further space.
std::unique_ptr<PDFTextRun> PDFTextRun::AppendSpaceRun(PDFTextRun* n) {
  if (orientation != kTextHorizontal || n == nullptr) return nullptr;
  if (IsBlank(false)) {
    next = n;
    n->prev = this;
    return nullptr;
  }
  // A run that already has a predecessor is refused, so n is not pulled out of another chain.
  if (n->orientation != kTextHorizontal || n->prev != nullptr) return nullptr;
  std::unique_ptr<PDFTextRun> s = NewSpaceRun(*this);
  if (!s) return nullptr;
  s->trailingSpacing = 0;
  s->originX = ClampToInt32(originX + std::llabs(static_cast<int64_t>(corners[0].x) - corners[1].x));
  s->baseline = baseline;
  const int32_t end = ClampToInt32(static_cast<int64_t>(s->originX) + spaceWidth);
  s->corners = {IntPoint{s->originX, corners[0].y}, IntPoint{end, corners[1].y}, IntPoint{end, corners[2].y},
                IntPoint{s->originX, corners[3].y}};
  TakeTypeOf(*s, *this);
  // The space stands on the ordinary line at full width, so a raised or condensed run does not
  // pass on its subscript, superscript or scale; GetCharFormat prefers the override of 100 to the
  // copied hScale.
  s->attributes.subscript = 0;
  s->attributes.superscript = 0;
  s->scaleOverride = 100;
  s->RecomputeBounds();
  s->UpdateLineBox();
  LinkBetween(*this, *s, *n);
  return s;
}
