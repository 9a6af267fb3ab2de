/*
 * Checks how a colour collector turns colour values and image samples into RGB, for device,
 * calibrated, ICC-based, Indexed, Separation and DeviceN spaces. One small PDF, written and opened
 * once for the suite, holds the named spaces; a test looks one up, or makes a device space by
 * name, and prepares a collector with it before converting. Collectors built without a transform
 * cache show the plain formulas, those with one show the ICC transforms. The two larger image
 * tests use the collector as its own reference: a picture must match its pixels or rows converted
 * separately. The ICC cases read profiles installed on the machine.
 */
#include "pdfreader/PDFColorCollector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/pdfl/ColorSpaceInfo.h"
#include "platform/pdfl/Document.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

using pdfl::ASFixed;
using pdfl::CosObj;
using pdfl::kFixedOne;

// Takes /Length from the data itself, so binary profiles and deliberately short streams are both
// described exactly. The newline before endstream is not counted.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Builds an Indexed lookup table as a hex string in which every component of entry i is the byte
// i, so a converted index can be read straight off the colour: Hex(2, 3) gives <000000010101>. The
// mask wraps entry 256 to 00, which keeps each component at two digits.
std::string Hex(int entries, int comps) {
  std::string s = "<";
  // Two hex digits and the terminating null need three bytes.
  char b[4];
  for (int i = 0; i < entries * comps; ++i) {
    std::snprintf(b, sizeof b, "%02X", (i / comps) & 0xFF);
    s += b;
  }
  return s + ">";
}

// A calculator function that pushes 120 numbers and pops none, more than the 100 stack entries PDF
// expects an implementation to offer, so evaluating it fails while the program itself is well
// formed.
std::string Overflowing() {
  std::string code = "{";
  for (int i = 0; i < 120; ++i) code += " 1";
  return code + " }";
}

// Named colour spaces of the test document, in the catalogue's /S
// dictionary; indirect helper objects from 40 on.
const std::vector<std::pair<std::string, std::string>> kSpaces = {
    {"Idx255", "[/Indexed /DeviceRGB 255 " + Hex(256, 3) + "]"},
    {"Idx256", "[/Indexed /DeviceRGB 256 " + Hex(257, 3) + "]"},
    {"IccN3", "[/ICCBased 40 0 R]"},
    {"IccN2", "[/ICCBased 41 0 R]"},
    {"LabPlain", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"},
    {"LabRange3", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -50] >>]"},
    {"CalA", "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]"},
    {"CalB", "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]"},
    {"DevN8", "[/DeviceN [/a /b /c /d /e /f /g /h] /DeviceRGB 42 0 R]"},
    {"IdxNoBase", "[/Indexed /NoSuchSpace 1 <000000FFFFFF>]"},
    {"SepOverflow", "[/Separation /S /DeviceRGB 43 0 R]"},
    {"SepShort", "[/Separation /S /DeviceRGB 44 0 R]"},
    {"SepNoAlt", "[/Separation /S /NoSuchSpace 42 0 R]"},
    {"IdxSelf", "45 0 R"},
    {"Idx1Bit", "[/Indexed /DeviceRGB 1 <FF000000FF00>]"},
    {"IccBroken", "[/ICCBased 46 0 R]"},
    {"IdxGray", "[/Indexed /DeviceGray 1 <0080>]"},
    {"IccRgb", "[/ICCBased 47 0 R]"},
    {"IccCmyk", "[/ICCBased 48 0 R]"},
    {"IccGray", "[/ICCBased 49 0 R]"},
    {"CalGrayA", "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]"},
    {"Sep", "[/Separation /S /DeviceCMYK 50 0 R]"},
};

// Installed ICC profiles (Ghostscript's) for the ICC-based spaces.
constexpr const char* kProfileFolder = "/usr/share/color/icc/ghostscript/";

// Owns the one document that the tests share. They only read from it, so their order does not
// matter; collectors and caches are made afresh inside each test.
class ColorCasesTest : public ::testing::Test {
 protected:
  // Object numbers follow from positions in the vector: bodies[0] is object 1, and padding to 39
  // entries makes the next push object 40. The references in the colour space table rely on this,
  // so the pushes must keep their order and a new helper object belongs at the end.
  static void SetUpTestSuite() {
    folder_ = new pdftest::TempFolder();
    std::string dict;
    for (const auto& [name, body] : kSpaces) dict += "/" + name + " " + body + "\n";
    std::vector<std::string> bodies = pdftest::OnePageBodies();
    // Replaces the catalogue to add /S. It has to keep pointing at object 2, the page tree of the
    // one-page document.
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /S << " + dict + " >> >>";
    while (bodies.size() < 39) bodies.push_back("null");
    bodies.push_back(StreamObj("/N 3", "not a profile"));                                  // 40
    bodies.push_back(StreamObj("/N 2", "not a profile"));                                  // 41
    bodies.push_back(StreamObj("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ 0 0 }"));  // 42
    bodies.push_back(StreamObj("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", Overflowing()));  // 43
    // The sample table would need 64 samples of 3 outputs at 8 bits, 192 bytes; the stream has 5.
    bodies.push_back(StreamObj("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [64] /BitsPerSample 8",
                               "short"));                                                   // 44
    // The base of this Indexed space is the object itself, so a reader that follows bases without
    // a check would never reach an end.
    bodies.push_back("[/Indexed 45 0 R 1 <0000>]");                                         // 45
    bodies.push_back(StreamObj("/N 3 /Alternate /DeviceRGB", std::string(200, 'x')));        // 46
    const auto profile = [](const char* name) { return pdftest::ReadFile(std::string(kProfileFolder) + name); };
    bodies.push_back(StreamObj("/N 3", profile("a98.icc")));                                 // 47
    bodies.push_back(StreamObj("/N 4", profile("ps_cmyk.icc")));                             // 48
    bodies.push_back(StreamObj("/N 1", profile("sgray.icc")));                               // 49
    bodies.push_back(StreamObj("/FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.9 0 0.1] /N 1", ""));  // 50
    const auto path = *folder_ / "cases.pdf";
    pdftest::WriteFile(path, pdftest::BuildPdf(bodies));
    // The suite holds the document as a raw static pointer, so ownership is released here and ends
    // with the delete in the teardown.
    doc_ = pdfl::Document::Open(path.string()).release();
  }
  // The document goes first, since its file lies in the temporary folder.
  static void TearDownTestSuite() {
    delete doc_;
    delete folder_;
  }
  // Gives null for a name that yields no space. The image tests use this to go on to the device
  // spaces, which are not in /S.
  static std::shared_ptr<const pdfl::ColorSpaceInfo> Space(const std::string& name) {
    return pdfl::ColorSpaceInfo::FromCosObj(doc_->Catalog().Get("S").Get(name));
  }
  // False covers both a space that could not be read and one the collector refused; tests that
  // care about the difference do the two steps themselves.
  static bool Prepare(PDFColorCollector& c, const std::string& name, std::string_view intent = "") {
    auto info = Space(name);
    return info && c.Prepare(*info, intent);
  }

  static pdftest::TempFolder* folder_;
  static pdfl::Document* doc_;
};
pdftest::TempFolder* ColorCasesTest::folder_ = nullptr;
pdfl::Document* ColorCasesTest::doc_ = nullptr;

// Converts one colour given as plain numbers, by way of 16.16 fixed point. The result is 0xBBGGRR
// with red in the low byte, so -1 can't be mistaken for a colour and a failed conversion also
// fails a plain comparison.
int32_t Convert(PDFColorCollector& c, std::vector<double> values, bool* ok = nullptr) {
  std::vector<ASFixed> v;
  for (double d : values) v.push_back(pdfl::FloatToFixed(d));
  int32_t color = -1;
  const bool r = c.ValuesToRGB(v, &color);
  if (ok) *ok = r;
  return r ? color : -1;
}

// A colour in a device space with the 0xBBGGRR result and the family that the collector must
// report for the space.
struct DeviceCase {
  const char* space;
  std::vector<double> values;
  int32_t expected;
  int32_t family;
};

// Without a cache there is no profile, so the results can be worked out by hand. Scaling rounds
// down: 0.5 is 32768 in 16.16, and 255 * 32768 / 65536 = 127.5 gives 0x7F. Pattern takes no values
// and gives white.
TEST_F(ColorCasesTest, DeviceSpacesUseTheirFormulas) {
  const DeviceCase cases[] = {
      {"Pattern", {}, 0xFFFFFF, kColorFamilyPattern},
      {"DeviceRGB", {1.0, 0.5, 0}, 0x00007FFF, kColorFamilyDeviceRGB},
      // C + K = 1.1 leaves no red; M + K and Y + K = 0.6 leave 0.4, which is
      // 26214 in 16.16 and floor(255 * 26214 / 65536) = 101.
      {"DeviceCMYK", {0.5, 0, 0, 0.6}, 0x656500, kColorFamilyDeviceCMYK},
      {"DeviceCMYK", {0, 0, 0, 0}, 0xFFFFFF, kColorFamilyDeviceCMYK},
      {"DeviceGray", {0.5}, 0x7F7F7F, kColorFamilyDeviceGray},
      // Out-of-range values are clamped, not wrapped.
      {"DeviceGray", {1.5}, 0xFFFFFF, kColorFamilyDeviceGray},
      {"DeviceRGB", {-0.5, 2, 0}, 0x00FF00, kColorFamilyDeviceRGB},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.space);
    PDFColorCollector col(nullptr);
    ASSERT_TRUE(col.Prepare(*pdfl::ColorSpaceInfo::FromName(c.space), ""));
    EXPECT_EQ(col.family(), c.family);
    EXPECT_EQ(Convert(col, c.values), c.expected);
  }
}

// Only bounds are checked, as the exact colour depends on the profile. The green bound is the one
// that tells the two ways apart: the formula would leave green at 255.
TEST_F(ColorCasesTest, DeviceCMYKUsesTheDefaultProfileWhenACacheIsAttached) {
  PDFColorTransformCollection cache;
  PDFColorCollector col(&cache);
  ASSERT_TRUE(col.Prepare(*pdfl::ColorSpaceInfo::FromName("DeviceCMYK"), ""));
  ASSERT_NE(col.transform(), nullptr);
  // Printed cyan is far from the formula's pure cyan 0xFFFF00.
  const int32_t cyan = Convert(col, {1, 0, 0, 0});
  EXPECT_LT(cyan & 0xFF, 80);
  EXPECT_GT((cyan >> 16) & 0xFF, 200);
  EXPECT_LT((cyan >> 8) & 0xFF, 200);
  // Form-field colours always take the formula.
  ASSERT_TRUE(col.SetDeviceFamily(3));
  // Choosing a device family drops the transform left by the earlier Prepare, although the cache
  // is still attached.
  EXPECT_EQ(col.transform(), nullptr);
  EXPECT_EQ(Convert(col, {1, 0, 0, 0}), 0xFFFF00);
  // A refused component count also clears the family, so the collector doesn't stay on the CMYK
  // set just before.
  EXPECT_FALSE(col.SetDeviceFamily(4));
  EXPECT_EQ(col.family(), kColorFamilyNone);
}

// An Indexed space may have at most 256 entries, with 255 as the highest index. Indexes outside
// the table are refused, unlike device components, which are clamped.
TEST_F(ColorCasesTest, IndexedTableLimits) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(Prepare(col, "Idx255"));
  EXPECT_EQ(col.lookupCount(), 256);
  EXPECT_EQ(Convert(col, {255}), 0xFFFFFF);
  EXPECT_EQ(Convert(col, {0}), 0x000000);
  // Starts as true so that the false seen afterwards must have come from the conversion.
  bool ok = true;
  Convert(col, {256}, &ok);
  EXPECT_FALSE(ok);
  Convert(col, {-1}, &ok);
  EXPECT_FALSE(ok);

  // One entry too many refuses the whole space, and the collector loses the space it had prepared
  // before.
  EXPECT_FALSE(Prepare(col, "Idx256"));
  EXPECT_EQ(col.family(), kColorFamilyNone);
}

// Covers streams that are not profiles. With three components and no /Alternate the collector
// falls back to DeviceRGB; with two there is no device space to fall back to and Prepare fails.
TEST_F(ColorCasesTest, ICCBasedAlternates) {
  PDFColorTransformCollection cache;
  PDFColorCollector col(&cache);
  // A profile that cannot be used: the alternate, chosen by N, converts.
  ASSERT_TRUE(Prepare(col, "IccN3"));
  ASSERT_NE(col.alternate(), nullptr);
  EXPECT_EQ(col.alternate()->family(), kColorFamilyDeviceRGB);
  EXPECT_EQ(col.transform(), nullptr);
  EXPECT_EQ(Convert(col, {1, 0, 0}), 0x0000FF);
  EXPECT_EQ(cache.entries().size(), 0u);  // failures are not remembered

  EXPECT_FALSE(Prepare(col, "IccN2"));
  EXPECT_EQ(col.family(), kColorFamilyNone);

  // Here the dictionary names its alternate. Pure green must come back unchanged, which shows that
  // DeviceRGB did the conversion.
  ASSERT_TRUE(Prepare(col, "IccBroken"));
  EXPECT_EQ(Convert(col, {0, 1, 0}), 0x00FF00);
}

// The a and b ranges default to -100 to 100. Lightness runs from 0 to 100 whatever /Range says, as
// /Range describes a and b only.
TEST_F(ColorCasesTest, LabRangesAndFallbackFormula) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(Prepare(col, "LabPlain"));
  EXPECT_EQ(col.rangeMin(0), 0);
  EXPECT_EQ(col.rangeMax(0), 100 * kFixedOne);
  EXPECT_EQ(col.rangeMin(1), -100 * kFixedOne);
  EXPECT_EQ(col.rangeMax(2), 100 * kFixedOne);
  // Without a cache the formula: L 50 neutral is sRGB 118 (by hand:
  // Y = (66/116)^3 = 0.18419, encoded 1.055 Y^(1/2.4) - 0.055 = 0.4663).
  EXPECT_EQ(Convert(col, {50, 0, 0}), 0x767676);
  // L 100: R = 3.2406 * 0.95047 - 1.5372 - 0.4986 * 1.08883 = 0.999998, 254.
  EXPECT_EQ(LabToSRGB(100, 0, 0), 0xFEFFFF);
  // Black has to come out as exactly 0; the linear parts of the Lab and sRGB curves apply at this
  // end.
  EXPECT_EQ(LabToSRGB(0, 0, 0), 0);

  // A /Range with three numbers instead of four is dropped as a whole: even its complete first
  // pair, -50 to 50, is not used.
  ASSERT_TRUE(Prepare(col, "LabRange3"));
  EXPECT_EQ(col.rangeMin(1), -100 * kFixedOne);
  EXPECT_EQ(col.rangeMax(1), 100 * kFixedOne);
}

// CalA and CalB are separate objects with equal entries, so a shared transform shows that the
// cache compares contents and not objects. The rendering intent is part of the comparison.
TEST_F(ColorCasesTest, CalibratedTransformsAreMadeOncePerRecordAndIntent) {
  PDFColorTransformCollection cache;
  PDFColorCollector col(&cache);
  ASSERT_TRUE(Prepare(col, "CalA"));
  const pdfl::ColorTransform* first = col.transform();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Prepare(col, "CalB"));
  EXPECT_EQ(col.transform(), first);
  EXPECT_EQ(cache.entries().size(), 1u);
  // The empty intent used so far stands for relative colorimetric, code 1. Perceptual is code 0,
  // so the same space needs a second transform.
  ASSERT_TRUE(Prepare(col, "CalB", "Perceptual"));
  EXPECT_NE(col.transform(), first);
  EXPECT_EQ(cache.entries().size(), 2u);
  EXPECT_EQ(col.intent(), 0);
  cache.Clear();
  EXPECT_TRUE(cache.entries().empty());
}

// Names are matched with their case, and a name that isn't known, or an empty one, counts as
// relative colorimetric.
TEST_F(ColorCasesTest, RenderingIntentNames) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Perceptual", 0}, {"RelativeColorimetric", 1}, {"Saturation", 2}, {"AbsoluteColorimetric", 3},
      {"perceptual", 1}, {"", 1},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RenderingIntentFromName(name), code);
  }
}

// A space that is either refused by Prepare, in which case the values and the expected colour are
// not looked at, or accepted with a tint function that fails.
struct BadCase {
  const char* space;
  bool prepares;
  std::vector<double> values;
  int32_t expected;  // when it prepares
};

// Separates two kinds of failure. A space whose structure can't be used is refused at Prepare,
// while a tint function that fails at run time still yields a colour. Since Convert gives -1 on
// failure, the expected 0 means that the conversion itself succeeded.
TEST_F(ColorCasesTest, BadSpacesAndFunctionsFallBack) {
  const BadCase cases[] = {
      {"DevN8", false, {}, 0},          // more components than a colour value holds
      {"IdxNoBase", false, {}, 0},      // the base space is unknown
      {"SepNoAlt", false, {}, 0},       // the alternate space is unknown
      {"IdxSelf", false, {}, 0},        // an Indexed space that is its own base
      // Tint transforms that fail: the outputs stay 0, black in DeviceRGB.
      {"SepOverflow", true, {0.5}, 0x000000},
      {"SepShort", true, {0.5}, 0x000000},
  };
  PDFColorTransformCollection cache;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.space);
    PDFColorCollector col(&cache);
    auto info = Space(c.space);
    const bool prepared = info && col.Prepare(*info, "");
    EXPECT_EQ(prepared, c.prepares);
    if (!prepared) {
      EXPECT_EQ(col.family(), kColorFamilyNone);
      // A collector whose Prepare failed must refuse values too, and not convert them with some
      // leftover state.
      bool ok = true;
      Convert(col, {0.5}, &ok);
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_EQ(Convert(col, c.values), c.expected);
  }
}

// Five pixels are converted but the colour is evaluated once. The masked pixel lies between equal
// ones, so it must not make the collector forget the last colour.
TEST_F(ColorCasesTest, ImageSamplesReuseTheLastColour) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(col.Prepare(*pdfl::ColorSpaceInfo::FromName("DeviceRGB"), ""));
  // 3 x 2 pixels, all the same colour, the middle of the top row masked.
  std::vector<uint8_t> samples;
  for (int i = 0; i < 6; ++i) samples.insert(samples.end(), {255, 128, 0});
  const std::vector<uint8_t> mask = {0, 1, 0, 0, 0, 0};
  // The empty decode array stands for the default mapping, and samples come one per byte, in pixel
  // order.
  PackedDibPtr dib = col.ConvertImageSamples({}, samples, mask, 0xFF00FF, 3, 2, 8);
  ASSERT_TRUE(dib);
  EXPECT_EQ(col.lastImageEvaluations(), 1);
  EXPECT_EQ(dib->width, 3);
  EXPECT_EQ(dib->bitCount, 24);
  const uint8_t* px = PackedDibBits(dib.get());
  // B G R, key colour in the middle; 128 is 32896 in 16.16, which gives 127.
  const uint8_t expected[] = {0, 127, 255, 255, 0, 255, 0, 127, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(px[i], expected[i]) << "byte " << i;
  // Row 1 starts after the 12-byte stride.
  EXPECT_EQ(px[12], 0);
  EXPECT_EQ(px[14], 255);

  // Short input gives no picture.
  EXPECT_FALSE(col.ConvertImageSamples({}, std::span<const uint8_t>(samples.data(), 10), {}, 0, 3, 2, 8));
}

// A whole image converts to what its pixels convert to one at a time, on
// every path: one-component colours remembered per sample value, rows
// through the transform in one call, masks, decode arrays, 4 and 16 bits;
// unmasked CMYK images with the default decode are the exception, their
// sample bytes going to the transform as they stand.
TEST_F(ColorCasesTest, ImagesConvertAsTheirPixels) {
  struct Variant {
    int32_t bpc;
    bool inverted;
    bool masked;
  };
  // Decode, mask and depth are varied together, so that the short cut for plain 8-bit rows and the
  // general way are both taken.
  const Variant variants[] = {{8, false, false}, {8, true, true}, {4, false, true}, {16, false, false}};
  const char* const spaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalA",    "CalGrayA",
                                "IccRgb",     "IccCmyk",   "IccGray",    "Idx255",  "LabPlain", "Sep"};
  constexpr int32_t kWidth = 37, kHeight = 5, kKey = 0xFF00FF;  // rows of 111 bytes, padded to 112
  // A fixed seed gives the same pictures on every run, so a failing pixel can be found again.
  std::mt19937 random(5);
  PDFColorTransformCollection cache;
  for (const char* name : spaces) {
    PDFColorCollector col(&cache);
    auto info = Space(name);
    if (!info) info = pdfl::ColorSpaceInfo::FromName(name);
    ASSERT_TRUE(info && col.Prepare(*info, "")) << name;
    const bool indexed = col.family() == kColorFamilyIndexed;
    // Without this check a missing transform could go unnoticed: pixels and picture would both
    // take the fallback and still agree.
    if (std::string_view(name).starts_with("Icc") || std::string_view(name).starts_with("Cal") ||
        col.family() == kColorFamilyDeviceCMYK) {
      ASSERT_NE(col.transform(), nullptr) << name;
    }
    const int comps = col.componentCount();
    for (const Variant& v : variants) {
      if (indexed && v.bpc == 16) continue;  // indexes are at most 8 bits
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(v.bpc) + (v.inverted ? " inverted" : "") +
                   (v.masked ? " masked" : ""));
      // The largest sample value, which the decode range is divided by: 15, 255 or 65535.
      const int64_t top = (int64_t{1} << v.bpc) - 1;
      const size_t count = static_cast<size_t>(kWidth * kHeight * comps);
      std::vector<uint16_t> values(count);
      for (uint16_t& s : values) s = static_cast<uint16_t>(random() % static_cast<uint32_t>(top + 1));
      // A run of equal pixels, which the conversion may take as one.
      for (size_t i = static_cast<size_t>(comps); i < static_cast<size_t>(6 * comps); ++i)
        values[i] = values[i % static_cast<size_t>(comps)];
      std::vector<uint8_t> samples;
      for (uint16_t s : values) {
        // Samples of 16 bits go in as two bytes in the machine's own byte order. Smaller ones take
        // a whole byte each, so 4-bit samples are not packed in pairs.
        if (v.bpc == 16) {
          samples.insert(samples.end(), {0, 0});
          std::memcpy(&samples[samples.size() - 2], &s, 2);
        } else {
          samples.push_back(static_cast<uint8_t>(s));
        }
      }
      std::vector<ASFixed> decode;
      // Swapping the ends of each component's range inverts the picture. For variants that are not
      // inverted the array stays empty.
      for (int k = 0; v.inverted && k < comps; ++k) decode.insert(decode.end(), {col.rangeMax(k), col.rangeMin(k)});
      std::vector<uint8_t> mask;
      // Masks every seventh pixel. As 37 is not a multiple of 7, the masked columns shift from row
      // to row.
      for (int32_t i = 0; v.masked && i < kWidth * kHeight; ++i) mask.push_back(i % 7 == 3 ? 1 : 0);

      PackedDibPtr dib = col.ConvertImageSamples(decode, samples, mask, kKey, kWidth, kHeight, v.bpc);
      ASSERT_TRUE(dib);
      // Repeats the condition for the exception described above the test. It asks for the
      // DeviceCMYK family, so CMYK through an ICC-based space is still compared with its single
      // values.
      const bool rawCmyk = col.family() == kColorFamilyDeviceCMYK && v.bpc == 8 && !v.inverted && !v.masked;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const size_t p = static_cast<size_t>(y * kWidth + x);
          int32_t expected = kKey;
          if (!v.masked || !mask[p]) {
            std::vector<ASFixed> in(static_cast<size_t>(comps));
            uint8_t bytes[4] = {};
            for (int k = 0; k < comps; ++k) {
              const int64_t s = values[p * static_cast<size_t>(comps) + static_cast<size_t>(k)];
              // An index is its own value whatever the decode array says: with hi at top, s * top
              // / top is s again.
              const int64_t lo = indexed ? 0 : v.inverted ? col.rangeMax(k) : col.rangeMin(k);
              const int64_t hi = indexed ? top * kFixedOne : v.inverted ? col.rangeMin(k) : col.rangeMax(k);
              // The decode mapping, for which 64 bits are needed: 65535 times a Lab range of 200
              // in 16.16 is far beyond 32 bits. In DeviceGray at 8 bits, sample 128 gives 128 *
              // 65536 / 255 = 32896; inverted, 255 gives -65536 + 65536 = 0. The division comes
              // before adding lo, and truncation makes that order matter.
              in[static_cast<size_t>(k)] = static_cast<ASFixed>(s * (hi - lo) / top + lo);
              if (k < 4) bytes[k] = static_cast<uint8_t>(s);
            }
            if (rawCmyk) {
              uint8_t rgb[3];
              // Applies the transform to one pixel of raw bytes, without the detour through fixed
              // point, whose rounding could give a slightly different colour.
              ASSERT_TRUE(col.transform()->Apply(bytes, rgb, 1, pdfl::PixelFormat::kCMYK8, pdfl::PixelFormat::kRGB8));
              expected = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
            } else {
              ASSERT_TRUE(col.ValuesToRGB(in, &expected));
            }
          }
          // Pixels are stored as B, G, R, so they are put together in reverse to compare with a
          // 0xBBGGRR colour.
          const uint8_t* px = PackedDibBits(dib.get()) + static_cast<size_t>(y) * 112 + 3 * static_cast<size_t>(x);
          ASSERT_EQ(px[2] | px[1] << 8 | px[0] << 16, expected) << "pixel " << x << ", " << y;
        }
      }
    }
  }
}

// A picture large enough to be converted in bands of rows on several
// threads gives the bytes its rows give converted one at a time (each row
// alone is small enough for the calling thread).
TEST_F(ColorCasesTest, LargeImagesConvertAsTheirRows) {
  // The width also makes padded rows: 613 * 3 = 1839 bytes, stored in 1840.
  constexpr int32_t kWidth = 613, kHeight = 257, kKey = 0xFF00FF;  // odd sizes: bands of unequal rows
  const char* const spaces[] = {"IccRgb", "IccCmyk", "DeviceCMYK", "CalA", "Idx255", "IccGray", "DeviceRGB"};
  std::mt19937 random(11);
  PDFColorTransformCollection cache;
  for (const char* name : spaces) {
    for (const bool masked : {false, true}) {
      SCOPED_TRACE(std::string(name) + (masked ? " masked" : ""));
      PDFColorCollector col(&cache);
      auto info = Space(name);
      if (!info) info = pdfl::ColorSpaceInfo::FromName(name);
      ASSERT_TRUE(info && col.Prepare(*info, ""));
      const auto comps = static_cast<size_t>(col.componentCount());
      const size_t rowBytes = kWidth * comps;
      std::vector<uint8_t> samples(rowBytes * kHeight);
      // Runs of equal bytes among random ones, as pictures have.
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 64) % 3 == 0 ? 200 : static_cast<uint8_t>(random());
      std::vector<uint8_t> mask;
      for (int32_t i = 0; masked && i < kWidth * kHeight; ++i) mask.push_back(i % 11 == 4 ? 1 : 0);

      PackedDibPtr whole = col.ConvertImageSamples({}, samples, mask, kKey, kWidth, kHeight, 8);
      ASSERT_TRUE(whole);
      const int32_t stride = (kWidth * 3 + 3) / 4 * 4;
      // Converted straight into an image: the same rows.
      std::optional<imaging::Image> image = col.ConvertImageSamplesToImage({}, samples, mask, kKey, kWidth, kHeight, 8);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->Bits().size(), static_cast<size_t>(stride) * kHeight);
      // Compares the whole buffers, so the padding at the end of each row must be the same as
      // well.
      EXPECT_EQ(std::memcmp(image->Bits().data(), PackedDibBits(whole.get()), image->Bits().size()), 0);
      for (int32_t y = 0; y < kHeight; ++y) {
        const std::span<const uint8_t> rowSamples(samples.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
        const std::span<const uint8_t> rowMask =
            masked ? std::span<const uint8_t>(mask.data() + static_cast<size_t>(y) * kWidth, kWidth)
                   : std::span<const uint8_t>();
        // Reuses the prepared collector, which also shows that converting the large picture left
        // nothing behind that changes later results.
        PackedDibPtr row = col.ConvertImageSamples({}, rowSamples, rowMask, kKey, kWidth, 1, 8);
        ASSERT_TRUE(row);
        ASSERT_EQ(std::memcmp(PackedDibBits(whole.get()) + static_cast<size_t>(y) * stride, PackedDibBits(row.get()),
                              static_cast<size_t>(stride)),
                  0)
            << "row " << y;
      }
    }
  }
}

// Were the decode array used, index 0 would turn into 1 and the first pixel would be green instead
// of red.
TEST_F(ColorCasesTest, OneBitIndexedImagesIgnoreTheirDecode) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(Prepare(col, "Idx1Bit"));
  const ASFixed decode[2] = {kFixedOne, 0};  // [1 0] would invert
  const std::vector<uint8_t> samples = {0, 1};
  PackedDibPtr dib = col.ConvertImageSamples(decode, samples, {}, 0, 2, 1, 1);
  ASSERT_TRUE(dib);
  const uint8_t* px = PackedDibBits(dib.get());
  EXPECT_EQ(px[2], 255);  // index 0: red
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[4], 255);  // index 1: green
  EXPECT_EQ(px[5], 0);
}

// At 2 bits the largest sample is 3, so the inverting array maps 0 to 1.0, white, and 3 to 0,
// black. The two samples differ, hence two evaluations.
TEST_F(ColorCasesTest, DecodeArraysMapSamples) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(col.Prepare(*pdfl::ColorSpaceInfo::FromName("DeviceGray"), ""));
  const ASFixed invert[2] = {kFixedOne, 0};
  const std::vector<uint8_t> samples = {0, 3};  // 2 bits per component
  PackedDibPtr dib = col.ConvertImageSamples(invert, samples, {}, 0, 2, 1, 2);
  ASSERT_TRUE(dib);
  const uint8_t* px = PackedDibBits(dib.get());
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(col.lastImageEvaluations(), 2);
}

// The table byte goes through 16.16 on its way to a colour: 128 * 65536 / 255 is 32896, and 255 *
// 32896 / 65536 is just under 128, which rounds down to 127. A table byte therefore need not come
// back as itself.
TEST_F(ColorCasesTest, IndexedGrayEntriesScaleExactly) {
  PDFColorCollector col(nullptr);
  ASSERT_TRUE(Prepare(col, "IdxGray"));
  EXPECT_EQ(Convert(col, {0}), 0);
  // byte 0x80 -> 128/255 -> q gives 127
  EXPECT_EQ(Convert(col, {1}), 0x7F7F7F);
}

}  // namespace
