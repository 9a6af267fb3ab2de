// Box-grid tables: a grid drawn as a stream of small corner boxes,
// horizontal bars (the cells' top and bottom borders) and vertical bars
// (their left and right borders), row by row in one drawing order, becomes a
// PDFTable that AttachTable fills with the page's objects or refuses.
#include "pagemodel/BoxGridTables.h"

#include <memory>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/RuleRects.h"

namespace {

// Largest side of a small box, and the thickness limit of a bar (twips).
constexpr int32_t kSmallSide = 150;

bool IsSmall(const tRuleRect& r) { return r.width <= kSmallSide && r.height <= kSmallSide; }

tRuleRect* SkipUsed(tRuleRect* r) {
  while (r != nullptr && r->used) r = r->next;
  return r;
}

// q, small and unused, and r, the next record, are two boxes of one x and
// width with q directly below r or at r's y.
bool IsStackedPair(const tRuleRect& q, const tRuleRect* r) {
  return r != nullptr && IsSmall(*r) && !r->used && r->x == q.x && r->width == q.width &&
         (static_cast<int64_t>(q.y) == r->Bottom() || q.y == r->y);
}

// The reader of one stream of records, driving the table it builds. Each
// step sees the current record's class and the next one's.
class BoxGridReader {
 public:
  enum class Step { kGoOn, kEnd, kReject };

  explicit BoxGridReader(PDFTable& table) : table_(table) {}

  Step Read(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    switch (mode_) {
      case 0: return ReadFirstRowTop(current, cls, next);
      case 1: return ReadVerticalBars(current, cls, next);
      case 2: return ReadRowTop(current, cls, next);
      case 3: return ReadLastRowBoxes(current, cls, next);
      default: return ReadLastRowBottom(current, cls, next);
    }
  }

 private:
  bool HasCurrent() const { return column_ >= 0 && table_.CurrentCell() != nullptr; }

  // The next cell of the row, with the box as both corner pieces.
  bool NextCell(const tRuleRect& box) {
    ++column_;
    if (!table_.AddCell(column_, row_)) return false;
    table_.SetCornerPieces(box, box);
    return true;
  }

  // The next cell of the row, which must exist already, takes the bar as
  // its left border.
  bool NextExistingCell(const tRuleRect& bar) {
    if (column_ >= table_.GetRowCellCount(row_) - 1) return false;
    ++column_;
    if (!table_.AddCell(column_, row_)) return false;
    table_.SetLeftBorder(bar);
    return true;
  }

  bool SetTop(const tRuleRect& bar) {
    CTableCell* cell = HasCurrent() ? table_.CurrentCell() : nullptr;
    if (cell == nullptr) return false;
    cell->topBorder = CellBorderRecord(bar);
    cell->hasTop = true;
    return true;
  }

  bool SetRight(const tRuleRect& bar) {
    if (!HasCurrent()) return false;
    table_.SetRightBorder(bar);
    return true;
  }

  bool SetBottom(const tRuleRect& bar) {
    if (!HasCurrent()) return false;
    table_.SetBottomBorder(bar);
    return true;
  }

  static Step Check(bool ok) { return ok ? Step::kGoOn : Step::kReject; }

  // Mode 0: the corner pair, the first row's corner boxes and top bars, and
  // the pair that closes the row on the right.
  Step ReadFirstRowTop(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    if (cls == kBoxGridPair && phase_ == 0) {
      column_ = 0;
      if (!table_.AddCell(0, 0) || current.next == nullptr) return Step::kReject;
      table_.SetCornerPieces(current, *current.next);
      phase_ = 1;
      return Check(next == kBoxGridHorizontal);
    }
    if (cls == kBoxGridPair && phase_ == 1) {
      column_ = -1;
      phase_ = 2;
      mode_ = 1;
      barCount_ = 0;
      return Check(next == kBoxGridVertical);
    }
    if (cls == kBoxGridBox && phase_ == 1) return Check(NextCell(current));
    if (cls == kBoxGridHorizontal) return Check(SetTop(current));
    return Step::kReject;
  }

  // Mode 1: a row's vertical bars, each the right border of the cell before
  // it and the left border of the cell after it.
  Step ReadVerticalBars(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    if (cls != kBoxGridVertical) return Step::kReject;
    if (HasCurrent()) table_.SetRightBorder(current);
    ++barCount_;
    if (next == kBoxGridBox) {
      ++row_;
      column_ = -1;
      mode_ = 2;
      boxCount_ = 0;
      return Step::kGoOn;
    }
    if (!NextExistingCell(current)) return Step::kReject;
    if (next == kBoxGridPair) {
      mode_ = 3;
    } else if (next == kBoxGridHorizontal) {
      mode_ = 4;
      phase_ = 3;
    }
    return Step::kGoOn;
  }

  // Mode 2: the corner boxes and top bars of a row after the first; the
  // last box, before the row's vertical bars, closes the row.
  Step ReadRowTop(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    if (cls == kBoxGridHorizontal) return Check(SetTop(current));
    if (cls != kBoxGridBox) return Step::kReject;
    ++boxCount_;
    if (next != kBoxGridVertical) return Check(NextCell(current));
    // Every row has as many cells as the row before.
    if (boxCount_ > 0 && barCount_ > 0 && boxCount_ != barCount_) return Step::kReject;
    column_ = -1;
    mode_ = 1;
    barCount_ = 0;
    return Step::kGoOn;
  }

  // Mode 3: the last row drawn with its bottom boxes between its bars.
  Step ReadLastRowBoxes(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    switch (cls) {
      case kBoxGridBox:
        if (column_ > 0) table_.AddCell(column_ - 1, row_);
        return Check(table_.AddCell(column_, row_));
      case kBoxGridPair:
        if (phase_ != 2) return Step::kEnd;
        phase_ = 3;
        return Step::kGoOn;
      case kBoxGridHorizontal:
        return Check(SetBottom(current));
      case kBoxGridVertical:
        if (!SetRight(current)) return Step::kReject;
        if (phase_ == 3 && next == kBoxGridPair) return Step::kGoOn;
        return Check(NextExistingCell(current));
      default:
        return Step::kReject;
    }
  }

  // Mode 4: the last row's bottom bars and the bars between them.
  Step ReadLastRowBottom(tRuleRect& current, tBoxGridClass cls, tBoxGridClass next) {
    if (cls == kBoxGridBox) return Step::kEnd;
    if (cls == kBoxGridHorizontal) return Check(SetBottom(current));
    if (cls != kBoxGridVertical) return Step::kReject;
    if (phase_ == 3 && next == kBoxGridBox) return Check(SetRight(current));
    return Check(NextExistingCell(current));
  }

  PDFTable& table_;
  int mode_ = 0;
  int phase_ = 0;
  int32_t row_ = 0;
  int32_t column_ = -1;  // -1 before the first cell of a row
  int32_t barCount_ = 0;  // vertical bars of the row
  int32_t boxCount_ = 0;  // corner boxes of the row being read
};

void MarkTableRules(tRuleRect* start, const tRuleRect* end, bool on) {
  for (tRuleRect* r = start; r != nullptr && r != end; r = r->next) r->tableOwned = r->tableBorder = on;
}

}  // namespace

tBoxGridClass ClassifyRuleRect(const tRuleRect* q, tRuleRect** next) {
  if (q == nullptr) {
    if (next) *next = nullptr;
    return kBoxGridOther;
  }
  tRuleRect* after = q->next;
  tBoxGridClass cls = kBoxGridOther;
  if (!q->used) {
    if (IsSmall(*q)) {
      if (IsStackedPair(*q, q->next)) {
        cls = kBoxGridPair;
        after = q->next->next;
      } else {
        cls = kBoxGridBox;
      }
    } else if (q->height <= kSmallSide) {
      cls = kBoxGridHorizontal;
    } else if (q->width <= kSmallSide) {
      cls = kBoxGridVertical;
    }
  }
  if (next) *next = SkipUsed(after);
  return cls;
}

bool PDFObjectDomain::BuildBoxGridTable(tRuleRect* start, RuleRectList* rules) {
  if (start == nullptr || rules == nullptr) return false;
  auto table = std::make_unique<PDFTable>();
  table->document = document;
  BoxGridReader reader(*table);

  tRuleRect* current = start;
  tRuleRect* next = nullptr;
  tBoxGridClass cls = ClassifyRuleRect(current, &next);
  const tRuleRect* end = nullptr;
  for (;;) {
    if (current == nullptr) return false;  // the records ran out first
    current->visited = true;
    if (cls == kBoxGridPair && current->next) current->next->visited = true;
    tRuleRect* afterNext = nullptr;
    const tBoxGridClass nextClass = ClassifyRuleRect(next, &afterNext);
    const BoxGridReader::Step step = reader.Read(*current, cls, nextClass);
    if (step == BoxGridReader::Step::kReject) return false;
    if (step == BoxGridReader::Step::kEnd) {
      // The end record follows the current one, or the pair it begins.
      end = cls == kBoxGridPair && current->next ? current->next->next : current->next;
      break;
    }
    current = next;
    cls = nextClass;
    next = afterNext;
  }
  if (!table->CompleteBottomBorders()) return false;
  MarkTableRules(start, end, true);
  if (AttachTable(std::move(table), rules, false)) return true;
  MarkTableRules(start, end, false);
  return false;
}

int PDFObjectDomain::DetectBoxGridTables() {
  // A grid starts with two small boxes of one column, stacked or side by
  // side in drawing order.
  return SweepOwnRuleRects(true, [this](tRuleRect* p, RuleRectList* rules) {
    const tRuleRect* q = p->next;
    if (q == nullptr || !IsSmall(*p) || p->used || !IsSmall(*q) || q->used) return false;
    if (p->x != q->x || p->width != q->width) return false;
    if (static_cast<int64_t>(p->y) != q->Bottom() && p->y != q->y) return false;
    return BuildBoxGridTable(p, rules);
  });
}
