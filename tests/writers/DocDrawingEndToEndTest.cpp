// A document with every kind of drawing object, written through DocWriter
// and judged by LibreOffice (ODT content and a rendered PDF) and by olefile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "writers/DocWriter.h"
#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ConvertWithLibreOffice;
using testsupport::RunCommandMerged;

// A 4 x 4 green PNG.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x64, 0x58, 0xC0, 0x00, 0x07, 0x4C, 0x0C, 0x0C, 0xC4, 0x70, 0x00, 0x20, 0x44,
    0x00, 0xA8, 0xDA, 0xD1, 0xA3, 0x08, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A packed DIB: BITMAPINFOHEADER and 4 x 4 blue pixels of 24 bits.
std::vector<std::uint8_t> BlueDib() {
  std::vector<std::uint8_t> b;
  auto put32 = [&](std::uint32_t v) {
    // Lowest byte first, as the bitmap header wants it: 40 becomes 28 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // The header's own size, then width, height, planes and bits per pixel. The positive height
  // means that the rows run from bottom to top, which makes no difference with a single colour.
  put32(40);
  put32(4);
  put32(4);
  put16(1);
  put16(24);
  put32(0);  // BI_RGB
  // 16 pixels of 3 bytes. A row takes 12 bytes, already a multiple of 4, so no padding is needed;
  // a width of 5 would need it.
  put32(48);
  // Pixels per metre, which is about 72 per inch.
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {0xC0, 0x00, 0x00});  // B, G, R
  return b;
}

// Boxes in twips: left, top, right, bottom.
struct Box {
  int left, top, right, bottom;
};
// 1440 twips are an inch, so this box is 2 inches wide and 1.5 high. The boxes do not overlap, so
// the ink measured in one cannot come from another. The tests look for these same numbers in the
// converted document, so a moved box moves its expectation too.
constexpr Box kFilled = {1440, 1440, 4320, 3600};
constexpr Box kStroked = {5040, 1440, 8640, 3600};
// Top and bottom are equal: a level line, whose box has no height. That is why it is looked for
// apart from the other shapes.
constexpr Box kDashed = {1440, 4320, 10080, 4320};
constexpr Box kTextBox = {1440, 5040, 5760, 7200};
constexpr Box kPngBox = {6480, 5040, 9360, 7920};
constexpr Box kDibBox = {1440, 8640, 4320, 10800};
constexpr Box kWordArt = {5760, 8640, 10080, 10080};
// US Letter, 8.5 x 11 inches.
constexpr int kPageWidth = 12240, kPageHeight = 15840;

// The document is written, converted and rendered once for the suite. The tests just read the
// shared results: the ODT's content.xml, the page's pixels and olefile's answer.
class DocDrawingEndToEnd : public testing::Test {
 protected:
  static bool HaveTools() { return access("/usr/bin/soffice", X_OK) == 0 && access("/usr/bin/pdftoppm", X_OK) == 0; }

  static void SetUpTestSuite() {
    // Without the tools nothing is written and dir_ stays empty; SetUp then deals with the missing
    // tool for each test.
    if (!HaveTools()) return;
    dir_ = fs::temp_directory_path() / ("docdrawing-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path doc = dir_ / "drawing.doc";
    WriteDocument(doc);
    int rc = 0;
    log_ = ConvertWithLibreOffice(dir_, doc, "odt", dir_, &rc);
    // The PDF is tried only after the ODT conversion succeeded. Both outputs are gathered in log_,
    // which SetUp prints if there is no content to judge.
    if (rc == 0) log_ += ConvertWithLibreOffice(dir_, doc, "pdf", dir_, &rc);
    content_ = RunCommandMerged("unzip -p '" + (dir_ / "drawing.odt").string() + "' content.xml", &rc);
    // 36 dpi greyscale: one pixel is 40 twips.
    RunCommandMerged("pdftoppm -r 36 -gray -singlefile '" + (dir_ / "drawing.pdf").string() + "' '" +
                         (dir_ / "page").string() + "'",
                     &rc);
    LoadPgm(dir_ / "page.pgm");
    // By default olefile tolerates lesser defects; with this level it raises on them. "ok" is
    // printed only if the file opens without that, and a Python error lands in the same string and
    // spoils the comparison.
    oleCheck_ = RunCommandMerged(
        "/usr/bin/python3 -c \"import olefile,sys; olefile.OleFileIO(sys.argv[1], "
        "raise_defects=olefile.DEFECT_INCORRECT); print('ok')\" '" +
            doc.string() + "'",
        &rc);
  }
  static void TearDownTestSuite() {
    // Setting KEEP in the environment leaves the document, its conversions and the page image for
    // inspection. An empty dir_ means that nothing was made.
    if (!dir_.empty() && !std::getenv("KEEP")) fs::remove_all(dir_);
  }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
    QUARNEL_REQUIRE_TOOL("/usr/bin/pdftoppm", "poppler-utils");
    ASSERT_FALSE(content_.empty()) << log_;
  }

  static void LoadPgm(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> width_ >> height_ >> maxval;
    // The number reads stop before the single whitespace that ends the header. Left unread, it
    // would become the first pixel and shift the whole image by one.
    in.get();
    // One byte per pixel, row after row, so pixel (x, y) is at y * width_ + x.
    pixels_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Share of dark pixels (below 200) inside a box of twips.
  static double Ink(const Box& b) {
    // A missing or short image gives -1, which fails each minimum share the tests ask for.
    if (width_ <= 0 || pixels_.size() < static_cast<std::size_t>(width_ * height_)) return -1;
    // At 36 dpi the page is 306 pixels wide and 306 / 12240 is 0.025, so a left edge of 1440 twips
    // falls on pixel 36.
    const double scale = static_cast<double>(width_) / kPageWidth;
    // At least one column and one row are measured, so a box thinner than a pixel still covers
    // something.
    const int x0 = static_cast<int>(b.left * scale), x1 = std::max(x0 + 1, static_cast<int>(b.right * scale));
    const int y0 = static_cast<int>(b.top * scale), y1 = std::max(y0 + 1, static_cast<int>(b.bottom * scale));
    int dark = 0, all = 0;
    // The loops stop at the page edge and count just the pixels they visit. The cast to unsigned
    // matters where char is signed: white, 255, would otherwise read as -1 and count as dark.
    for (int y = y0; y < y1 && y < height_; ++y)
      for (int x = x0; x < x1 && x < width_; ++x, ++all)
        if (static_cast<unsigned char>(pixels_[static_cast<std::size_t>(y * width_ + x)]) < 200) ++dark;
    return all ? static_cast<double>(dark) / all : 0;
  }

  // Goes up the left side, along the top, and back in a curve from the top right to the bottom
  // left corner. Three corners lie on the path, so its bounds are exactly the box, which the
  // position test relies on. The left and top edges stay straight, which is where the ink test
  // measures.
  static void Path(DocWriter& w, const Box& b, bool closed) {
    w.BeginPath();
    w.MoveTo(b.left, b.bottom);
    w.LineTo(b.left, b.top);
    w.LineTo(b.right, b.top);
    w.CurveTo(b.right, (b.top + b.bottom) / 2, (b.left + b.right) / 2, b.bottom, b.left, b.bottom);
    if (closed) w.ClosePath();
  }

  static void WriteDocument(const fs::path& path) {
    DocWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    w.BeginPage(kPageWidth, kPageHeight, 720, 720, 720, 720);

    w.SetLineStyle(12700, 0, 2, 2, 0x80000, false, 0, 0x10000);
    w.SetFillStyle(true, 0x000000C0, 0x10000, 0, 0, 2, nullptr, 0);
    Path(w, kFilled, true);
    w.EndPath(false, nullptr);

    w.SetLineStyle(38100, 0, 2, 2, 0x80000, true, 0x00400000, 0x10000);
    // Fill is switched off here, so this shape is judged by its outline.
    w.SetFillStyle(false, 0, 0x10000, 0, 0, 2, nullptr, 0);
    Path(w, kStroked, false);
    w.EndPath(false, "http://example.com/shape");

    w.SetLineStyle(25400, 2, 2, 2, 0x80000, true, 0, 0x10000);
    w.BeginPath();
    w.MoveTo(kDashed.left, kDashed.top);
    w.LineTo(kDashed.right, kDashed.bottom);
    w.EndPath(false, nullptr);

    MSWordTextBox box;
    // Shape and text share one rectangle, so the element in the ODT can be compared with the same
    // box as the shape.
    box.shapeLeft = box.textLeft = kTextBox.left;
    box.shapeTop = box.textTop = kTextBox.top;
    box.shapeRight = box.textRight = kTextBox.right;
    box.shapeBottom = box.textBottom = kTextBox.bottom;
    box.marginLeft = box.marginRight = 144;
    box.marginTop = box.marginBottom = 72;
    box.lineOn = 1;
    box.lineColor = 0;
    box.lineWidth = 20;
    box.fillOn = 0;
    box.alignment = 0;
    ASSERT_GT(w.BeginTextBox(&box), 1025);
    // The paragraph is written between BeginTextBox and EndTextBox, which is what puts its words
    // into the box and not into the page's own text. It spans 5040 to 5440, well inside the box
    // that ends at 7200.
    MSWordParaFormat para;
    para.left = kTextBox.left;
    para.top = kTextBox.top;
    para.right = kTextBox.right;
    para.bottom = kTextBox.top + 400;
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat f;
    f.size = 24;
    std::snprintf(f.faceName, sizeof f.faceName, "Arial");
    f.scale = 100;
    w.SetCharFormat(&f);
    w.WriteText(u"Boxed words");
    w.EndParagraph(false);
    w.EndTextBox();

    w.SetLineStyle(9525, 0, 2, 2, 0x80000, false, 0, 0x10000);
    MSWordPicture png;
    png.left = kPngBox.left;
    png.top = kPngBox.top;
    png.right = kPngBox.right;
    png.bottom = kPngBox.bottom;
    // Goes with the data: 2 is used with the bytes of a PNG file, and 0 below with a packed bitmap
    // that has no file header.
    png.kind = 2;
    png.data = kPng.data();
    png.size = static_cast<int>(kPng.size());
    png.inFront = 1;
    w.DrawPicture(&png, nullptr);

    // A local of the whole function, so the bytes that bmp.data points to last until after Close.
    const auto dib = BlueDib();
    // Copied from the PNG picture so that the remaining settings, such as inFront, are the same;
    // box, kind and data are replaced.
    MSWordPicture bmp = png;
    bmp.left = kDibBox.left;
    bmp.top = kDibBox.top;
    bmp.right = kDibBox.right;
    bmp.bottom = kDibBox.bottom;
    bmp.kind = 0;
    bmp.data = dib.data();
    bmp.size = static_cast<int>(dib.size());
    w.DrawPicture(&bmp, nullptr);

    MSWordCharFormat art = f;
    art.size = 48;
    art.bold = 1;
    w.SetLineStyle(9525, 0, 2, 2, 0x80000, false, 0, 0x10000);
    w.SetFillStyle(true, 0, 0x10000, 0, 0, 2, nullptr, 0);
    w.DrawWordArt(kWordArt.left, kWordArt.top, kWordArt.right, kWordArt.bottom, &art, 0, 0, u"WORDART", nullptr);

    w.EndPage(true);
    w.Close();
    // Asked after Close, so that the result covers the finished file.
    ASSERT_TRUE(w.LastWriteSucceeded());
  }

  // The opening tags of the drawing elements in content.xml, with their
  // position and size in twips.
  struct Element {
    std::string tag;
    double x = 0, y = 0, width = 0, height = 0;
    // Offset of the tag in content_, from which the tests search for what lies inside the element.
    std::size_t at = 0;
  };
  static double Twips(const std::string& length) {
    // stod stops at the unit, which is looked at afterwards: "2in" gives 2880, "2.54cm" 1440 and
    // "72pt" 1440. An empty string would throw, so the callers test for that first.
    const double v = std::stod(length);
    if (length.ends_with("in")) return v * 1440;
    if (length.ends_with("cm")) return v * 1440 / 2.54;
    if (length.ends_with("mm")) return v * 1440 / 25.4;
    return v * 20;  // pt
  }
  static std::vector<Element> Elements() {
    std::vector<Element> out;
    // Captures the name and the attributes of an opening tag. Matches come in document order, and
    // the text box test counts on that to find the next element.
    static const std::regex tag(R"(<(draw:[a-z-]+)\s([^>]*)>)");
    for (auto it = std::sregex_iterator(content_.begin(), content_.end(), tag); it != std::sregex_iterator(); ++it) {
      const std::string attrs = (*it)[2];
      auto attr = [&](const char* name) -> std::string {
        std::smatch m;
        if (std::regex_search(attrs, m, std::regex(std::string(" ?") + name + "=\"([^\"]*)\""))) return m[1];
        return "";
      };
      const std::string w = attr("svg:width"), h = attr("svg:height");
      // Elements without a size of their own, such as an image inside its frame, are left out of
      // the list.
      if (w.empty() || h.empty()) continue;
      Element e;
      e.tag = (*it)[1];
      e.width = Twips(w);
      e.height = Twips(h);
      const std::string x = attr("svg:x"), y = attr("svg:y");
      // A missing position counts as 0, so such an element matches no box here that starts
      // elsewhere.
      e.x = x.empty() ? 0 : Twips(x);
      e.y = y.empty() ? 0 : Twips(y);
      e.at = static_cast<std::size_t>(it->position());
      out.push_back(e);
    }
    return out;
  }
  // The element whose box matches (within a tolerance of twips).
  static const Element* Match(const std::vector<Element>& elements, const Box& b, double tolerance = 30) {
    // All four values must fit. For the text box, 4320 twips wide, a width of 4300 passes and one
    // of 4360 does not. The default of 30 twips is 1.5 points, room for lengths rounded in another
    // unit. The result points into the caller's vector, or is null if nothing fits.
    for (const Element& e : elements)
      if (std::abs(e.x - b.left) <= tolerance && std::abs(e.y - b.top) <= tolerance &&
          std::abs(e.width - (b.right - b.left)) <= tolerance && std::abs(e.height - (b.bottom - b.top)) <= tolerance)
        return &e;
    return nullptr;
  }

  static inline fs::path dir_;
  static inline std::string log_, content_, oleCheck_;
  static inline int width_ = 0, height_ = 0;
  static inline std::string pixels_;
};

TEST_F(DocDrawingEndToEnd, OlefileStrictModeAcceptsTheFile) { EXPECT_EQ(oleCheck_, "ok\n"); }

TEST_F(DocDrawingEndToEnd, EveryDrawingObjectHasItsPositionAndSize) {
  const auto elements = Elements();
  struct Case {
    const char* name;
    Box box;
  };
  const Case cases[] = {{"filled freeform", kFilled}, {"stroked freeform", kStroked}, {"text box", kTextBox},
                        {"PNG picture", kPngBox},     {"DIB picture", kDibBox},     {"WordArt", kWordArt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Match(elements, c.box)) << content_;
  }
  // The dashed line is as wide as its box and has no height to speak of.
  bool dashed = false;
  // Match would also accept heights up to its tolerance, but here position and width are compared
  // by hand with the height held to at most 30 twips.
  for (const Element& e : elements)
    if (std::abs(e.x - kDashed.left) <= 30 && std::abs(e.y - kDashed.top) <= 30 &&
        std::abs(e.width - (kDashed.right - kDashed.left)) <= 30 && e.height <= 30)
      dashed = true;
  EXPECT_TRUE(dashed) << content_;
}

TEST_F(DocDrawingEndToEnd, TextBoxHoldsItsTextAndPicturesTheirImages) {
  const auto elements = Elements();
  const Element* box = Match(elements, kTextBox);
  ASSERT_TRUE(box);
  // The search starts at the box's own tag, so the same words earlier in the document would not
  // count.
  const std::size_t text = content_.find("Boxed words", box->at);
  ASSERT_NE(text, std::string::npos);
  // The text lies inside the text box's element, before the next one.
  for (const Element& e : elements)
    if (e.at > box->at) {
      // The list is in document order, so the first element with a larger offset is the next one;
      // text beyond it would lie outside the box.
      EXPECT_LT(text, e.at);
      break;
    }
  for (const Box& b : {kPngBox, kDibBox}) {
    const Element* frame = Match(elements, b);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->tag, "draw:frame");
    const std::size_t image = content_.find("<draw:image", frame->at);
    ASSERT_NE(image, std::string::npos);
    // The image has to come before the first closing frame tag, otherwise it belongs to a later
    // frame.
    EXPECT_LT(image, content_.find("</draw:frame>", frame->at));
  }
  EXPECT_NE(content_.find("WORDART"), std::string::npos);
}

TEST_F(DocDrawingEndToEnd, RenderedPageShowsInkWhereTheShapesAre) {
  struct Case {
    const char* name;
    Box box;
    double minInk;
  };
  // The filled areas are measured well inside their edges, so 0.9 leaves little room for gaps. The
  // freeform is sampled near its top left corner, from 1640 to 2240 twips, away from the curve
  // that cuts off the lower right. The lines are measured in strips 80 twips high, about two pixel
  // rows. The text box has no fill, so its outline and two words reach just a small share.
  const Case cases[] = {
      {"filled freeform", {kFilled.left + 200, kFilled.top + 200, kFilled.left + 800, kFilled.top + 800}, 0.9},
      {"stroked freeform top edge", {kStroked.left + 400, kStroked.top - 40, kStroked.right - 400, kStroked.top + 40}, 0.5},
      {"dashed line", {kDashed.left, kDashed.top - 40, kDashed.right, kDashed.top + 40}, 0.2},
      {"text box", kTextBox, 0.02},
      {"PNG picture", {kPngBox.left + 200, kPngBox.top + 200, kPngBox.right - 200, kPngBox.bottom - 200}, 0.9},
      {"DIB picture", {kDibBox.left + 200, kDibBox.top + 200, kDibBox.right - 200, kDibBox.bottom - 200}, 0.9},
      {"WordArt", kWordArt, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(Ink(c.box), c.minInk);
  }
  // The dashed line is broken: some of its pixels stay light.
  EXPECT_LT(Ink({kDashed.left, kDashed.top - 20, kDashed.right, kDashed.top + 20}), 0.95);
  // Blank paper between the shapes.
  EXPECT_LT(Ink({9500, 11500, 11000, 14000}), 0.01);
}

}  // namespace
