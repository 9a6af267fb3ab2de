// Paragraph building: the lines of every single-column flow are grouped
// into paragraphs; each gets its alignment, edges, indents and a regular
// line pitch in the record of its first line, and the line chains of a
// paragraph are joined so that Word wraps them itself.
#include "pagemodel/Paragraphs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"
#include "writers/MSWordWriter.h"

namespace {

// Two edges closer than this count as the same edge.
constexpr int32_t kEdgeTolerance = 20;
// A line whose next line's first word would have fitted within this much
// was broken by hand, not wrapped.
constexpr int32_t kWrapTolerance = 5;

const PDFTextRun* Head(const FLOWING_LINE_DESC* d) { return d->headRun; }

PDFTextRun* NextRun(PDFTextRun* r) {
  return r->next != nullptr && r->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(r->next) : nullptr;
}

bool IsSingleNbsp(const PDFTextRun* r) { return r->text.size() == 1 && r->text[0] == u'\u00A0'; }

// A line whose head holds nothing or only blanks (filler and blank lines).
bool IsEmptyOrBlankLine(const FLOWING_LINE_DESC* d) {
  const PDFTextRun* h = Head(d);
  return h == nullptr || h->Length() == 0 || h->IsBlank(true);
}

bool IsReal(const tParagraph& p) { return p.lineCount > 1 || (p.lineCount == 1 && !IsEmptyOrBlankLine(p.lines[0])); }

// The runs of line k of a paragraph: from its head up to the next line's
// head (after the chains are joined) or the end of the chain.
template <class F>
void ForEachRunOfLine(const tParagraph& p, int32_t k, F&& f) {
  const PDFTextRun* stop = k + 1 < p.lineCount ? Head(p.lines[k + 1]) : nullptr;
  for (PDFTextRun* r = p.lines[k]->headRun; r != nullptr && r != stop; r = NextRun(r)) f(r);
}

void SetRaise(const tParagraph& p) {
  for (int32_t k = 0; k < p.lineCount; ++k) {
    const int32_t lineBaseline = p.lines[k]->lineBaseline;
    ForEachRunOfLine(p, k, [lineBaseline](PDFTextRun* r) {
      r->raiseOverride = static_cast<int32_t>((static_cast<int64_t>(lineBaseline) - r->baseline) / 10);
      r->hasRaiseOverride = 1;
    });
  }
}

// How far, at the least, the first word of each line of the paragraph
// overran the room left at the end of the line before it; INT64_MAX for a
// paragraph of one line, and a value of at most kWrapTolerance when some
// line break is no automatic wrap (the word would have fitted) or a width
// cannot be measured. Centred lines far narrower than the reference box
// wrap at the box's width: the lines of a title block, as wide as their
// words, are broken by hand.
int64_t WrapMargin(const tParagraph& p, const IntRect& box) {
  const FLOWING_LINE_DESC* first = p.lines[0];
  const int64_t boxWidth = static_cast<int64_t>(box.right) - box.left;
  const bool titleBlock =
      p.alignment == kParagraphCentred && 3 * (static_cast<int64_t>(p.right) - p.left) < 2 * boxWidth;
  int64_t margin = INT64_MAX;
  for (int32_t i = 1; i < p.lineCount; ++i) {
    const bool fromFirstLeft =
        i == 1 && (p.alignment == kParagraphLeft || p.alignment == kParagraphJustified);
    int64_t room = fromFirstLeft ? static_cast<int64_t>(p.right) - first->left : static_cast<int64_t>(p.right) - p.left;
    if (titleBlock) room = std::max(room, boxWidth);
    PDFTextRun* prevHead = p.lines[i - 1]->headRun;
    const PDFTextRun::ChainMeasure m = PDFTextRun::MeasureChain(prevHead);
    if (m.width < 0) return 0;
    room -= static_cast<int64_t>(m.scaledWidth) + m.trailingSum;
    const PDFTextRun* tail = PDFTextRun::ChainTail(prevHead);
    if (tail != nullptr && !PDFTextRun::HasBreakOpportunity(tail) && !IsSingleNbsp(tail)) room -= tail->spaceWidth;
    int32_t word = 0;
    if (!PDFTextRun::MeasureFirstWord(p.lines[i]->headRun, &word)) return 0;
    margin = std::min(margin, static_cast<int64_t>(word) - room);
  }
  return margin;
}

// True when no line's first word would have fitted at the end of the line
// before it, so that every break was an automatic wrap.
bool BreaksAreWraps(const tParagraph& p, const IntRect& box) { return WrapMargin(p, box) > kWrapTolerance; }

}  // namespace

int32_t RewrapRoom(int32_t textSize) { return std::max(kRewrapSlack, textSize / 4); }

int32_t WrittenBoxRoom(const PDFObjectDomain& domain) {
  // Vertical writing turns with its box, and framed boxes show their edges.
  if (domain.flowBlock || domain.verticalText || (domain.isTextBox && (domain.hasBorder || domain.hasFill))) return 0;
  int32_t largest = 0;
  for (const auto& child : domain.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_TEXTRUN)
      largest = std::max(largest, static_cast<const PDFTextRun&>(*child).size);
  return RewrapRoom(largest);
}

int32_t ParagraphFormatAlignment(int32_t alignment) {
  switch (alignment) {
    case kParagraphLeft: return 0;
    case kParagraphCentred: return 1;
    case kParagraphRight: return 2;
    case kParagraphJustified: return 3;
    default: return -1;
  }
}

void ClassifyParagraph(const PDFObjectDomain& /*domain*/, const IntRect& box, tParagraph& p, bool keepEdges) {
  const int32_t n = p.lineCount;
  if (n <= 0 || p.lines == nullptr) {
    p.alignment = kParagraphUndecided;
    return;
  }
  const FLOWING_LINE_DESC* first = p.lines[0];
  const FLOWING_LINE_DESC* last = p.lines[n - 1];
  if (!keepEdges) {
    p.top = first->top;
    p.bottom = last->bottom;
    p.left = first->textLeft;
    p.right = first->textRight;
    if (n == 1) {
      p.right = std::max(p.right, box.right);
      if (first->left == first->textLeft) p.left = std::min(p.left, box.left);
    } else {
      for (int32_t i = 1; i < n; ++i) {
        p.left = std::min(p.left, p.lines[i]->left);
        p.right = std::max(p.right, p.lines[i]->textRight);
      }
    }
  }

  const int64_t width = static_cast<int64_t>(p.right) - p.left;
  int32_t countLeft = 0, countRight = 0, countCentred = 0, countBoth = 0;
  bool firstLeft = false, firstRight = false, lastLeft = false, lastRight = false;
  for (int32_t i = 0; i < n && width > 0; ++i) {
    const FLOWING_LINE_DESC* d = p.lines[i];
    const int64_t leftGap = static_cast<int64_t>(d->left) - p.left;
    const int64_t rightGap = static_cast<int64_t>(p.right) - d->textRight;
    const bool leader = PDFTextRun::HasDotLeader(Head(d));
    const bool fl = leftGap <= kEdgeTolerance;
    const bool fr = !leader && rightGap <= kEdgeTolerance;
    // A line reaching both edges is centred too: the widest line of a
    // centred paragraph always does, since the edges come from the lines.
    if (!leader && fl == fr) {
      const int64_t diff = std::llabs(leftGap - rightGap);
      if (diff <= kEdgeTolerance && diff * 100 / width <= 5) ++countCentred;
    }
    countLeft += fl;
    countRight += fr;
    countBoth += fl && fr;
    if (i == 0) firstLeft = fl, firstRight = fr;
    if (i == n - 1) lastLeft = fl, lastRight = fr;
  }

  int32_t a = kParagraphUndecided;
  if (n == countBoth)
    a = kParagraphJustified;
  else if (n == countCentred)
    a = kParagraphCentred;
  // As with centring, the widest line of a paragraph set flush right
  // reaches the left edge as well, since the edges come from the lines: it
  // does not make the paragraph left-aligned.
  else if (n == countRight && countLeft == countBoth)
    a = kParagraphRight;
  else if (n == countLeft)
    a = kParagraphLeft;

  if (n >= 2 && (a == kParagraphUndecided || a == kParagraphLeft || a == kParagraphRight)) {
    const bool firstIndented = firstRight && !firstLeft;
    if (countBoth == n - 1 && firstIndented) {
      a = kParagraphJustified;
    } else if (countBoth == n - 1 || (n >= 3 && countBoth == n - 2 && firstIndented)) {
      if (lastLeft && !lastRight) a = kParagraphJustified;
    }
  }
  if (a == kParagraphUndecided && (n < 2 || (countLeft == n - 1 && !firstLeft))) a = kParagraphLeft;
  if (first->left < first->textLeft && a != kParagraphUndecided && a != kParagraphJustified) a = kParagraphLeft;
  if (n == 1 && a == kParagraphJustified) a = kParagraphLeft;
  p.alignment = a;

  if (n >= 2 && a != kParagraphUndecided && !BreaksAreWraps(p, box)) p.alignment = kParagraphUndecided;
}

namespace {

// The working state of one domain's pass.
class ParagraphPass {
 public:
  // indentRight is the right edge the indents are measured from: the box's
  // own, or that of the wider box the domain is written as.
  ParagraphPass(PDFObjectDomain& domain, const IntRect& box, int32_t indentRight, bool inCell)
      : domain_(domain), box_(box), indentRight_(indentRight), inCell_(inCell) {}

  void Run() {
    if (!CollectLines()) return;
    Segment();
    ChooseEdges();
    for (tParagraph& p : paragraphs_) Format(p);
    RegularGrid();
  }

 private:
  bool CollectLines() {
    for (auto& child : domain_.objects) {
      if (!child || child->removed || child->prev != nullptr || child->anchored) continue;
      if (child->GetType() != PDFOBJ_TEXTRUN) continue;
      auto& run = static_cast<PDFTextRun&>(*child);
      if (!run.lineDesc) return false;
      lines_.push_back(run.lineDesc.get());
    }
    return !lines_.empty();
  }

  tParagraph Make(int32_t start, int32_t count) {
    tParagraph p;
    p.lines = lines_.data() + start;
    p.lineCount = count;
    ClassifyParagraph(domain_, box_, p, false);
    return p;
  }
  void Close(int32_t start, int32_t count) {
    if (count > 0) paragraphs_.push_back(Make(start, count));
  }

  void Segment() {
    const int32_t n = static_cast<int32_t>(lines_.size());
    int32_t start = -1;
    for (int32_t i = 0; i < n;) {
      if (IsEmptyOrBlankLine(lines_[i])) {
        if (start >= 0) Close(start, i - start);
        Close(i, 1);
        start = -1;
        ++i;
        continue;
      }
      if (start < 0) start = i;
      const int32_t m = i - start + 1;
      const tParagraph candidate = Make(start, m);
      if (m == 2) {
        const int32_t h1 = lines_[start]->lineSpacing;
        const int32_t h2 = lines_[i]->lineSpacing;
        int64_t hi = std::max(h1, h2);
        if (hi < 2) hi = 1;
        const int64_t lo = std::min(h1, h2);
        const int64_t span = static_cast<int64_t>(candidate.bottom) - candidate.top;
        if (lo * 100 / hi < 90 || span * 100 / (2 * hi) > 119) {
          Close(start, 1);
          start = -1;
          continue;  // line i opens the next candidate
        }
      }
      if (m >= 3) {
        const int64_t average = (static_cast<int64_t>(lines_[i]->pdfBaseline) - lines_[start]->pdfBaseline) / (i - start);
        const int64_t gap = static_cast<int64_t>(lines_[i]->pdfBaseline) - lines_[i - 1]->pdfBaseline;
        // Lines that do not advance down the page have no pitch: a break.
        if (average <= 0 || std::llabs(gap - average) * 100 / average >= 5) {
          const int64_t firstGap =
              static_cast<int64_t>(lines_[start + 1]->pdfBaseline) - lines_[start]->pdfBaseline;
          if (m == 3 && firstGap > gap) {
            Close(start, 1);
            i = start + 1;
          } else {
            Close(start, i - start);
          }
          start = -1;
          continue;
        }
      }
      if (m >= 2 && lines_[i]->maxTextSize != lines_[i - 1]->maxTextSize) {
        Close(start, i - start);
        start = -1;
        continue;
      }
      if (i + 1 < n && !IsEmptyOrBlankLine(lines_[i + 1]) && EndsBeforeNext(candidate, start, m)) {
        Close(start, m);
        start = -1;
      }
      ++i;
    }
    if (start >= 0) Close(start, n - start);
  }

  // The look-ahead: does the candidate end before the next line?
  bool EndsBeforeNext(const tParagraph& candidate, int32_t start, int32_t m) {
    const int32_t a = candidate.alignment;
    if (m > 2 && a == kParagraphJustified && Make(start, m + 1).alignment == kParagraphRight) return true;
    if (a != kParagraphUndecided && Make(start, m + 1).alignment == kParagraphUndecided) return true;
    const PDFTextRun* next = Head(lines_[start + m]);
    return PDFTextRun::IsBulletMarker(next, nullptr) || PDFTextRun::IsNumberingMarker(next, nullptr) ||
           PDFTextRun::HasDotLeader(next);
  }

  static void AddEdge(std::vector<int32_t>& list, int32_t v) {
    auto it = std::lower_bound(list.begin(), list.end(), v);
    if (it == list.end() || *it != v) list.insert(it, v);
  }

  const tParagraph* RealNeighbour(size_t index, int step) const {
    for (int64_t j = static_cast<int64_t>(index) + step; j >= 0 && j < static_cast<int64_t>(paragraphs_.size()); j += step)
      if (IsReal(paragraphs_[j])) return &paragraphs_[j];
    return nullptr;
  }

  int64_t Bonus(const tParagraph* neighbour, int32_t pairRight) const {
    if (neighbour == nullptr || neighbour->alignment != kParagraphLeft) return 0;
    const int64_t diff = std::llabs(static_cast<int64_t>(neighbour->right) - pairRight);
    if (diff > kEdgeTolerance) return 0;
    return domain_.pageWidth / 2 - 50 * diff;
  }

  int64_t SharedRightScore(int32_t pairRight, const tParagraph* prev, const tParagraph* next) const {
    int64_t sharing = 0;
    for (const tParagraph& q : paragraphs_)
      if (IsReal(q) && q.right == pairRight) ++sharing;
    return -1000 + 1000 * sharing + Bonus(prev, pairRight) + Bonus(next, pairRight);
  }

  int64_t Score(const tParagraph& p, const ParagraphLRPair& pair, const tParagraph* prev, const tParagraph* next) {
    if (!(pair.left <= p.left && p.right <= pair.right)) return 0;
    tParagraph trial = p;
    trial.left = pair.left;
    trial.right = pair.right;
    ClassifyParagraph(domain_, box_, trial, true);
    const int32_t a2 = trial.alignment;
    const int64_t margin = (static_cast<int64_t>(p.left) - pair.left) + (static_cast<int64_t>(pair.right) - p.right);
    const FLOWING_LINE_DESC* first = p.lines[0];
    switch (p.alignment) {
      case kParagraphLeft:
        if (a2 == kParagraphRight) return margin;
        if (a2 == kParagraphCentred && p.lineCount == 1) return 4 * margin;
        if (a2 == kParagraphLeft && (p.lineCount == 1 || pair.left == p.left) &&
            (first->left >= first->textLeft || pair.left == p.left))
          return margin + SharedRightScore(pair.right, prev, next);
        return 0;
      case kParagraphCentred:
        return a2 == kParagraphCentred && p.lineCount == 1 ? margin : 0;
      case kParagraphRight:
        return a2 == kParagraphRight && p.right == pair.right ? margin : 0;
      case kParagraphJustified:
        if (a2 == kParagraphJustified && pair.left == p.left && static_cast<int64_t>(p.right) + 20 >= pair.right)
          return margin;
        if (a2 == kParagraphLeft && p.lineCount == 2 && pair.left == p.left)
          return margin + SharedRightScore(pair.right, prev, next);
        return 0;
      default:
        return 0;
    }
  }

  void ChooseEdges() {
    std::vector<int32_t> lefts;
    std::vector<int32_t> rights;
    if (inCell_) {
      lefts.push_back(box_.left);
      rights.push_back(box_.right);
    }
    for (const tParagraph& p : paragraphs_) {
      if (p.lineCount > 1 && p.alignment != kParagraphUndecided) {
        AddEdge(lefts, p.left);
        AddEdge(rights, p.right);
      }
    }
    std::vector<ParagraphLRPair> pairs;
    for (auto r = rights.rbegin(); r != rights.rend(); ++r)
      for (int32_t l : lefts)
        if (l < *r) pairs.push_back(ParagraphLRPair{l, *r, 0});
    if (inCell_) {
      for (tParagraph& p : paragraphs_)
        if (p.alignment == kParagraphJustified && p.lineCount <= 2) p.alignment = kParagraphLeft;
    }

    for (size_t i = 0; i < paragraphs_.size(); ++i) {
      tParagraph& p = paragraphs_[i];
      const tParagraph* prev = RealNeighbour(i, -1);
      const tParagraph* next = RealNeighbour(i, +1);
      if (!IsReal(p)) {
        if (prev != nullptr && next != nullptr) {
          p.left = std::min(prev->left, next->left);
          p.right = std::max(prev->right, next->right);
        } else if (prev != nullptr || next != nullptr) {
          const tParagraph* only = prev != nullptr ? prev : next;
          p.left = only->left;
          p.right = only->right;
        }
        p.lines[0]->left = p.left;
        p.lines[0]->right = p.right;
        continue;
      }
      const ParagraphLRPair* best = nullptr;
      int64_t bestScore = 0;
      for (ParagraphLRPair& pair : pairs) {
        const int64_t s = Score(p, pair, prev, next);
        pair.score = static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
        if (s > bestScore) {
          bestScore = s;
          best = &pair;
        }
      }
      if (best != nullptr) {
        p.left = best->left;
        p.right = best->right;
        ClassifyParagraph(domain_, box_, p, true);
      }
    }
  }

  // Joins the line chains of a paragraph into one chain.
  void JoinChains(const tParagraph& p) {
    PDFTextRun* head = p.lines[0]->headRun;
    for (int32_t k = 1; k < p.lineCount; ++k) {
      PDFTextRun* tail = PDFTextRun::ChainTail(head);
      PDFTextRun* lineHead = p.lines[k]->headRun;
      if (tail == nullptr || lineHead == nullptr || tail == lineHead) continue;
      if (PDFTextRun::HasBreakOpportunity(tail) || IsSingleNbsp(tail)) {
        if (IsSingleNbsp(tail)) tail->text = u" ";
      } else {
        std::unique_ptr<PDFTextRun> space = tail->AppendSpaceRun(lineHead);
        if (space) {
          space->parent = &domain_;
          // Should the list have no room, the space goes and the lines are
          // still joined below.
          if (!domain_.AddObject(space)) {
            PDFTextRun* dropped = space.get();
            tail->next = nullptr;
            lineHead->prev = nullptr;
            dropped->prev = dropped->next = nullptr;
          }
        }
      }
      if (tail->next != lineHead && (tail->next == nullptr || tail->next->next != lineHead)) {
        // Not joined by a space run: linked directly, so that no line is lost.
        tail->next = lineHead;
        lineHead->prev = tail;
      }
    }
  }

  void Format(tParagraph& p) {
    if (!IsReal(p) || p.alignment == kParagraphUndecided) return;
    const int32_t n = p.lineCount;
    FLOWING_LINE_DESC& first = *p.lines[0];
    const FLOWING_LINE_DESC& last = *p.lines[n - 1];
    first.alignment = ParagraphFormatAlignment(p.alignment);
    first.firstIndent = first.left - p.left;
    first.leftIndent = p.left - box_.left;
    first.rightIndent = indentRight_ - p.right - 1;
    if (p.alignment == kParagraphCentred || (p.alignment == kParagraphRight && first.firstIndent > 0))
      first.firstIndent = 0;
    if (inCell_ && n == 1) {
      if (p.alignment == kParagraphLeft) first.rightIndent = 0;
      if (p.alignment == kParagraphCentred) first.leftIndent = first.rightIndent = 0;
      if (p.alignment == kParagraphRight) first.leftIndent = 0;
    }
    // Room against rewrapping, taken from the indents on the side the lines
    // grow to: the right for left-aligned and justified text, the left for
    // right-aligned text, both halves for centred text.
    int32_t largest = 0;
    for (int32_t k = 0; k < n; ++k) largest = std::max(largest, p.lines[k]->maxSize);
    const int32_t slack = static_cast<int32_t>(std::min<int64_t>(RewrapRoom(largest), WrapMargin(p, box_) - 1));
    if (slack > 0) {
      if (p.alignment == kParagraphRight) {
        first.leftIndent -= slack;
      } else if (p.alignment == kParagraphCentred) {
        first.leftIndent -= slack / 2;
        first.rightIndent -= slack / 2;
      } else {
        first.rightIndent -= slack;
      }
    }
    const bool right = p.alignment == kParagraphRight;
    if (first.rightIndent < 0)
      first.rightIndent = 0;
    else if (!right)
      first.rightIndent = first.rightIndent > 4 ? first.rightIndent - 5 : 0;
    if (first.leftIndent < 0)
      first.leftIndent = 0;
    else if (right)
      first.leftIndent = first.leftIndent > 4 ? first.leftIndent - 5 : 0;

    const int32_t top = first.top;
    const int32_t lastBottom = last.bottom;
    const int32_t lastSpaceAfter = last.spaceAfter;
    const uint8_t lastInFlow = last.lastInFlow;
    const int32_t pitch = (lastBottom - top) / n;
    for (int32_t k = 0; k < n; ++k) p.lines[k]->lineBaseline = top + k * pitch + 4 * pitch / 5;
    if (n > 1) {
      first.lineSpacing = pitch;
      first.spaceAfter = lastSpaceAfter + (lastBottom - top - n * pitch);
      first.bottom = top + n * pitch;
      first.lastInFlow = lastInFlow;
      JoinChains(p);
    } else {
      PDFTextRun* tail = PDFTextRun::ChainTail(first.headRun);
      if (tail != nullptr && IsSingleNbsp(tail)) tail->text = u" ";
    }
    SetRaise(p);
    first.left = std::min(p.left, p.left + first.firstIndent);
    first.top = p.top;
    first.right = p.right;
  }

  // Inner paragraphs sit on the pitch of their baselines when that fits
  // between their neighbours.
  void RegularGrid() {
    for (size_t i = 1; i + 1 < paragraphs_.size(); ++i) {
      tParagraph& p = paragraphs_[i];
      // Only paragraphs that were formatted (and so joined) are regridded;
      // the lines of an undecided one stay paragraphs of their own.
      if (!IsReal(p) || p.lineCount < 2 || p.alignment == kParagraphUndecided) continue;
      const int32_t n = p.lineCount;
      FLOWING_LINE_DESC& first = *p.lines[0];
      const int64_t pitch = (static_cast<int64_t>(p.lines[n - 1]->pdfBaseline) - first.pdfBaseline) / (n - 1);
      if (pitch <= 0) continue;
      const int64_t ascent = 4 * pitch / 5;
      const int64_t top = first.pdfBaseline - ascent;
      const int64_t bottom = top + n * pitch;
      FLOWING_LINE_DESC& prevFirst = *paragraphs_[i - 1].lines[0];
      FLOWING_LINE_DESC& nextFirst = *paragraphs_[i + 1].lines[0];
      if (top < prevFirst.bottom || bottom > nextFirst.top) continue;
      first.top = static_cast<int32_t>(top);
      first.bottom = static_cast<int32_t>(bottom);
      first.lineSpacing = static_cast<int32_t>(pitch);
      first.spaceBefore = 0;
      first.spaceAfter = static_cast<int32_t>(nextFirst.top - bottom - 1);
      prevFirst.spaceAfter = static_cast<int32_t>(top - prevFirst.bottom);
      nextFirst.spaceBefore = 0;
      for (int32_t k = 0; k < n; ++k) p.lines[k]->lineBaseline = static_cast<int32_t>(top + k * pitch + ascent);
      SetRaise(p);
    }
  }

  PDFObjectDomain& domain_;
  const IntRect box_;
  const int32_t indentRight_;
  const bool inCell_;
  // Grows with the flow: no fixed line table.
  std::vector<FLOWING_LINE_DESC*> lines_;
  std::vector<tParagraph> paragraphs_;
};

}  // namespace

void PDFObjectDomain::BuildParagraphs(const IntRect& box, bool inCell) {
  for (auto& child : objects) {
    if (!child || child->removed) continue;
    if (child->GetType() == PDFOBJ_TABLE) static_cast<PDFTable&>(*child).BuildCellParagraphs();
    if (child->GetType() == PDFOBJ_DOMAIN) static_cast<PDFObjectDomain&>(*child).BuildParagraphs(box, false);
  }
  if (!IsSingleColumnFlow(*this, false)) return;

  IntRect reference = box;
  int32_t indentRight = box.right;
  if (!flowBlock) {
    MSWordTextBox info;
    GetTextBoxInfo(&info);
    reference = {info.textLeft, info.textTop, info.textRight, info.textBottom};
    if (isTextBox) {
      reference.left += margins.left;
      reference.top += margins.top;
      reference.right -= margins.right;
      reference.bottom -= margins.bottom;
    }
  }
  if (!flowBlock) indentRight = reference.right + (inCell ? 0 : WrittenBoxRoom(*this));
  ParagraphPass(*this, reference, indentRight, inCell).Run();
}

void PDFObjectDomain::BuildParagraphs(const IntRect& textArea) { BuildParagraphs(textArea, false); }
