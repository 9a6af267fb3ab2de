#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFImageData.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// A stroked horizontal line at y with the given number of path points
// (a moveto and count - 1 linetos).
std::unique_ptr<PDFShape> Line(int32_t y, int points = 2) {
  auto s = std::make_unique<PDFShape>();
  s->synthetic = 1;  // keep every element as given
  s->paintOp = kPaintStroke;
  s->strokeColor = 0x0000FF;
  s->strokeWidth = 12700;
  s->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{0, y}}), true);
  for (int i = 1; i < points; ++i) s->AddSegment(tPathSegment::TwipsSegment(kSegLineTo, {{10 * i, y}}), true);
  return s;
}

std::unique_ptr<PDFShape> FilledBox() {
  auto s = std::make_unique<PDFShape>();
  s->synthetic = 1;
  s->paintOp = kPaintFillNonZero;
  s->fillColor = 0x00FF00;
  s->AddSegment(tPathSegment::TwipsSegment(kSegRectangle, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}), true);
  return s;
}

// The chains of the domain's children in child order: each object a letter
// by its index ('a' first), chain members joined by '-', chains by ' '.
std::string Chains(const PDFObjectDomain& d) {
  auto letter = [&](const PDFObject* o) {
    for (int32_t i = 0; i < d.GetCount(); ++i)
      if (d.GetObjectAt(i) == o) return static_cast<char>('a' + i);
    return '?';
  };
  std::string s;
  for (int32_t i = 0; i < d.GetCount(); ++i) {
    const PDFObject* o = d.GetObjectAt(i);
    if (o->prev) continue;
    if (!s.empty()) s += ' ';
    for (const PDFObject* m = o; m; m = m->next) {
      if (m != o) s += '-';
      s += letter(m);
    }
  }
  return s;
}

PDFObjectDomain* AddDomain(PDFObjectDomain& parent, bool chainShapes) {
  auto d = std::make_unique<PDFObjectDomain>();
  d->chainShapes = chainShapes ? 1 : 0;
  PDFObjectDomain* raw = d.get();
  parent.AddObject(d);
  return raw;
}

}  // namespace

TEST(ShapeChains, OnlyShapesDrawnAlikeAreLinked) {
  PDF_IMAGE_DATA picture{};
  struct Case {
    const char* what;
    std::function<void(PDFShape&)> change;  // applied to the second line
    bool linked;
  } cases[] = {
      {"same style", [](PDFShape&) {}, true},
      {"stroke colour", [](PDFShape& s) { s.strokeColor = 0xFF0000; }, false},
      {"fill colour", [](PDFShape& s) { s.fillColor = 0xFF0000; }, false},
      {"line width", [](PDFShape& s) { s.strokeWidth = 25400; }, false},
      {"paint operation", [](PDFShape& s) { s.paintOp = kPaintStroke | kPaintFillNonZero; }, false},
      {"stroke opacity", [](PDFShape& s) { s.strokeOpacity = pdfl::kFixedOne / 2; }, false},
      {"fill opacity", [](PDFShape& s) { s.fillOpacity = pdfl::kFixedOne / 2; }, false},
      {"fill picture", [&](PDFShape& s) { s.fillPattern = &picture; }, false},
      {"dash in the state", [](PDFShape& s) { s.GetGraphicState()->dashCount = 2; }, false},
      {"line cap in the state", [](PDFShape& s) { s.GetGraphicState()->lineCap = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PDFObjectDomain page;
    page.chainShapes = 1;
    std::unique_ptr<PDFShape> first = Line(100);
    std::unique_ptr<PDFShape> second = Line(200);
    c.change(*second);
    page.AddObject(first);
    page.AddObject(second);
    page.ChainSimilarShapes();
    EXPECT_EQ(Chains(page), c.linked ? "a-b" : "a b");
  }
}

TEST(ShapeChains, RunsOfShapesEndAtOtherObjectsAndFills) {
  struct Case {
    const char* layout;  // L stroked line, F filled box, T text run, I image, R removed line
    const char* chains;
  } cases[] = {
      {"LLL", "a-b-c"},
      {"LLFL", "a-b c d"},  // a fill ends the run and nothing is linked behind it
      {"LTL", "a b c"},
      {"LIL", "a b c"},
      {"LRL", "a-c b"},     // a removed shape is passed over
      {"FL", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    PDFObjectDomain page;
    page.chainShapes = 1;
    int y = 0;
    for (const char* k = c.layout; *k; ++k) {
      y += 100;
      switch (*k) {
        case 'L':
        case 'R': {
          std::unique_ptr<PDFShape> s = Line(y);
          if (*k == 'R') s->removed = 1;
          page.AddObject(s);
          break;
        }
        case 'F': page.AddObject(FilledBox()); break;
        case 'T': page.AddObject(std::make_unique<PDFTextRun>()); break;
        case 'I': page.AddObject(std::make_unique<PDFImage>()); break;
      }
    }
    page.ChainSimilarShapes();
    EXPECT_EQ(Chains(page), c.chains);
  }
}

TEST(ShapeChains, ChainsHoldAtMost8000Points) {
  struct Case {
    std::vector<int> points;
    const char* chains;
  } cases[] = {
      {{4000, 4000, 1}, "a-b c"},    // exactly 8000, then a new chain
      {{4000, 4001}, "a b"},
      {{8001, 2, 2}, "a b-c"},       // a shape over the limit stands alone
      {{3000, 3000, 3000, 3000}, "a-b c-d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chains);
    PDFObjectDomain page;
    page.chainShapes = 1;
    for (size_t i = 0; i < c.points.size(); ++i) page.AddObject(Line(static_cast<int32_t>(100 * i), c.points[i]));
    page.ChainSimilarShapes();
    EXPECT_EQ(Chains(page), c.chains);
  }
}

TEST(ShapeChains, RectanglesAndCurvesCountByTheirPoints) {
  PDFObjectDomain page;
  page.chainShapes = 1;
  page.AddObject(Line(0, 7990));
  for (int i = 0; i < 2; ++i) {
    auto s = Line(0, 0);
    s->ClearPath();
    s->AddSegment(tPathSegment::TwipsSegment(kSegRectangle, {{0, 0}, {50, 0}, {50, 50}, {0, 50}}), true);
    page.AddObject(s);
  }
  auto curve = Line(500, 1);
  curve->AddSegment(tPathSegment::TwipsSegment(kSegCurveTo, {{0, 500}, {10, 510}, {20, 510}, {30, 500}}), true);
  page.AddObject(curve);
  page.ChainSimilarShapes();
  // 7990 + 5 + 5 = 8000 with the two rectangles; the curve (moveto 1 +
  // curveto 3) starts a new chain.
  EXPECT_EQ(Chains(page), "a-b-c d");
}

TEST(ShapeChains, SwitchAndChildDomains) {
  PDFObjectDomain page;
  page.chainShapes = 1;
  page.AddObject(Line(100));
  PDFObjectDomain* on = AddDomain(page, true);
  on->AddObject(Line(200));
  on->AddObject(Line(300));
  PDFObjectDomain* off = AddDomain(page, false);
  off->AddObject(Line(400));
  off->AddObject(Line(500));
  page.AddObject(Line(600));
  page.ChainSimilarShapes();
  EXPECT_EQ(Chains(page), "a b c d");  // the domains end the run of shapes
  EXPECT_EQ(Chains(*on), "a-b");
  EXPECT_EQ(Chains(*off), "a b");

  PDFObjectDomain plain;  // switch off: nothing, not even below
  plain.AddObject(Line(100));
  plain.AddObject(Line(200));
  PDFObjectDomain* child = AddDomain(plain, true);
  child->AddObject(Line(300));
  child->AddObject(Line(400));
  plain.ChainSimilarShapes();
  EXPECT_EQ(Chains(plain), "a b c");
  EXPECT_EQ(Chains(*child), "a b");
}
