/*
 * Checks colour conversion against two PDF renderers. The suite set-up writes a one-page PDF with
 * one filled square per entry of Fills() and opens it as a shared document. The test renders that
 * page with pdftoppm and mutool, converts each fill's values through a PDFColorCollector and
 * compares the result with the pixel in the middle of the square. A fill's index fixes both where
 * its square is drawn and where its pixel is read, so set-up and test must share the same list and
 * the same Cell().
 */
#include "pdfreader/PDFColorCollector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdfreader/PDFColorConverter.h"
#include "platform/pdfl/ColorSpaceInfo.h"
#include "platform/pdfl/Document.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

using pdfl::ASFixed;
using pdfl::CosObj;

constexpr const char* kIccFolder = "/usr/share/color/icc/ghostscript/";

// /Length counts the bytes of data alone, not the line break before endstream: "abc" gives /Length
// 3. Binary ICC data passes through whole because std::string carries its size.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

ASFixed Fx(double v) { return pdfl::FloatToFixed(v); }

// Red sits in the lowest byte of a packed colour: 0x0080FF splits into R 255, G 128, B 0.
int R(int32_t c) { return c & 0xFF; }
int G(int32_t c) { return (c >> 8) & 0xFF; }
int B(int32_t c) { return (c >> 16) & 0xFF; }

// One fill of the rendered page: a colour space (a resource name of the
// page, or a device family), its values, and what the conversion gives
// when it is not judged by the renderer.
struct Fill {
  const char* what;
  std::string space;  // "/CS3" or "DeviceRGB"
  std::vector<double> values;
  // Judged against mutool instead of pdftoppm: poppler tints calibrated
  // gray whatever its white point.
  bool mutool = false;
};

// Objects of the test document after catalogue, pages and page (1 to 3):
// 4 content, then the colour-space objects below.
struct Fixture {
  std::vector<std::string> spaces;  // resource name -> body of an object
};

class ColorCollectorTest : public ::testing::Test {
 protected:
  // Colour spaces of the page, /CS0 ... in order; indirect objects from 5 on.
  static std::vector<std::string> SpaceBodies() {
    const std::string icc = std::string(kIccFolder);
    // Entry i becomes object 5 + i and resource /CSi, so the order matters to Fills(). The
    // references 30 to 34 are fixed numbers that SetUpTestSuite fills with the tint functions and
    // profiles.
    return {
        /*CS0*/ "[/Indexed /DeviceRGB 2 <FF0000 00FF80 102030>]",
        /*CS1*/ "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.5 0.9] /N 1 >>]",
        /*CS2*/ "[/Separation /Spot2 /DeviceRGB 30 0 R]",
        /*CS3*/ "[/DeviceN [/A /B] /DeviceRGB 31 0 R]",
        /*CS4*/ "[/ICCBased 32 0 R]",
        /*CS5*/ "[/ICCBased 33 0 R]",
        /*CS6*/ "[/ICCBased 34 0 R]",
        /*CS7*/ "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 "
                "0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
        /*CS8*/ "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
        /*CS9*/ "[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 2.2 >>]",
    };
  }

  static std::string ReadIcc(const char* name) { return pdftest::ReadFile(std::string(kIccFolder) + name); }

  static void SetUpTestSuite() {
    folder_ = new pdftest::TempFolder();
    std::vector<std::string> spaces = SpaceBodies();
    std::string resources;
    for (size_t i = 0; i < spaces.size(); ++i) resources += "/CS" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";

    std::string content;
    for (size_t i = 0; i < Fills().size(); ++i) {
      const Fill& f = Fills()[i];
      double x, y;
      Cell(i, &x, &y);
      std::string vals;
      // std::to_string writes plain decimals such as 0.200000, never an exponent, which PDF number
      // syntax does not allow.
      for (double v : f.values) vals += std::to_string(v) + " ";
      if (f.space == "DeviceGray") content += vals + "g ";
      else if (f.space == "DeviceRGB") content += vals + "rg ";
      else if (f.space == "DeviceCMYK") content += vals + "k ";
      else content += f.space + " cs " + vals + "sc ";
      content += std::to_string(x) + " " + std::to_string(y) + " 40 40 re f\n";
    }
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << /ColorSpace << " +
            resources + ">> >> >>",
        StreamObj("", content)};
    // Ten spaces take objects 5 to 14; null objects then fill up to 29, so the next body is object
    // 30, as SpaceBodies() expects.
    bodies.insert(bodies.end(), spaces.begin(), spaces.end());
    while (bodies.size() < 29) bodies.push_back("null");
    // 30: type 4 tint, 31: DeviceN tint, 32-34: ICC profiles.
    bodies.push_back(StreamObj("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 2 div exch 1 exch sub 0.3 }"));
    // For 0.2 and 0.8 the tint leaves 0.2, 0.8 and their mean 0.5 on the stack as red, green and
    // blue.
    bodies.push_back(StreamObj("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }"));
    // /N must equal the number of components of the profile and of the values in Fills(): one
    // here, then three and four.
    bodies.push_back(StreamObj("/N 1", ReadIcc("default_gray.icc")));
    bodies.push_back(StreamObj("/N 3", ReadIcc("a98.icc")));
    bodies.push_back(StreamObj("/N 4", ReadIcc("default_cmyk.icc")));
    path_ = (*folder_ / "colors.pdf").string();
    pdftest::WriteFile(path_, pdftest::BuildPdf(bodies));
    // The raw pointer is owned by the suite until TearDownTestSuite; the test checks it for null
    // before use.
    doc_ = pdfl::Document::Open(path_).release();
  }
  static void TearDownTestSuite() {
    delete doc_;
    delete folder_;
  }

  static const std::vector<Fill>& Fills() {
    // The second entry lies outside 0 to 1, so both sides have to deal with such a value. For 0.4
    // the calculator tint of /CS2 gives 0.2, 0.6 and 0.3: half, one minus the value, and a
    // constant.
    static const std::vector<Fill> fills = {
        {"DeviceGray", "DeviceGray", {0.5}},
        {"DeviceGray out of range", "DeviceGray", {1.2}},
        {"DeviceRGB", "DeviceRGB", {0.2, 0.4, 0.6}},
        {"Indexed", "/CS0", {1}},
        {"Separation, exponential tint", "/CS1", {0.6}},
        {"Separation, calculator tint", "/CS2", {0.4}},
        {"DeviceN, calculator tint", "/CS3", {0.2, 0.8}},
        {"ICCBased gray", "/CS4", {0.3}},
        {"ICCBased RGB (Adobe RGB)", "/CS5", {0.2, 0.5, 0.8}},
        {"ICCBased CMYK", "/CS6", {0.1, 0.5, 0.2, 0.1}},
        {"CalRGB", "/CS7", {0.3, 0.6, 0.9}},
        {"Lab", "/CS8", {60, 20, -30}},
        {"CalGray", "/CS9", {0.5}, true},
    };
    return fills;
  }
  // Fills sit on a grid of 50-point cells, 7 per row, from the top left.
  static void Cell(size_t i, double* x, double* y) {
    *x = 10 + 50.0 * static_cast<double>(i % 7);
    *y = 350 - 50.0 * static_cast<double>(i / 7);
  }

  static CosObj Space(const std::string& name) {
    return doc_->Catalog().Get("Pages").Get("Kids").At(0).Get("Resources").Get("ColorSpace").Get(name);
  }

  // Converts one fill through a collector with the document's cache.
  static bool Convert(const Fill& f, PDFColorTransformCollection* cache, int32_t* color, int32_t* family = nullptr) {
    std::shared_ptr<const pdfl::ColorSpaceInfo> info =
        f.space[0] == '/' ? pdfl::ColorSpaceInfo::FromCosObj(Space(f.space.substr(1)))
                          : pdfl::ColorSpaceInfo::FromName(f.space);
    if (!info) return false;
    PDFColorCollector c(cache);
    if (!c.Prepare(*info, "")) return false;
    std::vector<ASFixed> v;
    for (double d : f.values) v.push_back(Fx(d));
    if (family) *family = c.family();
    return c.ValuesToRGB(v, color);
  }

  // Static because gtest makes a new fixture object per test, while the document is built once for
  // the suite.
  static pdftest::TempFolder* folder_;
  static std::string path_;
  static pdfl::Document* doc_;
};
pdftest::TempFolder* ColorCollectorTest::folder_ = nullptr;
std::string ColorCollectorTest::path_;
pdfl::Document* ColorCollectorTest::doc_ = nullptr;

// Reads a binary PPM (P6) into width, height and RGB bytes.
bool ReadPpm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
  const std::string data = pdftest::ReadFile(path);
  int maxval = 0, consumed = 0;
  // %n stores how many bytes were read but does not add to the result, hence 3. A maximum of 255
  // means one byte per sample, which the size below relies on.
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", w, h, &maxval, &consumed) != 3 || maxval != 255) return false;
  // One whitespace byte parts the header from the pixels: "P6 200 200 255" is 14 bytes long, so
  // the pixels start at 15.
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t size = static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3;
  if (data.size() < start + size) return false;
  rgb->assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.begin() + static_cast<std::ptrdiff_t>(start + size));
  return true;
}

TEST_F(ColorCollectorTest, FillsMatchTheRenderer) {
  ASSERT_TRUE(doc_);
  // 36 dpi: one pixel per two points.
  const std::string out = (*folder_ / "page").string();
  const auto r = pdftest::Run("pdftoppm -r 36 -singlefile " + pdftest::ShellQuote(path_) + " " + pdftest::ShellQuote(out));
  ASSERT_EQ(r.status, 0);
  const auto m = pdftest::Run("mutool draw -q -r 36 -o " + pdftest::ShellQuote(out + "-mu.ppm") + " " + pdftest::ShellQuote(path_));
  ASSERT_EQ(m.status, 0);
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint8_t> rgb, murgb;
  ASSERT_TRUE(ReadPpm(out + ".ppm", &w, &h, &rgb));
  ASSERT_TRUE(ReadPpm(out + "-mu.ppm", &mw, &mh, &murgb));
  // 400 points at 36 dpi are 200 pixels. Both widths must agree because w serves below as the row
  // length of either image.
  ASSERT_EQ(w, 200);
  ASSERT_EQ(mw, 200);

  PDFColorTransformCollection cache;
  for (size_t i = 0; i < Fills().size(); ++i) {
    const Fill& f = Fills()[i];
    SCOPED_TRACE(f.what);
    double x, y;
    Cell(i, &x, &y);
    // Samples the middle of the 40-point square, 20 points from its edges. PDF y grows upwards and
    // image rows downwards, hence the flip: fill 8 sits at x 60, y 300 and is read at pixel 40,
    // 40.
    const int px = static_cast<int>((x + 20) / 2), py = static_cast<int>((400 - (y + 20)) / 2);
    const uint8_t* p = &(f.mutool ? murgb : rgb)[(static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 3];
    int32_t color = -1;
    ASSERT_TRUE(Convert(f, &cache, &color));
    EXPECT_NEAR(R(color), p[0], 2);
    EXPECT_NEAR(G(color), p[1], 2);
    EXPECT_NEAR(B(color), p[2], 2);
  }
}

}  // namespace
