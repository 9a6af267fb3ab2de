// Annotations read from tiny PDFs: link areas and their targets, drawn
// appearances, and form fields made into text boxes; and the parsing of
// default appearance strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/pdfreader/PathReadTestPdf.h"

namespace {

constexpr pdfl::ASFixed kPt = pdfl::kFixedOne;

// A PDF of `pages` pages (objects 3 .. 2 + pages), the first with the
// given annotations (object numbers listed in annots) and content; extra
// objects start at 3 + pages. catalogExtra goes into the catalogue.
std::string AnnotPdf(const std::string& name, int pages, const std::string& annots,
                     const std::vector<std::string>& extra, const std::string& catalogExtra = "") {
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  const int content = 3 + pages + static_cast<int>(extra.size());
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
  for (int i = 0; i < pages; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents " +
                   std::to_string(content) + " 0 R" + (i == 0 ? " /Annots [" + annots + "]" : std::string()) + " >>");
  objs.insert(objs.end(), extra.begin(), extra.end());
  objs.push_back(contenttest::StreamObject("", ""));
  return contenttest::WritePdf(name, objs);
}

struct Read {
  std::vector<std::string> targets;
  std::vector<IntRect> linkBoxes;
  std::vector<PDFObjectDomain*> textBoxes;
  std::vector<PDFShape*> shapes;
};

Read ReadFirstPage(PDFDocument& doc, const std::string& path, int32_t outputType = 1) {
  Read out;
  EXPECT_TRUE(doc.Open(path));
  if (!doc.pdDoc) return out;
  doc.outputType = outputType;
  doc.scale = 1.0;
  doc.pageDomain.Clear();
  doc.pageDomain.SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
  std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc.pdDoc, 0);
  pathread::Readers readers(doc);
  PDFColorConverter colors(&doc.colorTransforms);
  ContentWalkOptions options;
  options.colors = &colors;
  ContentWalk walk(readers, options);
  const pdfl::ASFixedMatrix docMatrix{kPt, 0, 0, -kPt, 0, 792 * kPt};
  doc.ReadAcroForm(*page);
  doc.ReadAnnotations(*page, walk, pdfl::ASFixedMatrix::Identity(), docMatrix, 12240, 15840);
  for (const tLink& l : doc.pageDomain.links) {
    out.targets.push_back(l.Target());
    out.linkBoxes.push_back({l.left, l.top, l.right, l.bottom});
  }
  for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
    PDFObject* o = doc.pageDomain.GetObjectAt(i);
    if (o == nullptr || o->removed) continue;
    if (o->GetType() == PDFOBJ_DOMAIN && static_cast<PDFObjectDomain*>(o)->isTextBox)
      out.textBoxes.push_back(static_cast<PDFObjectDomain*>(o));
    if (o->GetType() == PDFOBJ_SHAPE) out.shapes.push_back(static_cast<PDFShape*>(o));
  }
  return out;
}

// A link annotation with the given extra entries over (100 700 200 720).
std::string Link(const std::string& entries) {
  return "<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] " + entries + " >>";
}

TEST(AnnotationReadTest, LinkTargets) {
  // Objects: pages 3..6, then extras from 7.
  struct Case {
    const char* name;
    std::string annot;
    std::string catalogExtra;
    std::vector<std::string> more;  // objects after the annotation (8, 9, ...)
    const char* target;             // null: no link area
  } cases[] = {
      {"page destination", Link("/Dest [6 0 R /Fit]"), "", {}, "bkm://bkmpage3"},
      {"URI action", Link("/A << /S /URI /URI (https://example.org/a?b=1) >>"), "", {}, "https://example.org/a?b=1"},
      {"empty URI", Link("/A << /S /URI /URI () >>"), "", {}, nullptr},
      {"GoTo by name is not followed", Link("/A << /S /GoTo /D /Intro >>"), "/Dests << /Intro [5 0 R /Fit] >>", {},
       nullptr},
      {"GoTo by string through Dests", Link("/A << /S /GoTo /D (Intro) >>"),
       "/Dests << /Intro << /D [5 0 R /Fit] >> >>", {}, "bkm://bkmpage2"},
      {"GoTo by string through the name tree", Link("/A << /S /GoTo /D (sec.2) >>"),
       "/Names << /Dests 8 0 R >>",
       {"<< /Kids [9 0 R] >>", "<< /Limits [(sec.1) (sec.3)] /Names [(sec.1) [3 0 R /Fit] (sec.2) [4 0 R /Fit]] >>"},
       "bkm://bkmpage1"},
      {"Dest by name is resolved", Link("/Dest /Intro"), "/Dests << /Intro [4 0 R /XYZ 0 0 0] >>", {},
       "bkm://bkmpage1"},
      {"hidden", Link("/F 2 /Dest [6 0 R /Fit]"), "", {}, nullptr},
      {"not a page", Link("/Dest [7 0 R /Fit]"), "", {}, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = {c.annot};
    extra.insert(extra.end(), c.more.begin(), c.more.end());
    PDFDocument doc;
    const Read r = ReadFirstPage(doc, AnnotPdf("link" + std::to_string(n++) + ".pdf", 4, "7 0 R", extra, c.catalogExtra));
    if (c.target == nullptr) {
      EXPECT_TRUE(r.targets.empty());
      continue;
    }
    ASSERT_EQ(r.targets.size(), 1u);
    EXPECT_EQ(r.targets[0], c.target);
    // Rect (100 700 200 720) on a 792-point page, in twips from the top.
    EXPECT_EQ(r.linkBoxes[0], (IntRect{2000, 1440, 4000, 1840}));
  }
}

TEST(AnnotationReadTest, AppearanceIsPlacedOnTheRect) {
  // BBox [10 10 110 60] in a Rect of [0 0 200 100]: scaled by 2, the box's
  // corner (10, 10) on (0, 0). The appearance fills its whole box.
  const std::string ap = contenttest::StreamObject("/Type /XObject /Subtype /Form /BBox [10 10 110 60] /Resources << >>",
                                                   "0 0 1 rg 10 10 100 50 re f");
  const std::string annot = "<< /Type /Annot /Subtype /Square /Rect [0 0 200 100] /AP << /N 6 0 R >> >>";
  PDFDocument doc;
  const Read r = ReadFirstPage(doc, AnnotPdf("appearance.pdf", 1, "4 0 R", {annot, "<< >>", ap}));
  ASSERT_EQ(r.shapes.size(), 1u);
  IntRect box;
  ASSERT_TRUE(r.shapes[0]->GetSubpathBounds(r.shapes[0]->SegmentCount(), 0, &box, false));
  EXPECT_EQ(box, (IntRect{0, 0, 200 * kPt, 100 * kPt}));

  // Hidden, and a closed popup, draw nothing.
  for (const std::string& entries : {std::string("/F 2"), std::string("/Open false")}) {
    SCOPED_TRACE(entries);
    const std::string subtype = entries == "/F 2" ? "/Square" : "/Popup";
    PDFDocument hidden;
    const Read h = ReadFirstPage(
        hidden, AnnotPdf("hidden" + std::to_string(entries.size()) + ".pdf", 1, "4 0 R",
                         {"<< /Type /Annot /Subtype " + subtype + " /Rect [0 0 200 100] /AP << /N 6 0 R >> " +
                              entries + " >>",
                          "<< >>", ap}));
    EXPECT_TRUE(h.shapes.empty());
  }
}

TEST(AnnotationReadTest, FormFieldsBecomeTextBoxes) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string acro = "/AcroForm << /Fields [] /DR << /Font << /Helv 6 0 R >> >> >>";
  struct Case {
    const char* name;
    std::string field;
    int32_t outputType;
    size_t boxes;
    int32_t alignment;  // of the first box
  } cases[] = {
      {"comb of five", "/FT /Tx /Ff 16777216 /MaxLen 5 /DA (/Helv 9 Tf 0 g)", 1, 5, 1},
      {"comb without MaxLen takes Q", "/FT /Tx /Ff 16777216 /Q 2 /DA (/Helv 9 Tf 0 g)", 1, 1, 2},
      {"check box", "/FT /Btn /DA (/Helv 0 Tf 1 0 0 rg)", 1, 1, 1},
      {"push button", "/FT /Btn /Ff 65536", 1, 0, -1},
      {"read-only text field", "/FT /Tx /Ff 1 /DA (/Helv 9 Tf 0 g)", 1, 0, -1},
      {"positioned output", "/FT /Tx /DA (/Helv 9 Tf 0 g)", 2, 0, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    const std::string widget = "<< /Type /Annot /Subtype /Widget /Rect [100 600 350 620] " + c.field + " >>";
    const Read r =
        ReadFirstPage(doc, AnnotPdf("field" + std::to_string(n++) + ".pdf", 1, "4 0 R", {widget, "<< >>", font}, acro),
                      c.outputType);
    ASSERT_EQ(r.textBoxes.size(), c.boxes);
    if (c.boxes == 0) continue;
    EXPECT_EQ(r.textBoxes[0]->alignmentOverride, c.alignment);
    // The boxes share the field's rectangle in equal parts.
    const int32_t width = (350 - 100) * 20 / static_cast<int32_t>(c.boxes);
    EXPECT_EQ(r.textBoxes[0]->corners[0], (IntPoint{2000, 3440}));
    EXPECT_EQ(r.textBoxes[0]->corners[2], (IntPoint{2000 + width, 3840}));
    // Each holds one empty run in the field's font.
    ASSERT_EQ(r.textBoxes[0]->GetCount(), 1);
    const auto* run = static_cast<const PDFTextRun*>(r.textBoxes[0]->GetObjectAt(0));
    EXPECT_TRUE(run->text.empty());
    EXPECT_NE(run->font, nullptr);
  }
}

TEST(AnnotationReadTest, DefaultAppearanceStrings) {
  struct Case {
    const char* text;
    bool ok;
    double size;
    int32_t color;
    const char* font;
  } cases[] = {
      {"/Helv 0 Tf 0 g", true, 0, 0x000000, "Helv"},
      {"/F1 9 Tf 1 0 0 rg", true, 9, 0x0000FF, "F1"},
      {"/F1 9 Tf 0 1 1 0 k", true, 9, 0x0000FF, "F1"},
      {"/F1 9 Tf 0.5 g 0 0 0 1 k", true, 9, 0x000000, "F1"},
      {"  /F1\t9   Tf\r\n0 g ", true, 9, 0x000000, "F1"},
      {"/F1 9 Tf", false, 0, -1, nullptr},
      {"/F1 9 Tf 0 G", false, 0, -1, nullptr},
      {"/F1 9 Tf 1 0 0 RG", false, 0, -1, nullptr},
      {"F1 9 Tf 0 g", false, 0, -1, nullptr},
      {"/F1 9 Tf 0 g \xE9", false, 0, -1, nullptr},
      {"/F1 1e1 Tf 0 g", false, 0, -1, nullptr},
  };
  PDFDocument doc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    char font[128] = {};
    pdfl::ASFixed size = 123;
    int32_t color = 7;
    EXPECT_EQ(doc.ParseDefaultAppearance(text.data(), static_cast<int32_t>(text.size()), font, &size, &color), c.ok);
    EXPECT_EQ(size, pdfl::FloatToFixed(c.size));
    EXPECT_EQ(color, c.color);
    if (c.font) {
      EXPECT_STREQ(font, c.font);
    }
  }
}

}  // namespace

namespace {

// Named destinations through a name tree with kids' limits, repeated keys
// and null values: what a search from the root finds for each name.
TEST(AnnotationReadTest, NameTreeDestinations) {
  const std::vector<std::string> tree = {
      // 7: the root: its own pairs, then kids 8, 9 and 10.
      "<< /Names [(dup) [3 0 R /Fit] (blocked) null] /Kids [8 0 R 9 0 R 10 0 R] >>",
      // 8: a kid whose "z" lies outside its limits; its "c" is null.
      "<< /Limits [(a) (m)] /Names [(b) [4 0 R /Fit] (dup) [5 0 R /Fit] (z) [5 0 R /Fit] (c) null "
      "(blocked) [4 0 R /Fit] (b) [6 0 R /Fit]] >>",
      // 9: the next kid over the same range answers "c".
      "<< /Limits [(a) (m)] /Names [(c) [6 0 R /Fit]] >>",
      // 10 and 11: a deeper level for the rest of the alphabet.
      "<< /Limits [(n) (z)] /Kids [11 0 R] >>",
      "<< /Names [(z) [6 0 R /Fit] (q) [5 0 R /Fit] (q) [3 0 R /Fit]] >>",
  };
  struct Case {
    const char* name;
    int page;  // -1: no destination
  } cases[] = {{"dup", 0}, {"b", 1}, {"z", 3}, {"c", 3}, {"q", 2}, {"blocked", -1}, {"missing", -1}, {"", -1}};
  std::string probes;
  for (const Case& c : cases) probes += std::string(" (") + c.name + ")";
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(AnnotPdf("nametree.pdf", 4, "", tree, "/Names << /Dests 7 0 R >> /Probe [" + probes + "]")));
  const pdfl::CosObj probe = doc.pdDoc->Catalog().Get("Probe");
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Twice: the second answer comes from what the first one read.
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<char[]> link = doc.MakePageLink(doc.LookupNamedDest(probe.At(i)));
      if (cases[i].page < 0) {
        EXPECT_EQ(link, nullptr);
      } else {
        ASSERT_NE(link, nullptr);
        EXPECT_STREQ(link.get(), ("bkm://bkmpage" + std::to_string(cases[i].page)).c_str());
      }
    }
  }
}

}  // namespace
