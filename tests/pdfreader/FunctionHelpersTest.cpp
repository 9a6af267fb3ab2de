/*
 * Checks the PDF function evaluator and the numeric helpers around it: number arrays read from
 * dictionaries, packed bitmap blocks and rectangle intersection. The fixture writes one small PDF
 * for the whole suite, opens it and hands out its objects by name, so the evaluator works on
 * parsed objects rather than hand-built ones. Function outputs start from a marker value, which
 * lets a case tell a computed number from an output that was left alone. The bitmap and rectangle
 * tests need no document and run without the fixture.
 */
#include "pdfreader/PDFFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfreader/NumericHelpers.h"
#include "platform/pdfl/Document.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

using pdfl::CosObj;

// Functions and dictionaries of the test document: /F entries of the
// catalogue; indirect helper objects from 20 on.
const std::vector<std::pair<std::string, std::string>> kObjects = {
    {"ExpPlain", "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
    {"ExpBadC1", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>"},
    {"Stitch", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [20 0 R 21 0 R] >>"},
    {"StitchOne", "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [20 0 R] >>"},
    {"StitchNoBounds", "<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [20 0 R] >>"},
    {"StitchLoop", "22 0 R"},
    {"Calc", "23 0 R"},
    {"RealType", "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"},
    {"Nums", "<< /Matrix [1 0 0 1 40000 -2.5] /Short [1 2] /Mixed [1 /x 3 4] >>"},
};

// /Length counts the data alone; the line break before endstream stays outside it. For "{ 2 div }"
// it is 9.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

class FunctionHelpersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new pdftest::TempFolder();
    std::string dict;
    for (const auto& [name, body] : kObjects) dict += "/" + name + " " + body + "\n";
    std::vector<std::string> bodies = pdftest::OnePageBodies();
    // Element i of the list becomes object i + 1, so element 0 is the catalogue. The padding below
    // brings the list to 19 elements, which makes the next one object 20, the first number the
    // /Functions arrays refer to.
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /F << " + dict + " >> >>";
    while (bodies.size() < 19) bodies.push_back("null");
    bodies.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");     // 20: x
    bodies.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.5] /N 1 >>");   // 21: 1 - x/2
    // Object 22 names itself as its only subfunction, so evaluation has to end without a result
    // instead of recursing forever.
    bodies.push_back("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [22 0 R] >>");  // 22
    bodies.push_back(StreamObj("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 2 div }"));  // 23
    const auto path = *folder_ / "functions.pdf";
    pdftest::WriteFile(path, pdftest::BuildPdf(bodies));
    // Ownership leaves the smart pointer here and ends with the delete in TearDownTestSuite,
    // because the document serves all tests of the suite.
    doc_ = pdfl::Document::Open(path.string()).release();
  }
  static void TearDownTestSuite() {
    delete doc_;
    delete folder_;
  }
  static CosObj Obj(const std::string& name) { return doc_->Catalog().Get("F").Get(name); }

  static pdftest::TempFolder* folder_;
  static pdfl::Document* doc_;
};
pdftest::TempFolder* FunctionHelpersTest::folder_ = nullptr;
pdfl::Document* FunctionHelpersTest::doc_ = nullptr;

// Lies outside 0 to 1, the range of the computed results expected below, so an untouched output
// cannot pass for a real one.
constexpr float kUnwritten = -7.0f;

struct EvalCase {
  const char* function;
  float input;
  int outputs;
  bool noLibrary;
  std::vector<float> expected;  // kUnwritten where nothing is written
  const char* what;
};

TEST_F(FunctionHelpersTest, EvaluatePDFFunctionCases) {
  // /Stitch splits its domain at 0.5 and maps each half to 0..1. Input 0.25 becomes x' = 0.5,
  // which object 20 returns unchanged; input 1 becomes x' = 1 in object 21, giving 1 + 1 * (0.5 -
  // 1) = 0.5.
  const EvalCase cases[] = {
      {"ExpPlain", 0.25f, 1, true, {0.25f}, "exponential without C0 and C1"},
      {"ExpPlain", 3.0f, 1, true, {1.0f}, "input clamped to the domain"},
      {"ExpBadC1", 0.5f, 2, true, {kUnwritten, kUnwritten}, "C1 of another length writes nothing"},
      {"Stitch", 0.5f, 1, true, {1.0f}, "x = 0.5 takes the second function at x' = 0"},
      {"Stitch", 1.0f, 1, true, {0.5f}, "x = 1 takes the second function at x' = 1"},
      {"Stitch", 0.25f, 1, true, {0.5f}, "first function, x' = 0.5"},
      {"Stitch", -4.0f, 1, true, {0.0f}, "input below the domain is clamped first"},
      {"StitchOne", 0.75f, 1, true, {0.75f}, "one function, empty Bounds"},
      {"StitchNoBounds", 0.75f, 1, true, {kUnwritten}, "no Bounds writes nothing"},
      {"StitchLoop", 0.5f, 1, true, {kUnwritten}, "a stitching function that contains itself"},
      {"Calc", 0.5f, 1, false, {0.25f}, "calculator through the PDF layer"},
      {"Calc", 0.5f, 1, true, {kUnwritten}, "calculator without the PDF layer"},
      {"RealType", 0.5f, 1, true, {kUnwritten}, "FunctionType must be an integer"},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop below compares every output, so a case must list as many expected values as it has
    // outputs.
    std::vector<float> out(static_cast<size_t>(c.outputs), kUnwritten);
    EvaluatePDFFunction(Obj(c.function), &c.input, out.data(), c.outputs, c.noLibrary);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << "output " << i;
  }
}

TEST_F(FunctionHelpersTest, NumberArrays) {
  const CosObj dict = Obj("Nums");
  pdfl::ASFixed m[6] = {};
  ASSERT_TRUE(GetDictFixedArray("Matrix", m, 6, dict));
  EXPECT_EQ(m[0], pdfl::kFixedOne);
  EXPECT_EQ(m[4], pdfl::kFixedMax);  // 40000 saturates
  // Fixed numbers carry 16 fraction bits: -2.5 * 65536 = -163840 = -0x28000.
  EXPECT_EQ(m[5], -0x28000);

  // Two entries cannot fill three places, and the call fails with the first place unchanged.
  // /Mixed below differs: its bad entry is met after the first number has been stored.
  pdfl::ASFixed untouched[3] = {9, 9, 9};
  EXPECT_FALSE(GetDictFixedArray("Short", untouched, 3, dict));
  EXPECT_EQ(untouched[0], 9);
  EXPECT_FALSE(GetDictFixedArray("Missing", untouched, 3, dict));
  EXPECT_FALSE(GetDictFixedArray("Matrix", nullptr, 6, dict));

  float f[4] = {9, 9, 9, 9};
  EXPECT_FALSE(GetDictFloatArray("Mixed", f, 4, dict));
  EXPECT_EQ(f[0], 1.0f);  // entries before the bad one are written
  EXPECT_EQ(f[2], 9.0f);
  float two[2];
  ASSERT_TRUE(GetDictFloatArray("Short", two, 2, dict));
  EXPECT_EQ(two[1], 2.0f);
}

TEST(PackedDibTest, HeaderStrideAndPalette) {
  int32_t stride = 0;
  PackedDibPtr dib = CreatePackedDib(&stride, 24, 3, 2);
  ASSERT_TRUE(dib);
  // Three pixels of 24 bits take 9 bytes, padded to a multiple of four: 12 a row, 24 for both
  // rows.
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(dib->size, 40u);
  EXPECT_EQ(dib->sizeImage, 24u);
  EXPECT_EQ(dib->height, 2);
  EXPECT_EQ(dib->planes, 1);
  EXPECT_EQ(dib->xPelsPerMeter, 2834);
  EXPECT_EQ(dib->clrUsed, 0u);
  EXPECT_EQ(PackedDibBlockSize(dib.get()), 40u + 24u + 2u);

  dib = CreatePackedDib(&stride, 8, 5, 1);
  ASSERT_TRUE(dib);
  EXPECT_EQ(stride, 8);
  EXPECT_EQ(dib->clrUsed, 256u);
  // The palette follows the 40-byte header as a grey ramp of 256 four-byte entries, 1024 bytes in
  // all, so the pixels start at 40 + 1024.
  const uint8_t* palette = reinterpret_cast<const uint8_t*>(dib.get()) + 40;
  EXPECT_EQ(palette[4 * 200], 200);
  EXPECT_EQ(palette[4 * 200 + 2], 200);
  EXPECT_EQ(palette[4 * 200 + 3], 0);
  EXPECT_EQ(PackedDibBits(dib.get()), reinterpret_cast<uint8_t*>(dib.get()) + 40 + 1024);

  EXPECT_FALSE(CreatePackedDib(&stride, 16, 5, 1));
  EXPECT_FALSE(CreatePackedDib(&stride, 24, 0, 1));
  EXPECT_FALSE(CreatePackedDib(&stride, 24, kMaxPackedDibSide + 1, 1));
}

struct RectCase {
  IntRect a, b;
  bool result;
  // Separate from result, because touching edges return false and still store the zero-width
  // overlap; only the reversed rectangle leaves the output alone.
  bool written;
  IntRect expected;
  const char* what;
};

TEST(IntersectRectsTest, Cases) {
  const RectCase cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, true, {10, 0, 10, 10}, "touching edges"},
      {{0, 0, 0, 10}, {0, 0, 5, 10}, true, true, {0, 0, 1, 10}, "zero width widened to one"},
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, true, {5, 5, 10, 10}, "overlap"},
      {{3, 3, 3, 3}, {3, 3, 3, 3}, true, true, {3, 3, 3, 3}, "identical empty rectangles"},
      {{10, 0, 0, 10}, {0, 0, 5, 5}, false, false, {}, "reversed rectangle"},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    IntRect out{-1, -1, -1, -1};
    EXPECT_EQ(IntersectRects(&out, c.a.left, c.a.top, c.a.right, c.a.bottom, c.b.left, c.b.top, c.b.right, c.b.bottom),
              c.result);
    if (c.written) EXPECT_EQ(out, c.expected);
    else EXPECT_EQ(out, (IntRect{-1, -1, -1, -1}));
  }
}

}  // namespace
