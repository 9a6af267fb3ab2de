// Clip containers built from the clips of small PDFs (clip paths, nested
// clips, clipping text, form boxes, sharing), and shapes cut to their clip.
#include <gtest/gtest.h>

#include "pagemodel/ShapePolygons.h"
#include "tests/pdfreader/PathReadTestPdf.h"

namespace {

using pathread::PagePdf;
using pathread::Shapes;
using pathread::WalkPage;

constexpr pdfl::ASFixed F = pdfl::kFixedOne;

struct Loaded {
  PDFDocument doc;
  std::vector<PDFShape*> shapes;
};

std::unique_ptr<Loaded> Load(const std::string& name, const std::string& content, const std::string& formDict = "",
                             const std::string& form = "") {
  auto l = std::make_unique<Loaded>();
  if (!l->doc.Open(PagePdf("clippath-" + name + ".pdf", content, formDict, form))) return nullptr;
  WalkPage(l->doc, 0);
  l->shapes = Shapes(l->doc.pageDomain);
  return l;
}

const PDFShape* ClipShape(const PDFClipContainer* c, int32_t i) {
  const PDFObject* o = c ? c->GetChildAt(i) : nullptr;
  return o && o->GetType() == PDFOBJ_SHAPE ? static_cast<const PDFShape*>(o) : nullptr;
}

TEST(ClipPathTest, EqualClipsShareOneRegisteredContainer) {
  auto l = Load("shared",
                "q 0 0 100 100 re W n 10 10 20 20 re f 30 30 20 20 re f Q "
                "q 0 0 100 100 re W n 50 50 10 10 re f Q "
                "q 0 0 90 100 re W n 50 50 10 10 re f Q");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->shapes.size(), 4u);
  PDFClipContainer* c = l->shapes[0]->GetClipContainer();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(l->shapes[1]->GetClipContainer(), c);  // the same clip object
  EXPECT_EQ(l->shapes[2]->GetClipContainer(), c);  // a new but equal one
  EXPECT_NE(l->shapes[3]->GetClipContainer(), c);
  EXPECT_EQ(l->doc.clipDomain.GetCount(), 2);
  EXPECT_EQ(c->refCount, 3);
  // A clip path: the clip colour at a quarter opacity, its own signature.
  const PDFShape* path = ClipShape(c, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->fillColor, 0x0000C0);
  EXPECT_EQ(path->fillOpacity, 0x4000);
  EXPECT_EQ(path->paintOp, kPaintFillNonZero);
  EXPECT_EQ(c->signature, path->pathSignature);
}

TEST(ClipPathTest, ClipRulesAndNesting) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<int32_t> paintOps;  // of the clip paths of the last shape's container
  };
  const Case cases[] = {
      {"nonzero", "0 0 100 100 re W n 0 0 10 10 re f", {2}},
      // An even-odd rectangle clips as a non-zero one; two subpaths stay even-odd.
      {"eo-rect", "0 0 100 100 re W* n 0 0 10 10 re f", {2}},
      {"eo-two", "0 0 100 100 re 20 20 10 10 re W* n 0 0 10 10 re f", {4}},
      {"nested", "q 0 0 100 100 re W n q 50 50 m 150 50 l 100 150 l h W n 60 60 5 5 re f Q Q", {2, 2}},
      // A clip painted as it is set: the path is a shape and clips what follows.
      {"painted", "0 0 100 100 re W f 0 0 10 10 re f", {2}},
      {"after-restore", "q 0 0 100 100 re W n Q 0 0 10 10 re f", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = Load(c.name, c.content);
    ASSERT_TRUE(l);
    ASSERT_FALSE(l->shapes.empty());
    PDFClipContainer* container = l->shapes.back()->GetClipContainer();
    std::vector<int32_t> ops;
    for (int32_t i = 0; container && i < container->ChildCount(); ++i) ops.push_back(ClipShape(container, i)->paintOp);
    EXPECT_EQ(ops, c.paintOps);
  }
}

TEST(ClipPathTest, ClippingTextBecomesATextClip) {
  auto l = Load("text", "BT /F1 24 Tf 7 Tr 10 10 Td (Hi) Tj ET 0 0 100 100 re f");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->shapes.size(), 1u);
  PDFClipContainer* c = l->shapes[0]->GetClipContainer();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->ChildCount(), 1);
  ASSERT_EQ(c->GetChildAt(0)->GetType(), PDFOBJ_DOMAIN);
  const auto& text = static_cast<const PDFObjectDomain&>(*c->GetChildAt(0));
  EXPECT_EQ(text.GetCount(), 2);  // one run per character
  EXPECT_EQ(text.document, &l->doc);
  // Clip-only text adds no runs of its own to the page.
  for (int32_t i = 0; i < l->doc.pageDomain.GetCount(); ++i)
    EXPECT_NE(l->doc.pageDomain.GetObjectAt(i)->GetType(), PDFOBJ_TEXTRUN);
}

TEST(ClipPathTest, FormBoundingBoxClipsTheFormContent) {
  auto l = Load("form", "q 0 0 200 200 re W n 1 0 0 1 10 20 cm /Fm1 Do Q", "/BBox [0 0 50 40]", "0 0 100 100 re f");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->shapes.size(), 1u);
  PDFClipContainer* c = l->shapes[0]->GetClipContainer();
  ASSERT_NE(c, nullptr);
  // The page's clip, then the form box through the form's placement.
  ASSERT_EQ(c->ChildCount(), 2);
  IntQuad r;
  ASSERT_TRUE(ClipShape(c, 1)->GetRectangle(false, &r));
  EXPECT_EQ(r[0], (IntPoint{10 * F, 20 * F}));
  EXPECT_EQ(r[2], (IntPoint{60 * F, 60 * F}));
  EXPECT_EQ(ClipShape(c, 1)->pathSignature, 0u);
  EXPECT_FALSE(l->shapes[0]->mayCover);
}

// Cutting shapes in twips to a container of twips clip paths.
class ClipShapeTest : public ::testing::Test {
 protected:
  static std::unique_ptr<PDFShape> Rect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t paintOp) {
    auto s = std::make_unique<PDFShape>();
    s->paintOp = paintOp;
    s->AddSegment(tPathSegment::TwipsSegment(kSegRectangle, {{l, t}, {r, t}, {r, b}, {l, b}}), true);
    s->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
    s->fillColor = 0x112233;
    s->strokeColor = 0x445566;
    return s;
  }
  PDFClipContainer* NewClip(std::vector<std::unique_ptr<PDFObject>> children) {
    auto c = std::make_unique<PDFClipContainer>(&doc);
    for (auto& child : children) c->AddObject(child);
    PDFClipContainer* raw = c.get();
    doc.clipDomain.AddObject(c);
    return raw;
  }
  PDFShape* AddShape(std::unique_ptr<PDFShape> s, PDFClipContainer* clip) {
    s->SetClipContainer(clip);
    PDFShape* raw = s.get();
    doc.pageDomain.AddObject(s);
    return raw;
  }
  static double Area(const PDFShape& s) {
    polyclip::PolygonSet set;
    return ToPolygons(s, set, true, false) ? polyclip::FilledArea(set) : -1;
  }
  PDFDocument doc;
};

TEST_F(ClipShapeTest, FillsAndStrokesAreCutToTheClip) {
  std::vector<std::unique_ptr<PDFObject>> kids;
  kids.push_back(Rect(0, 0, 1000, 1000, kPaintFillNonZero));
  PDFClipContainer* clip = NewClip(std::move(kids));

  PDFShape* fill = AddShape(Rect(500, 500, 1500, 1500, kPaintFillNonZero), clip);
  EXPECT_TRUE(doc.ClipShapeToContainer(fill, clip));
  EXPECT_EQ(fill->paintOp, kPaintFillNonZero);
  EXPECT_NEAR(Area(*fill), 250000, 1);
  EXPECT_EQ(fill->corners[2], (IntPoint{1000, 1000}));  // refit to the cut path
  EXPECT_EQ(fill->GetClipContainer(), nullptr);

  // A stroked line becomes the fill of its cut outline in the stroke colour.
  auto line = std::make_unique<PDFShape>();
  line->paintOp = kPaintStroke;
  line->strokeColor = 0x445566;
  line->fillColor = kNoColorValue;
  line->strokeWidth = 100 * 635;
  line->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{500, 500}}), true);
  line->AddSegment(tPathSegment::TwipsSegment(kSegLineTo, {{1500, 500}}), true);
  PDFShape* stroke = AddShape(std::move(line), clip);
  EXPECT_TRUE(doc.ClipShapeToContainer(stroke, clip));
  EXPECT_EQ(stroke->paintOp, kPaintFillNonZero);
  EXPECT_EQ(stroke->strokeWidth, 0);
  EXPECT_EQ(stroke->fillColor, 0x445566);
  EXPECT_NEAR(Area(*stroke), 500 * 100, 1);

  // Fill and stroke: the shape keeps the fill, a new shape takes the stroke.
  const int32_t before = doc.pageDomain.GetCount();
  auto both = Rect(500, 500, 1500, 1500, kPaintFillNonZero | kPaintStroke);
  both->strokeWidth = 20 * 635;
  PDFShape* b = AddShape(std::move(both), clip);
  EXPECT_TRUE(doc.ClipShapeToContainer(b, clip));
  ASSERT_EQ(doc.pageDomain.GetCount(), before + 2);
  auto* strokePart = static_cast<PDFShape*>(doc.pageDomain.GetObjectAt(before + 1));
  EXPECT_EQ(b->paintOp, kPaintFillNonZero);
  EXPECT_NEAR(Area(*b), 250000, 1);
  EXPECT_EQ(strokePart->fillColor, 0x445566);
  EXPECT_EQ(strokePart->strokeWidth, 0);
  // The outline of the square's two inner edges inside the clip, 20 wide.
  EXPECT_NEAR(Area(*strokePart), 2 * 510 * 10 + 2 * 500 * 10 - 100, 300);
}

TEST_F(ClipShapeTest, UnchangedRemovedAndRefusedShapes) {
  std::vector<std::unique_ptr<PDFObject>> kids;
  kids.push_back(Rect(0, 0, 1000, 1000, kPaintFillNonZero));
  PDFClipContainer* clip = NewClip(std::move(kids));

  PDFShape* inside = AddShape(Rect(100, 100, 200, 200, kPaintFillNonZero), clip);
  PDFShape* outside = AddShape(Rect(2000, 2000, 3000, 3000, kPaintFillNonZero), clip);
  EXPECT_EQ(clip->refCount, 2);
  EXPECT_FALSE(doc.ClipShapeToContainer(inside, clip));
  EXPECT_EQ(inside->SegmentCount(), 1);
  EXPECT_EQ(inside->GetClipContainer(), nullptr);
  EXPECT_TRUE(doc.ClipShapeToContainer(outside, clip));
  EXPECT_TRUE(outside->removed);
  // The last object let go: the container goes with the clip domain's purge.
  EXPECT_TRUE(clip->removed);

  // A text clip cannot cut a shape.
  std::vector<std::unique_ptr<PDFObject>> text;
  text.push_back(std::make_unique<PDFObjectDomain>());
  PDFClipContainer* textClip = NewClip(std::move(text));
  PDFShape* shape = AddShape(Rect(0, 0, 10, 10, kPaintFillNonZero), textClip);
  EXPECT_FALSE(doc.ClipShapeToContainer(shape, textClip));
  EXPECT_FALSE(shape->removed);
  EXPECT_EQ(shape->SegmentCount(), 1);
}

TEST_F(ClipShapeTest, RegisterClipContainerKeepsOneOfEqualContainers) {
  auto make = [this] {
    auto c = std::make_unique<PDFClipContainer>(&doc);
    std::unique_ptr<PDFShape> s = Rect(0, 0, 10, 10, kPaintFillNonZero);
    s->AddSegment(tPathSegment::MoveTo(F, F), true);
    s->pathSignature = 42;
    c->AddObject(s);
    return c;
  };
  PDFClipContainer* first = doc.RegisterClipContainer(make());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(doc.RegisterClipContainer(make()), first);
  EXPECT_EQ(doc.clipDomain.GetCount(), 1);
  EXPECT_EQ(doc.RegisterClipContainer(std::make_unique<PDFClipContainer>(&doc)), nullptr);
  EXPECT_EQ(doc.RegisterClipContainer(nullptr), nullptr);
  // A container already let go (about to be purged) is not handed out again.
  first->Remove();
  PDFClipContainer* second = doc.RegisterClipContainer(make());
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->removed);
}

}  // namespace
