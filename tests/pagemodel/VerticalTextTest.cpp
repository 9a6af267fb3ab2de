// Vertical writing in the page model: which characters stand in columns,
// how columns group into text boxes, and the boxes' geometry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/support/TestText.h"

namespace {

// One character of size em at (left, top) in twips; in vertical writing as
// the reader sets it (origin at the top centre), else a horizontal run with
// its baseline at 0.88 em.
struct CharSpec {
  char16_t c;
  int32_t left, top, em;
  bool vertical;
};

std::unique_ptr<PDFTextRun> MakeChar(const CharSpec& s, int32_t sequence) {
  auto r = std::make_unique<PDFTextRun>();
  r->SetText(std::u16string(1, s.c));
  r->size = s.em;
  r->corners = {IntPoint{s.left, s.top}, IntPoint{s.left + s.em, s.top}, IntPoint{s.left + s.em, s.top + s.em},
                IntPoint{s.left, s.top + s.em}};
  r->originX = s.vertical ? s.left + s.em / 2 : s.left;
  r->baseline = s.vertical ? s.top : s.top + s.em * 88 / 100;
  r->orientation = s.vertical ? kTextVertical1 : kTextHorizontal;
  r->attributes.freeStanding = s.vertical ? 1 : 0;
  r->attributes.verticalWriting = s.vertical ? 1 : 0;
  r->attributes.filled = 1;
  r->sequenceId = sequence;
  r->RecomputeBounds();
  return r;
}

// Rows or columns of characters: text[k] starts at (x0 + k * dx, y0 + k * dy)
// for the k-th character of one line; lines follow by (lx, ly). Horizontal
// lines can be chained as a reader chains one showing operation.
struct Grid {
  std::vector<std::u16string> lines;
  int32_t x0, y0, dx, dy, lx, ly, em;
  bool vertical;
  bool chainLines;
};

void AddGrid(PDFObjectDomain& page, const Grid& g, int32_t& sequence) {
  for (size_t l = 0; l < g.lines.size(); ++l) {
    PDFTextRun* previous = nullptr;
    for (size_t k = 0; k < g.lines[l].size(); ++k) {
      const int32_t left = g.x0 + static_cast<int32_t>(l) * g.lx + static_cast<int32_t>(k) * g.dx;
      const int32_t top = g.y0 + static_cast<int32_t>(l) * g.ly + static_cast<int32_t>(k) * g.dy;
      std::unique_ptr<PDFTextRun> r = MakeChar({g.lines[l][k], left, top, g.em, g.vertical}, sequence++);
      PDFTextRun* raw = r.get();
      ASSERT_TRUE(page.AddObject(r));
      if (g.chainLines && previous) {
        previous->next = raw;
        raw->prev = previous;
      }
      previous = raw;
    }
  }
}

// The vertical text boxes of the page, each as its columns' texts joined by
// '|', and the chains of each column.
std::vector<std::string> Boxes(PDFObjectDomain& page) {
  std::vector<std::string> boxes;
  for (int32_t i = 0; i < page.GetCount(); ++i) {
    auto* d = page.GetObjectAt(i);
    if (!d || d->GetType() != PDFOBJ_DOMAIN) continue;
    auto& box = static_cast<PDFObjectDomain&>(*d);
    EXPECT_TRUE(box.isTextBox);
    EXPECT_TRUE(box.verticalText);
    std::string s;
    for (const auto& column : box.GetVerticalColumns()) {
      if (!s.empty()) s += '|';
      std::u16string text;
      for (const PDFTextRun* r : column) text += r->text;
      s += testsupport::ToUtf8(text);
      // A column is one chain from the top.
      EXPECT_EQ(column.front()->prev, nullptr);
      for (size_t k = 1; k < column.size(); ++k) EXPECT_EQ(column[k]->prev, column[k - 1]);
    }
    boxes.push_back(s);
  }
  return boxes;
}

TEST(VerticalTextTest, ColumnsBecomeTextBoxesOfVerticalWriting) {
  constexpr int32_t em = 480;
  struct Case {
    const char* name;
    std::vector<Grid> grids;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"three columns of vertical writing, right to left",
       {{{u"春眠不覚", u"処処聞啼", u"夜来風雨"}, 8000, 2000, 0, em, -720, 0, em, true, true}},
       {"春眠不覚|処処聞啼|夜来風雨"}},
      {"a column with an ideographic space left out",
       {{{u"山水", u"天地"}, 8000, 2000, 0, 2 * em, -720, 0, em, true, true}},
       {"山水|天地"}},
      {"characters placed one under another, columns wider apart than the characters",
       {{{u"縦書き", u"日本語"}, 8000, 2000, 0, em, -690, 0, em, false, false}},
       {"縦書き|日本語"}},
      {"lines of horizontal writing", {{{u"横書きの", u"日本語の"}, 2000, 2000, em, 0, 0, 720, em, false, true}}, {}},
      {"a grid set solid: rows and columns at the same pitch",
       {{{u"一二三", u"四五六", u"七八九"}, 2000, 2000, em, 0, 0, em, em, false, false}},
       {}},
      {"Latin letters one under another", {{{u"ab", u"cd"}, 2000, 2000, 0, em, 700, 0, em, false, false}}, {}},
      {"two blocks far apart",
       {{{u"春眠", u"処処"}, 9000, 2000, 0, em, -720, 0, em, true, true},
        {{u"花落", u"知多"}, 3000, 2000, 0, em, -720, 0, em, true, true}},
       {"春眠|処処", "花落|知多"}},
      {"columns of different sizes stay apart",
       {{{u"春眠"}, 9000, 2000, 0, em, 0, 0, em, true, true},
        {{u"処処聞"}, 8000, 2000, 0, em / 2, 0, 0, em / 2, true, true}},
       {"春眠", "処処聞"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFObjectDomain page;
    page.SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
    int32_t sequence = 0;
    for (const Grid& g : c.grids) AddGrid(page, g, sequence);
    page.BuildVerticalTextBoxes();
    EXPECT_EQ(Boxes(page), c.boxes);
    // Whatever is not vertical writing stays as it was.
    for (int32_t i = 0; i < page.GetCount(); ++i) {
      auto* o = page.GetObjectAt(i);
      if (o && o->GetType() == PDFOBJ_TEXTRUN) {
        EXPECT_EQ(static_cast<PDFTextRun*>(o)->orientation, kTextHorizontal);
        EXPECT_FALSE(static_cast<PDFTextRun*>(o)->attributes.verticalWriting);
      }
    }
  }
}

TEST(VerticalTextTest, BoxGivesEachColumnOnePitchAndRoomBelow) {
  constexpr int32_t em = 480, pitch = 720;
  PDFObjectDomain page;
  page.SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
  int32_t sequence = 0;
  AddGrid(page, {{u"春眠不", u"処処聞", u"夜来"}, 8000, 2000, 0, em, -pitch, 0, em, true, true}, sequence);
  page.BuildVerticalTextBoxes();
  ASSERT_EQ(page.GetCount(), 1);
  auto& box = static_cast<PDFObjectDomain&>(*page.GetObjectAt(0));
  int32_t measured = 0;
  box.GetVerticalColumns(&measured);
  EXPECT_EQ(measured, pitch);
  // Columns centred at 8240, 7520 and 6800: half a pitch right of the first,
  // three quarters left of the last; one em below the longest column.
  EXPECT_EQ(box.corners[0], (IntPoint{6800 - pitch / 2 - pitch / 4, 2000}));
  EXPECT_EQ(box.corners[2], (IntPoint{8240 + pitch / 2, 2000 + 3 * em + em}));
  EXPECT_EQ(box.sequenceId, 0);
  // Copies keep the kind of box.
  std::unique_ptr<PDFObject> copy = box.Clone();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(static_cast<PDFObjectDomain&>(*copy).verticalText);
}

}  // namespace
