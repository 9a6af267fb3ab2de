// Questions about a line chain given by its head: where it lies, how wide
// its text is, whether it starts with a list marker, and small edits.
#include "pagemodel/PDFTextRun.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "pagemodel/TextRunFont.h"

namespace {

// The measuring buffer of a run holds fewer than this many code units.
constexpr uint32_t kMaxMeasuredLength = 64;
// Longest list marker collected.
constexpr int kMaxMarkerLength = 64;
// Dots in a row that make a leader.
constexpr int kDotLeaderDots = 5;

// A chain ends at the first null or at the first object that is not a text run, so the cast is
// made after the type check. A null argument gives null, which lets callers step on without a
// test.
const PDFTextRun* NextRun(const PDFTextRun* r) {
  return r && r->next && r->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<const PDFTextRun*>(r->next) : nullptr;
}
PDFTextRun* NextRun(PDFTextRun* r) {
  return r && r->next && r->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(r->next) : nullptr;
}
// A chain of one run gives that run itself, and null gives null.
const PDFTextRun* Last(const PDFTextRun* r) {
  while (const PDFTextRun* n = NextRun(r)) r = n;
  return r;
}


// The range has to start inverted, as in kNoRange, so that the first point sets both ends.
void WidenY(PDFTextRun::ChainRange& r, const IntQuad& q) {
  for (const IntPoint& p : q) {
    r.minY = std::min(r.minY, p.y);
    r.maxY = std::max(r.maxY, p.y);
  }
}

// Empty text counts as whitespace here; BuildLineDesc tests for empty text before it asks.
bool AllWhitespace(const PDFTextRun& r) {
  return std::all_of(r.text.begin(), r.text.end(), IsWhitespaceChar);
}

// ASCII letters alone: accented letters are neither raised to capitals when measuring nor taken as
// list letters.
bool IsLowerLetter(char16_t c) { return c >= u'a' && c <= u'z'; }

// Space width of a run's character format: the font's regular space
// width at the run's size.
int32_t FontMetric(const PDFTextRun& r) {
  if (r.font == nullptr) return 0;
  // The font's width is in thousandths of the size: 250 at size 240 gives 60. The product is
  // formed in 64 bits and then clamped.
  return ClampToInt32(static_cast<int64_t>(r.font->GetRegularVariantSpaceWidth()) * r.size / 1000);
}

}  // namespace

namespace {

// An inverted range, minimum above maximum, stands for "nothing found". The first value taken in
// replaces both ends, and the fallbacks below test for this state.
constexpr PDFTextRun::ChainRange kNoRange{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};

// The x range of the chain, the same with and without glyph boxes.
void TakeChainX(const PDFTextRun* head, PDFTextRun::ChainRange& out) {
  const PDFTextRun* last = Last(head);
  // A horizontal chain is taken from the origin of its first run to the far end of its last one;
  // the runs between are not looked at. The absolute value keeps the width positive when the
  // corners are mirrored.
  if (head->orientation == kTextHorizontal) {
    out.minX = head->originX;
    out.maxX = ClampToInt32(static_cast<int64_t>(last->originX) +
                      std::llabs(static_cast<int64_t>(last->corners[1].x) - last->corners[0].x));
  } else {
    for (const PDFTextRun* r = head; r; r = NextRun(r)) {
      // Horizontal runs mixed into a chain whose head is not horizontal would distort its extent,
      // so their corners are left out.
      if (r->orientation == kTextHorizontal) continue;
      for (const IntPoint& p : r->corners) {
        out.minX = std::min(out.minX, p.x);
        out.maxX = std::max(out.maxX, p.x);
      }
    }
  }
  // A range of no width says nothing about the place of the text, so it is reset to the inverted
  // state and gathered again from the line boxes.
  if (out.minX == out.maxX) {
    out.minX = INT32_MAX;
    out.maxX = INT32_MIN;
    for (const PDFTextRun* r = head; r; r = NextRun(r))
      for (const IntPoint& p : r->lineBox) {
        out.minX = std::min(out.minX, p.x);
        out.maxX = std::max(out.maxX, p.x);
      }
  }
}

void TakeRunY(PDFTextRun::ChainRange& out, const PDFTextRun* r, bool useGlyphBoxes) {
  // A run that has a glyph box but no Unicode adds nothing at all, not even its line box; this can
  // leave the range inverted for the caller to handle.
  if (useGlyphBoxes && r->hasGlyphBox) {
    if (!r->noUnicode) WidenY(out, r->glyphBoxTwips);
  } else if (r->hasLineBox) {
    WidenY(out, r->lineBox);
  } else {
    WidenY(out, r->corners);
  }
}

// The y range is taken from the runs on the line itself (not raised or
// lowered, not made by the passes), or from all runs when those give none.
bool OnTheLine(const PDFTextRun* r) { return !r->attributes.subscript && !r->attributes.superscript && !r->synthetic; }

void TakeChainY(const PDFTextRun* head, PDFTextRun::ChainRange& out, bool useGlyphBoxes) {
  for (const PDFTextRun* r = head; r; r = NextRun(r))
    if (OnTheLine(r)) TakeRunY(out, r, useGlyphBoxes);
  // Still inverted means that no run on the line gave a height, for example when the whole chain
  // is superscript.
  if (out.minY > out.maxY)
    for (const PDFTextRun* r = head; r; r = NextRun(r)) TakeRunY(out, r, useGlyphBoxes);
}

}  // namespace

// A null head returns the inverted range, so callers must compare minimum and maximum before using
// it as a box.
PDFTextRun::ChainRange PDFTextRun::GetChainBounds(const PDFTextRun* head, bool useGlyphBoxes) {
  ChainRange out = kNoRange;
  if (head == nullptr) return out;
  TakeChainX(head, out);
  TakeChainY(head, out, useGlyphBoxes);
  return out;
}

// Gives the results of both modes in one walk. Both pointers are written without a test and must
// not be null; the glyph range comes first in the argument list.
void PDFTextRun::GetChainBounds(const PDFTextRun* head, ChainRange* glyph, ChainRange* font) {
  ChainRange g = kNoRange;
  if (head != nullptr) {
    TakeChainX(head, g);
    // The copy is made after the x range is known and before any y is taken in, so both results
    // share x while their heights stay apart.
    ChainRange f = g;
    for (const PDFTextRun* r = head; r; r = NextRun(r))
      if (OnTheLine(r)) {
        TakeRunY(g, r, true);
        TakeRunY(f, r, false);
      }
    // Each range falls back on its own: the glyph range may need all the runs while the font range
    // was already found on the line.
    if (g.minY > g.maxY)
      for (const PDFTextRun* r = head; r; r = NextRun(r)) TakeRunY(g, r, true);
    if (f.minY > f.maxY)
      for (const PDFTextRun* r = head; r; r = NextRun(r)) TakeRunY(f, r, false);
    *font = f;
  } else {
    *font = g;
  }
  *glyph = g;
}

PDFTextRun::ChainGeometry PDFTextRun::GetChainGeometry(const PDFTextRun* head) {
  ChainGeometry g;
  if (head == nullptr) return g;
  const PDFTextRun* last = Last(head);
  // The midpoint is the middle of the diagonal from the first run's corner 0 to the last run's
  // corner 2, which also works for rotated text. The sum is formed in 64 bits because two large
  // coordinates could overflow.
  g.midpoint = {ClampToInt32((static_cast<int64_t>(head->corners[0].x) + last->corners[2].x) / 2),
                ClampToInt32((static_cast<int64_t>(head->corners[0].y) + last->corners[2].y) / 2)};
  g.length = PointDistance(head->corners[0], last->corners[1]);
  // The height is that of the first run alone; taller runs later in the chain do not change it.
  g.height = PointDistance(head->corners[0], head->corners[3]);
  return g;
}

// The main baseline is that of the largest run, and the first one wins a tie because the
// comparison is strict. The outputs are written even when the result is false: a chain that is not
// horizontal gives its head's baseline and size 0.
bool PDFTextRun::GetChainMainBaseline(const PDFTextRun* head, int32_t* baseline, int32_t* largestSize) {
  int32_t base = head ? head->baseline : 0;
  int32_t largest = 0;
  bool ok = head != nullptr && head->orientation == kTextHorizontal;
  if (ok) {
    for (const PDFTextRun* r = head; r; r = NextRun(r))
      if (r->size > largest) {
        largest = r->size;
        base = r->baseline;
      }
  }
  if (baseline) *baseline = base;
  if (largestSize) *largestSize = largest;
  return ok;
}

// Sums the width of the runs as set, with and without horizontal scale, and their trailing spacing
// apart from it. A width of -1 means that some run could not be measured, and then no partial sum
// is returned.
PDFTextRun::ChainMeasure PDFTextRun::MeasureChain(const PDFTextRun* head) {
  ChainMeasure out;
  // An empty head with runs after it is still measured; a lone empty run gives the default result,
  // not a failure.
  if (head == nullptr || (head->text.empty() && NextRun(head) == nullptr)) return out;
  double sum = 0;
  double scaled = 0;
  int64_t trailing = 0;
  int64_t negative = 0;
  const ChainMeasure failed{-1, 0, 0, 0};
  for (const PDFTextRun* r = head; r; r = NextRun(r)) {
    // A run of 64 code units already fails, 63 still pass.
    if (r->font == nullptr || r->Length() >= kMaxMeasuredLength) return failed;
    std::u16string text = r->text;
    bool reduced = false;
    const TextRunFont& font = *r->font;
    // All caps goes before small caps: the letters are raised but keep their full size, so the
    // reduction below does not apply.
    if (font.IsAllCapsDetected() || font.HasAllCapFlag()) {
      for (char16_t& c : text)
        if (IsLowerLetter(c)) c = static_cast<char16_t>(c - u'a' + u'A');
    } else if (r->attributes.smallCaps || font.IsSmallCapsByName() || font.HasSmallCapFlag()) {
      for (char16_t& c : text)
        if (IsLowerLetter(c)) {
          // One lowercase letter marks the whole run as reduced, so "Ab" is narrowed as much as
          // "ab".
          c = static_cast<char16_t>(c - u'a' + u'A');
          reduced = true;
        }
    }
    double w = font.MeasureText(r->IsItalic(), text.c_str(), r->IsBold());
    if (w < 0) return failed;
    w *= r->size;
    // Empty and noUnicode runs count as not blank here.
    const bool blank = r->IsBlank(false);
    // Exactly one reduction applies, in the order subscript, superscript, small caps. A font size
    // of 0 falls back to 700 thousandths, so a width of 1000 becomes 700.
    if (r->attributes.subscript && !blank) {
      const int32_t f = font.GetSubscriptSize();
      w = w * (f > 0 ? f : 700) / 1000;
    } else if (r->attributes.superscript && !blank) {
      const int32_t f = font.GetSuperscriptSize();
      w = w * (f > 0 ? f : 700) / 1000;
    } else if (reduced) {
      w *= 0.81;
    }
    sum += w;
    // An override in percent wins when positive. Otherwise hScale is 16.16 fixed point, and adding
    // half before the shift rounds it: 100.5 becomes 101.
    const int64_t percent = r->scaleOverride > 0 ? r->scaleOverride : ((static_cast<int64_t>(r->hScale) + 32768) >> 16);
    scaled += w * static_cast<double>(percent) / 100;
    trailing += r->trailingSpacing;
    if (r->trailingSpacing < 0) negative += r->trailingSpacing;
  }
  // Rounding is done once on the sums, so that the fractions of many short runs do not add up to
  // an error.
  out.width = TruncateToInt32(sum + 0.5);
  out.scaledWidth = TruncateToInt32(scaled + 0.5);
  out.trailingSum = ClampToInt32(trailing);
  out.negativeTrailingSum = ClampToInt32(negative);
  return out;
}

// Measures up to the first run with a break opportunity by cutting the chain there for a moment,
// which is why head is not const. Without a break the whole chain is the word.
bool PDFTextRun::MeasureFirstWord(PDFTextRun* head, int32_t* width) {
  if (width) *width = 0;
  if (head == nullptr || head->orientation != kTextHorizontal) return false;
  PDFTextRun* b = head;
  while (b && !HasBreakOpportunity(b)) b = NextRun(b);
  PDFTextRun* cutAfter = nullptr;
  if (b != nullptr) {
    // A blank run is left out of the word, while a run such as "-" or "well-known" belongs to it
    // as a whole.
    if (b->IsBlank(false)) {
      if (b == head) return true;  // the word is empty
      cutAfter = static_cast<PDFTextRun*>(b->prev);
    } else {
      cutAfter = b;
    }
  }
  // MeasureChain runs until next is null, so the link is cleared and put back before any return;
  // the back links stay untouched.
  PDFObject* saved = cutAfter ? cutAfter->next : nullptr;
  if (cutAfter) cutAfter->next = nullptr;
  const ChainMeasure m = MeasureChain(head);
  if (cutAfter) cutAfter->next = saved;
  // A word whose width cannot be measured is reported as such.
  if (m.width < 0) return false;
  if (width) *width = ClampToInt32(static_cast<int64_t>(m.scaledWidth) + m.trailingSum);
  return true;
}

// Hands out the amount one unit at a time, round after round, so that runs differ by little: 5
// over three blank runs gives 2, 2 and 1. What finds no place is dropped without notice.
void PDFTextRun::DistributeSpacing(int32_t amount, PDFTextRun* head) {
  if (amount > 0) {
    // Negative spacings are brought up to 0 first, and the blank runs share what is left. With 3
    // to give, a run at -1 takes one unit and a single blank run two.
    for (bool changed = true; changed && amount > 0;) {
      changed = false;
      for (PDFTextRun* r = head; r && amount > 0; r = NextRun(r))
        if (r->trailingSpacing < 0) {
          ++r->trailingSpacing;
          --amount;
          changed = true;
        }
    }
    for (bool changed = true; changed && amount > 0;) {
      changed = false;
      for (PDFTextRun* r = head; r && amount > 0; r = NextRun(r))
        if (r->IsBlank(false)) {
          ++r->trailingSpacing;
          --amount;
          changed = true;
        }
    }
  } else if (amount < 0) {
    // Taking away stops at 0, so no spacing becomes negative here. A round without a change ends
    // the loop even if some amount remains.
    for (bool changed = true; changed && amount < 0;) {
      changed = false;
      for (PDFTextRun* r = head; r && amount < 0; r = NextRun(r))
        if (r->trailingSpacing > 0) {
          --r->trailingSpacing;
          ++amount;
          changed = true;
        }
    }
  }
}

int PDFTextRun::CountChainVisibleChars(const PDFTextRun* head) {
  int64_t n = 0;
  for (const PDFTextRun* r = head; r; r = NextRun(r))
    if (!r->IsBlank(false)) n += r->Length();
  return ClampToInt32(n);
}

int PDFTextRun::CountRightToLeftChars(const PDFTextRun* head) {
  // A run from the middle of a chain gives 0; the question is answered for whole chains.
  if (head == nullptr || head->prev != nullptr) return 0;
  int64_t n = 0;
  for (const PDFTextRun* r = head; r; r = NextRun(r))
    for (char16_t c : r->text)
      if ((c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F)) n += r->Length();
  return ClampToInt32(n);
}

bool PDFTextRun::HasBreakOpportunity(const PDFTextRun* run) {
  if (run == nullptr || run->text.empty() || run->noUnicode) return false;
  for (char16_t c : run->text)
    switch (c) {
      // The no-break space is absent from these cases, so it does not end a word. One match
      // anywhere in the run is enough.
      case 0x0009: case 0x000A: case 0x000D: case 0x0020: case 0x002D: case 0x2002: case 0x2003:
      case 0x2005: case 0x200B: case 0x200C: case 0x2012: case 0x2013: case 0x2014:
        return true;
      default: break;
    }
  return false;
}

bool PDFTextRun::IsPunctuationRun(const PDFTextRun* run) {
  if (run == nullptr || run->text.size() != 1 || run->noUnicode) return false;
  const char16_t c = run->text[0];
  // The plus sign, 0x002B, is left out between the first two ranges, so "+" is not punctuation
  // here, while control characters and the space are.
  return c <= 0x0020 || (c >= 0x0021 && c <= 0x002A) || (c >= 0x002C && c <= 0x002F) ||
         (c >= 0x003A && c <= 0x0040) || (c >= 0x005B && c <= 0x0060) || (c >= 0x007B && c <= 0x007E) ||
         c == 0x00A0 || c == 0x201C || c == 0x201D;
}

// Counts dots across run borders. Blank runs between them do not break the row, but any other
// character in a run that is not blank does, even a space.
bool PDFTextRun::HasDotLeader(const PDFTextRun* head) {
  if (head == nullptr || head->prev != nullptr) return false;
  int dots = 0;
  for (const PDFTextRun* r = head; r; r = NextRun(r)) {
    const bool blank = r->IsBlank(false);
    for (char16_t c : r->text) {
      if (c == u'.') {
        if (++dots >= kDotLeaderDots) return true;
      } else if (!blank) {
        dots = 0;
      }
    }
  }
  return false;
}

bool PDFTextRun::IsBulletMarker(const PDFTextRun* head, const PDFTextRun** after) {
  if (after) *after = nullptr;
  if (head == nullptr) return false;
  // The bullet and the middle dot count in any font; in a dingbat font any character will do.
  const bool bullet = !head->text.empty() && (head->text[0] == 0x2022 || head->text[0] == 0x00B7);
  if (!bullet && !head->HasDingbatFont()) return false;
  const PDFTextRun* n = NextRun(head);
  if (n == nullptr) return false;
  // The marker must stand off from the text, by a blank run or by half its size: at size 240 a
  // spacing of 120 is enough.
  if (head->trailingSpacing < head->size / 2 && !n->IsBlank(false)) return false;
  // Without after, the text behind the marker is not examined, so the same chain can be a marker
  // here and be refused when after is asked for.
  if (after == nullptr) return true;
  if (n->IsBlank(false)) n = NextRun(n);
  if (n == nullptr || CountChainVisibleChars(n) <= 0) return false;
  *after = n;
  return true;
}

// Collects runs of one character until one does not fit a marker, then checks the form and the gap
// behind it. The run that ends the marker must also hold a single character, since the length is
// tested first.
bool PDFTextRun::IsNumberingMarker(const PDFTextRun* head, const PDFTextRun** after) {
  if (after) *after = nullptr;
  if (head == nullptr || head->text.size() != 1 || head->text[0] == u'.') return false;
  std::u16string marker;
  bool alphabetic = false;
  const PDFTextRun* lastOfMarker = nullptr;
  const PDFTextRun* a = head;
  for (;; a = NextRun(a)) {
    if (a == nullptr) return false;  // the chain ended inside the marker
    if (a->text.size() != 1) return false;
    const char16_t c = a->text[0];
    if (c == u'(') {
      // An opening parenthesis is accepted at the start alone, so "1(" is refused.
      if (!marker.empty()) return false;
    } else if (!((c >= u'0' && c <= u'9') || IsLowerLetter(c) || c == u'.' || c == u')')) {
      break;
    }
    if (static_cast<int>(marker.size()) >= kMaxMarkerLength) return false;
    if (IsLowerLetter(c)) alphabetic = true;
    marker.push_back(c);
    lastOfMarker = a;
  }
  if (marker.empty() || marker[0] == u'.' || marker[0] == u')') return false;
  // With letters, just "a." and "(a)" pass; "ab." and "a)" do not. Digits are freer: "1.2." and
  // "12)" are both accepted.
  if (alphabetic) {
    const bool letterDot = marker.size() == 2 && IsLowerLetter(marker[0]) && marker[1] == u'.';
    const bool parenthesised =
        marker.size() == 3 && marker[0] == u'(' && IsLowerLetter(marker[1]) && marker[2] == u')';
    if (!letterDot && !parenthesised) return false;
  }
  // The gap is the marker's own spacing plus the spacing and width of one blank run. At size 240,
  // 20 + 40 + 60 reaches the needed 120, so a bare "3" passes; a closing dot or parenthesis needs
  // no gap.
  int64_t g = lastOfMarker->trailingSpacing;
  const bool aBlank = a->IsBlank(false);
  if (aBlank) g += static_cast<int64_t>(a->trailingSpacing) + FontMetric(*a);
  if (g < head->size / 2 && marker.back() != u'.' && marker.back() != u')') return false;
  if (after == nullptr) return true;
  const PDFTextRun* t = aBlank ? NextRun(a) : a;
  if (t == nullptr || CountChainVisibleChars(t) <= 0) return false;
  *after = t;
  return true;
}

// Keeps the first blank run of each group and joins it to the run after the group.
void PDFTextRun::CollapseChainBlanks(PDFTextRun* head) {
  PDFTextRun* r = head;
  while (r != nullptr) {
    if (!r->IsBlank(false)) {
      r = NextRun(r);
      continue;
    }
    PDFTextRun* b = r;
    PDFTextRun* following = NextRun(b);
    while (following != nullptr && following->IsBlank(false)) {
      PDFTextRun* n = NextRun(following);
      // The corners and the following run are taken before Remove, so they do not depend on what
      // it leaves behind.
      const IntQuad removedCorners = following->corners;
      following->Remove();
      if (n == nullptr) break;  // the group ends with b as the last run
      b->next = n;
      n->prev = b;
      // Marked synthetic, the kept blank no longer counts among the runs that give GetChainBounds
      // its height, unless no other run does.
      b->synthetic = 1;
      // The far corners come from the removed blank, so the kept one spans both.
      if (b->orientation != kTextHorizontal) {
        b->corners[1] = removedCorners[1];
        b->corners[2] = removedCorners[2];
      }
      b->UpdateTrailingSpacing();
      following = n;
    }
    r = following;
  }
}

// The head owns the descriptor and the result is a borrowed pointer, valid until the next build.
// The old one is dropped first, so a failed build leaves none.
FLOWING_LINE_DESC* PDFTextRun::BuildLineDesc(PDFTextRun* head) {
  if (head == nullptr) return nullptr;
  head->lineDesc.reset();
  if (head->orientation != kTextHorizontal) return nullptr;
  std::unique_ptr<FLOWING_LINE_DESC> d;
  try {
    d = std::make_unique<FLOWING_LINE_DESC>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  d->headRun = head;
  const PDFTextRun* t = nullptr;
  // From here t is the first run behind a list marker, or the head when there is none.
  if (!IsBulletMarker(head, &t) && !IsNumberingMarker(head, &t)) t = head;
  if (t == nullptr) t = head;

  GetChainMainBaseline(head, nullptr, &d->maxSize);
  // The baseline is taken from the text alone, so a large bullet cannot move it; maxSize above
  // includes the marker.
  GetChainMainBaseline(t, &d->pdfBaseline, &d->maxTextSize);

  ChainRange font, glyph;
  GetChainBounds(head, &glyph, &font);
  d->left = font.minX;
  d->right = font.maxX;
  d->textLeft = GetChainBounds(t, false).minX;
  // Without glyph heights the inverted range would spoil the inner edges below, so the font range
  // stands in.
  if (glyph.minY > glyph.maxY) glyph = font;
  d->top = std::min(font.minY, glyph.minY);
  d->bottom = std::max(font.maxY, glyph.maxY);
  d->innerTop = std::max(font.minY, glyph.minY);
  d->innerBottom = std::min(font.maxY, glyph.maxY);

  // A fixed 4 : 1 ascent to descent.
  const int64_t ascent = static_cast<int64_t>(d->pdfBaseline) - d->top;
  const int64_t descent = static_cast<int64_t>(d->bottom) - d->pdfBaseline;
  if (ascent > 0 && descent > 0) {
    // The unit is rounded up so that the new box covers the old one. With an ascent of 180 and a
    // descent of 50, u is 50 and the box reaches 200 up and 50 down.
    const int64_t u = (std::max(4 * descent, ascent) + 3) / 4;
    d->bottom = ClampToInt32(d->pdfBaseline + u);
    d->top = ClampToInt32(d->pdfBaseline - 4 * u);
  }

  d->textRight = d->right;
  std::vector<const PDFTextRun*> runs;
  for (const PDFTextRun* r = head; r; r = NextRun(r)) runs.push_back(r);
  // Going back from the end skips the trailing whitespace runs; if the whole line is whitespace,
  // textRight stays at the right edge.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const PDFTextRun* r = *it;
    if (r->text.empty() || r->noUnicode || !AllWhitespace(*r)) {
      d->textRight = ClampToInt32(static_cast<int64_t>(r->originX) +
                            std::llabs(static_cast<int64_t>(r->corners[1].x) - r->corners[0].x));
      break;
    }
  }
  head->lineDesc = std::move(d);
  return head->lineDesc.get();
}
