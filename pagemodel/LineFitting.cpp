// Line fitting: every line of a single-column flow is cut into segments
// (at wide spaces, leaders and font changes), and each segment gets the
// horizontal scale, character spacing and raise that make Word set it at
// its width and place in the PDF.
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"
#include "writers/MSWordWriter.h"

namespace {

// Overlapping runs may be pulled together by at most this ratio of the
// spacing to half their width before scaling takes over.
constexpr double kDefaultCompressionLimit = 2.5;
// The horizontal scale the .doc character format accepts, in percent.
constexpr int32_t kMinScale = 1;
constexpr int32_t kMaxScale = 600;

// Unlike NextRun in LineChains.cpp, this needs a run that is not null.
PDFTextRun* Next(PDFTextRun* r) {
  return r->next != nullptr && r->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(r->next) : nullptr;
}

bool IsSingle(const PDFTextRun* r, char16_t c) { return r->text.size() == 1 && r->text[0] == c && !r->noUnicode; }
bool IsPeriod(const PDFTextRun* r) { return IsSingle(r, u'.'); }
bool IsBlank(const PDFTextRun* r) { return r->IsBlank(false); }
bool IsBlankAdmitted(const PDFTextRun* r) { return r->IsBlank(true); }
// At a space width of 60, a blank run with a spacing of 120 or more cuts the line.
bool IsWideBlank(const PDFTextRun* r) {
  return IsBlank(r) && static_cast<int64_t>(r->trailingSpacing) >= 2 * static_cast<int64_t>(r->spaceWidth);
}

int32_t RunEnd(const PDFTextRun* r) {
  const int64_t end = static_cast<int64_t>(r->originX) + std::llabs(static_cast<int64_t>(r->corners[1].x) - r->corners[0].x);
  return static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

int64_t TrailingSum(PDFTextRun* head) {
  int64_t sum = 0;
  for (PDFTextRun* r = head; r; r = Next(r)) sum += r->trailingSpacing;
  return sum;
}

// DistributeSpacing that reports what it could not place.
int32_t Distribute(int32_t amount, PDFTextRun* head) {
  const int64_t before = TrailingSum(head);
  PDFTextRun::DistributeSpacing(amount, head);
  return static_cast<int32_t>(amount - (TrailingSum(head) - before));
}

// The last run of the segment that starts at first.
PDFTextRun* SegmentEnd(PDFTextRun* first, bool rightToLeft) {
  if (rightToLeft && IsSingle(first, u'\u060C')) return first;
  // A segment that starts with a period takes in periods and blanks alone, so a leader is fitted
  // apart from the text around it.
  if (IsPeriod(first)) {
    PDFTextRun* last = first;
    for (PDFTextRun* r = Next(first); r; r = Next(r)) {
      if (!(IsPeriod(r) || IsBlank(r))) break;
      last = r;
    }
    return last;
  }
  if (IsWideBlank(first)) return first;
  PDFTextRun* last = first;
  for (PDFTextRun* r = Next(first); r; r = Next(r)) {
    if (IsWideBlank(r)) break;
    if (IsPeriod(r)) {
      // A period before another period or a blank starts a new segment. One inside text, as in
      // "3.5", or at the end of the line stays, even in another font.
      PDFTextRun* after = Next(r);
      if (after != nullptr && (IsPeriod(after) || IsBlank(after))) break;
    } else if (r->font != first->font) {
      break;
    }
    // In a right-to-left line a blank run starts the next segment, and an Arabic comma closes the
    // current one.
    if (rightToLeft && IsBlank(r)) break;
    last = r;
    if (rightToLeft && IsSingle(r, u'\u060C')) break;
  }
  return last;
}

struct LineContext {
  FLOWING_LINE_DESC* d = nullptr;
  int32_t alignment = 0;
  bool rightToLeft = false;
  // Kept for the whole line: a limit lowered by an overlap in one segment also holds for the
  // segments after it.
  double compressionLimit = kDefaultCompressionLimit;
};

// The caller must have cut the chain after last, because measuring and distributing run to the
// chain's end. nextFirst tells where the next segment begins; null marks the line's last segment.
void FitSegment(LineContext& line, PDFTextRun* first, PDFTextRun* last, PDFTextRun* nextFirst) {
  FLOWING_LINE_DESC& d = *line.d;
  const bool lastSegment = nextFirst == nullptr;

  const int64_t segLeft = std::max(first->originX, d.left);
  int64_t segRight = nextFirst != nullptr ? nextFirst->originX : RunEnd(last);
  segRight = std::min<int64_t>(segRight, d.textRight);
  const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(segRight - segLeft - 1, INT32_MIN, INT32_MAX));

  for (PDFTextRun* r = first;; r = Next(r)) {
    // The cut makes Next(last) null, so the neighbour of the last run has to come from nextFirst.
    PDFTextRun* next = r == last ? nextFirst : Next(r);
    const int32_t from = std::max(r->originX, d.left);
    const int32_t to = std::min(next != nullptr ? next->originX : RunEnd(r), d.textRight);
    const int32_t advance = to - from;
    if (r->trailingSpacing < 0) {
      std::unique_ptr<PDFObject> copy = r->Clone();
      if (copy) {
        const int32_t alone = PDFTextRun::MeasureChain(static_cast<PDFTextRun*>(copy.get())).width;
        const double half = alone / 2.0;
        // A run 100 wide that overlaps by 40 allows a ratio of 50 / 40 = 1.25 at most, and the
        // smallest value found is kept.
        if (alone > 0) line.compressionLimit = std::min(line.compressionLimit, half / std::abs(r->trailingSpacing));
      }
    }
    if (line.rightToLeft && (r->text.empty() || r->noUnicode || !IsBlank(r) || line.alignment == 3)) {
      r->trailingSpacing = 0;
    } else if (line.alignment == 3 && IsBlankAdmitted(r) && r->trailingSpacing > 0) {
      r->trailingSpacing = 0;
    } else if (IsBlankAdmitted(r)) {
      MSWordCharFormat format;
      r->GetCharFormat(&format, r->baseline);
      // The blank's spacing is worked out anew, so that space and spacing together reach the next
      // run: an advance of 100 with a space of 60 leaves 40. Without a known space width the
      // stored spacing stays.
      if (format.fontMetric > 0) r->trailingSpacing = advance - format.fontMetric;
    }
    if (r == last) break;
  }

  int32_t scale = 100;
  double factor = 1.0;
  const PDFTextRun::ChainMeasure firstMeasure = PDFTextRun::MeasureChain(first);
  // An unmeasurable segment has width -1 and skips the fitting; its runs still get scale 100 and
  // their raise below.
  if (firstMeasure.width > 0) {
    const int64_t rest = static_cast<int64_t>(w) - firstMeasure.width - firstMeasure.trailingSum;
    const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(rest, INT32_MIN, INT32_MAX));
    // An excess of up to 5 units is taken from the last run alone, provided its spacing stays
    // positive; the last segment does not do this.
    if (r >= -5 && r <= 0 && !lastSegment && last->trailingSpacing + r > 0) {
      // For example, w 1000 with text 960 and spacing 43 leaves -3, so a last spacing of 10
      // becomes 7.
      last->trailingSpacing += r;
    } else if (r != 0 && w > 0 && std::llabs(rest * 100 / w) < 3) {
      Distribute(r, first);
    }
    // Negative spacings are cleared: taken from the positive ones and
    // given back to the negative ones and the blank runs.
    const int32_t negative = PDFTextRun::MeasureChain(first).negativeTrailingSum;
    if (negative < 0) {
      // With -10 to clear and 6 in positive spacings, left is -4 and the second call gives 6 back,
      // so the total stays the same and 4 units of overlap remain.
      const int32_t left = Distribute(negative, first);
      Distribute(left - negative, first);
    }

    // The word processor sets a space no narrower than the space of its
    // face, whatever negative spacing it is given: what the blank runs
    // would have to give up is left to the scale.
    for (PDFTextRun* r = first;; r = Next(r)) {
      if (IsBlankAdmitted(r) && r->trailingSpacing < 0) r->trailingSpacing = 0;
      if (r == last) break;
    }

    // Measured again because the steps above changed the spacings.
    const PDFTextRun::ChainMeasure m = PDFTextRun::MeasureChain(first);
    const int64_t j = m.width;
    const int64_t t = m.trailingSum;
    if (j > 0) {
      int64_t q = (static_cast<int64_t>(w) - t) * 100 / j;
      const double spread = t != 0 ? static_cast<double>(w - j) / static_cast<double>(t) : 0.0;
      // When stretching the spacings alone fills the width, the letters keep their scale. With w
      // 1000, text 900 and spacing 80, the factor is 100 / 80 = 1.25, within the default limits.
      if (t > 0 && spread >= 0.5 && spread <= line.compressionLimit) {
        scale = 100;
        factor = spread;
      } else {
        // Word takes 1 to 600 percent; what the clamp leaves is spread as
        // spacing.
        if (q >= 0) q = std::clamp<int64_t>(q, kMinScale, kMaxScale);
        scale = static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
        // The scaled width is rounded up. If the case above had to be scaled, q would be 102, the
        // text 918, and the 2 units left would go into the spacings.
        const int64_t scaledWidth = (j * scale + 99) / 100;
        const int64_t remainder = static_cast<int64_t>(w) - scaledWidth - t;
        const int32_t left =
            Distribute(static_cast<int32_t>(std::clamp<int64_t>(remainder, INT32_MIN, INT32_MAX)), first);
        // What found no place goes to the last run, so that the next segment starts where it
        // should; at the line's end nothing follows that could shift.
        if (!lastSegment) last->trailingSpacing += left;
      }
    }
  }

  double carry = 0;
  for (PDFTextRun* r = first;; r = Next(r)) {
    // A negative scale, from spacings wider than the segment, is not written, and the run keeps
    // the override it had.
    if (scale >= 0) r->scaleOverride = scale;
    // A tenth of the distance to the line's baseline, truncated: a run at 940 on a line at 1000 is
    // raised by 6, a distance under 10 gives 0.
    r->raiseOverride = static_cast<int32_t>((static_cast<int64_t>(d.lineBaseline) - r->baseline) / 10);
    r->hasRaiseOverride = 1;
    const double v = r->trailingSpacing * factor + carry;
    const double kept = std::trunc(v);
    r->trailingSpacing = static_cast<int32_t>(kept);
    // The fraction passes to the next run, so rounding does not shorten the segment: three
    // spacings of 3 at factor 1.25 become 3, 4 and 4.
    carry = v - kept;
    if (r == last) break;
  }
}

// Needs a head with a line descriptor. An alignment override of 0 or more replaces the line's own
// alignment.
void FitLine(PDFTextRun* head, int32_t alignmentOverride, int32_t refLeft, int32_t refTop, int32_t rightPad,
             bool firstLine) {
  LineContext line;
  line.d = head->lineDesc.get();
  FLOWING_LINE_DESC& d = *line.d;
  line.alignment = alignmentOverride >= 0 ? alignmentOverride : d.alignment;
  if (d.spaceAfter < 0) d.spaceAfter = 0;
  d.firstIndent = d.left - refLeft;
  d.rightIndent = rightPad;
  if (firstLine) d.spaceBefore = std::max(0, d.top - refTop);
  // A single right-to-left character switches the whole line to the right-to-left rules.
  line.rightToLeft = PDFTextRun::CountRightToLeftChars(head) != 0;

  for (PDFTextRun* first = head; first != nullptr;) {
    PDFTextRun* last = SegmentEnd(first, line.rightToLeft);
    // The next segment is looked up before the cut, since afterwards it can no longer be reached
    // from last.
    PDFTextRun* nextFirst = Next(last);
    // The segment is measured as a chain of its own.
    PDFObject* saved = last->next;
    last->next = nullptr;
    FitSegment(line, first, last, nextFirst);
    last->next = saved;
    first = nextFirst;
  }
}

}  // namespace

// Walks the domain's objects and goes down into tables and nested domains. Text lines are fitted
// just where the domain is a single-column flow.
void PDFObjectDomain::FitLineWidths(const IntRect& box) {
  const bool isFlow = IsSingleColumnFlow(*this, false);
  int32_t refLeft = 0;
  int32_t refTop = 0;
  int32_t rightPad = 0;
  if (flowBlock) {
    FitToContent(true);
    // The padding is what remains to the box's right edge after 5 units of slack; less than 5
    // counts as none. An edge at 1000 and a corner at 900 give 95.
    const int64_t pad = static_cast<int64_t>(box.right) - corners[1].x - 5;
    rightPad = pad >= 5 ? static_cast<int32_t>(std::min<int64_t>(pad, INT32_MAX)) : 0;
    refLeft = box.left;
    refTop = box.top;
  } else if (isFlow) {
    MSWordTextBox info;
    GetTextBoxInfo(&info);
    refLeft = info.textLeft;
    refTop = info.textTop;
    if (isTextBox) {
      refLeft += margins.left;
      refTop += margins.top;
    }
  }

  bool firstLine = true;
  for (auto& child : objects) {
    // An object with a predecessor is inside a chain and is reached through its head.
    if (!child || child->removed || child->prev != nullptr) continue;
    switch (child->GetType()) {
      case PDFOBJ_TABLE:
        static_cast<PDFTable&>(*child).FitCellLineWidths();
        break;
      case PDFOBJ_DOMAIN:
        // A nested domain gets the same box but works out its own reference point and its own
        // first line.
        static_cast<PDFObjectDomain&>(*child).FitLineWidths(box);
        break;
      case PDFOBJ_TEXTRUN: {
        auto* run = static_cast<PDFTextRun*>(child.get());
        if (!isFlow || run->attributes.freeStanding || !run->lineDesc) break;
        FitLine(run, alignmentOverride, refLeft, refTop, rightPad, firstLine);
        // Cleared once a line has been fitted, so a table or a skipped run before it does not use
        // up the space before.
        firstLine = false;
        break;
      }
      default:
        break;
    }
  }
}
