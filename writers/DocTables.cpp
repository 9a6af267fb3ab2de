#include "writers/DocTables.h"

#include <algorithm>
#include <array>
#include <limits>

#include "writers/DocSprms.h"
#include "writers/DocTextStories.h"
#include "writers/DocWriterFormat.h"

namespace {

using docformat::Append16;
using docformat::Append32;

// COLORREF with the automatic flag: "no colour" in the colour arrays.
constexpr std::uint32_t kAutoColor = 0xFF000000u;

// TC80 flags: ftsWidth 3 (twips) in bits 9 to 11, and the vertical merge
// bits of a cell that spans rows (fVertMerge, fVertRestart) or lies under
// one (fVertMerge).
constexpr std::uint16_t kTcWidthInTwips = 3 << 9;
constexpr std::uint16_t kTcVertMerge = 0x0020;
constexpr std::uint16_t kTcVertRestart = 0x0040;

constexpr std::uint8_t kBrcSingle = 1;
// Table positioned relative to the page horizontally and vertically.
constexpr std::uint8_t kTablePositionPage = 0x90;
constexpr std::uint8_t kFtsAuto = 1;
constexpr std::uint8_t kFtsTwips = 3;
constexpr std::uint16_t kIndentWidth = 3;

// Twips in the 16-bit fields of the table properties. Values beyond the
// signed 16-bit range (far outside any page) are held at its ends instead
// of wrapping round to the other side.
std::uint16_t Twips16(std::int64_t v) {
  v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

std::uint16_t TcFlags(const MSWordTableCell& c) {
  std::uint16_t f = kTcWidthInTwips;
  if (c.rowSpan > 1)
    f |= kTcVertMerge | kTcVertRestart;
  else if (c.covered)
    f |= kTcVertMerge;
  return f;
}

struct Side {
  bool present;
  std::int32_t width;
  COLORREF color;
};
enum SideIndex { kTop, kLeft, kBottom, kRight };

// The four sides of a cell in the order of the TC80 borders and of the
// colour sprms: top, left, bottom, right.
std::array<Side, 4> Sides(const MSWordTableCell& c) {
  return {{{c.hasTop != 0, c.topWidth, c.topColor},
           {c.hasLeft != 0, c.leftWidth, c.leftColor},
           {c.hasBottom != 0, c.bottomWidth, c.bottomColor},
           {c.hasRight != 0, c.rightWidth, c.rightColor}}};
}

// A cell array sprm with a one-byte size in front of the items.
void AddCellArraySprm(DocGrpprl& papx, std::uint16_t code, std::size_t itemSize, std::size_t count,
                      const std::vector<std::uint8_t>& items) {
  std::vector<std::uint8_t> operand;
  operand.reserve(1 + items.size());
  operand.push_back(static_cast<std::uint8_t>(itemSize * count));
  operand.insert(operand.end(), items.begin(), items.end());
  papx.AddSprmOperand(code, operand);
}

void AddShadingSprms(DocGrpprl& papx, std::span<const MSWordTableCell> cells) {
  const bool shaded = std::any_of(cells.begin(), cells.end(), [](const MSWordTableCell& c) {
    return c.background != kNoColor;
  });
  if (!shaded) return;

  std::vector<std::uint8_t> shd80;
  for (const MSWordTableCell& c : cells) {
    // SHD80: icoFore in bits 0 to 4, icoBack in bits 5 to 9, ipat 0.
    const std::uint16_t icoBack = c.background == kNoColor ? 0 : MatchIco(c.background).ico;
    Append16(shd80, static_cast<std::uint16_t>(icoBack << 5));
  }
  AddCellArraySprm(papx, sprm::kTDefTableShd80, 2, cells.size(), shd80);

  // SHD: cvFore (automatic), cvBack, ipat 0. One sprm holds at most 22
  // cells (its size byte would overflow beyond 25); the next cells go to
  // the second and third shading sprms, as Word writes them.
  const std::uint16_t codes[] = {sprm::kTDefTableShd, sprm::kTDefTableShd2nd, sprm::kTDefTableShd3rd};
  for (std::size_t group = 0; group < std::size(codes); ++group) {
    const std::size_t first = group * doctable::kShdCellsPerSprm;
    if (first >= cells.size()) break;
    const std::size_t count = std::min(doctable::kShdCellsPerSprm, cells.size() - first);
    std::vector<std::uint8_t> shd;
    for (std::size_t i = first; i < first + count; ++i) {
      const MSWordTableCell& c = cells[i];
      Append32(shd, kAutoColor);
      Append32(shd, c.background == kNoColor ? kAutoColor : c.background);
      Append16(shd, 0);
    }
    AddCellArraySprm(papx, codes[group], 10, count, shd);
  }
}

// The exact border colours of one side, only when a cell lacks that border
// or has a colour that the 16-colour table does not hold exactly.
void AddBorderColorSprm(DocGrpprl& papx, std::uint16_t code, SideIndex side,
                        std::span<const MSWordTableCell> cells) {
  const bool allExact = std::all_of(cells.begin(), cells.end(), [side](const MSWordTableCell& c) {
    const Side s = Sides(c)[side];
    return s.present && MatchIco(s.color).exact;
  });
  if (allExact) return;
  std::vector<std::uint8_t> colors;
  for (const MSWordTableCell& c : cells) {
    const Side s = Sides(c)[side];
    Append32(colors, s.present ? s.color : kAutoColor);
  }
  AddCellArraySprm(papx, code, 4, cells.size(), colors);
}

}  // namespace

namespace doctable {

std::uint32_t Brc80(bool present, std::int32_t widthTwips, COLORREF color) {
  if (!present) return 0;
  // Twips to eighths of a point, within the one byte the width has.
  const std::int64_t eighths = std::clamp<std::int64_t>(std::int64_t{widthTwips} * 2 / 5, 0, 255);
  return static_cast<std::uint32_t>(eighths) | (std::uint32_t{kBrcSingle} << 8) |
         (std::uint32_t{MatchIco(color).ico} << 16);
}

std::vector<std::uint8_t> DefTableOperand(std::span<const MSWordTableCell> cells) {
  std::vector<std::uint8_t> b;
  b.reserve(3 + 22 * cells.size());
  b.push_back(static_cast<std::uint8_t>(cells.size()));
  if (cells.empty()) return b;
  Append16(b, Twips16(cells[0].left));
  for (const MSWordTableCell& c : cells) Append16(b, Twips16(c.right));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const MSWordTableCell& c = cells[i];
    const std::int64_t previous = i == 0 ? c.left : cells[i - 1].right;
    Append16(b, TcFlags(c));
    Append16(b, Twips16(std::int64_t{c.right} - previous));
    for (const Side& s : Sides(c)) Append32(b, Brc80(s.present, s.width, s.color));
  }
  return b;
}

void AddRowSprms(DocGrpprl& papx, std::span<const MSWordTableCell> cells, int height, int x, int y) {
  // sprmTDefTable: a 16-bit size (the operand length + 1), then the operand.
  const std::vector<std::uint8_t> def = DefTableOperand(cells);
  std::vector<std::uint8_t> operand;
  Append16(operand, static_cast<std::uint16_t>(def.size() + 1));
  operand.insert(operand.end(), def.begin(), def.end());
  papx.AddSprmOperand(sprm::kTDefTable, operand);

  // A negative height is an exact one.
  papx.AddSprm16(sprm::kTDyaRowHeight, Twips16(-std::int64_t{height}));
  papx.AddSprm8(sprm::kTPc, kTablePositionPage);
  papx.AddSprm16(sprm::kTDxaAbs, Twips16(x));
  papx.AddSprm16(sprm::kTDyaAbs, Twips16(y));

  AddShadingSprms(papx, cells);

  papx.AddSprmOperand(sprm::kTTableWidth, {kFtsAuto, 0, 0});

  AddBorderColorSprm(papx, sprm::kTBrcTopCv, kTop, cells);
  AddBorderColorSprm(papx, sprm::kTBrcLeftCv, kLeft, cells);
  AddBorderColorSprm(papx, sprm::kTBrcBottomCv, kBottom, cells);
  AddBorderColorSprm(papx, sprm::kTBrcRightCv, kRight, cells);

  papx.AddSprmOperand(sprm::kTWidthIndent,
                      {kFtsTwips, static_cast<std::uint8_t>(kIndentWidth), static_cast<std::uint8_t>(kIndentWidth >> 8)});
}

}  // namespace doctable

namespace {

// Appends a cell or row mark to the current story with its character run,
// then, when the story has open paragraph properties, the table sprms the
// mark's paragraph needs, and closes them. False when the story is full.
template <typename AddTableSprms>
bool WriteMark(DocTextStories& stories, bool rowMark, AddTableSprms addTableSprms) {
  // A field never spans a cell boundary.
  stories.CloseHyperlink();
  DocWriterText& story = stories.Current();
  std::unique_ptr<CHPX> run;
  if (rowMark || !stories.HasCharFormat()) {
    run = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
    AddDefaultCharSprms(*run);
  } else {
    run = stories.CurrentFormatRun();
  }
  const std::int32_t before = story.CharacterCount();
  stories.AppendMark(DocTables::kCellMark, std::move(run), false);
  if (story.CharacterCount() == before) return false;

  PAPX* papx = story.OpenParagraph();
  if (!papx) return true;
  if (!papx->closed) {
    papx->AddSprm8(sprm::kPFInTable, 1);
    papx->closed = true;
  }
  if (rowMark && !papx->tableRow) {
    papx->AddSprm8(sprm::kPFTtp, 1);
    papx->tableRow = true;
  }
  papx->AddSprm32(sprm::kPItap, 1);
  addTableSprms(*papx);
  story.CloseParagraphProperties();
  return true;
}

}  // namespace

void DocTables::BeginTable(int x, int y) {
  inTable_ = true;
  rowBegun_ = cellBegun_ = false;
  x_ = x;
  y_ = y;
  cellsEnded_ = rowsEnded_ = 0;
  cells_.clear();
}

void DocTables::BeginRow() {
  rowBegun_ = true;
  cells_.clear();
  cellsEnded_ = 0;
}

void DocTables::EndCell(DocTextStories& stories, const MSWordTableCell& cell) {
  ++cellsEnded_;
  cellBegun_ = false;
  cells_.push_back(cell);
  WriteMark(stories, false, [](PAPX&) {});
}

void DocTables::EndRow(DocTextStories& stories, int height) {
  if (!cells_.empty()) {
    WriteMark(stories, true, [this, height](PAPX& papx) { doctable::AddRowSprms(papx, cells_, height, x_, y_); });
  }
  ++rowsEnded_;
  rowBegun_ = false;
  cells_.clear();
  cellsEnded_ = 0;
}

void DocTables::EndTable() {
  inTable_ = false;
  cells_.clear();
}

void DocTables::FinishOpenTable(DocTextStories& stories) {
  if (!inTable_) return;
  if (!cells_.empty()) EndRow(stories, 0);
  EndTable();
}
