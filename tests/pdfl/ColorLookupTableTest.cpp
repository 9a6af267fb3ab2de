// Transforms made from a lookup table taken from another transform must
// give exactly that transform's results, for every profile, intent and
// format the converter makes them for; tables that do not fit are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/pdfl/ColorProfile.h"
#include "tests/support/TestFiles.h"

namespace {

using pdfl::ColorLookupTable;
using pdfl::ColorProfile;
using pdfl::ColorTransform;
using pdfl::PixelFormat;
using pdfl::RenderingIntent;

// Checks that a colour transform rebuilt from a lookup table gives byte for byte what a directly
// made transform gives. Profile turns the name in a test case into a source profile, SampleInputs
// makes the pixel bytes, Apply runs them through a transform, and Differences counts the bytes
// that disagree. The parameterized test repeats this for four rendering intents, taking the table
// out of one transform and building another from it. Two plain tests cover the edges: sources that
// yield no table, and tables that must be turned down.
constexpr const char* kGhostscript = "/usr/share/color/icc/ghostscript/";
constexpr const char* kFogra39 = "/usr/share/texlive/texmf-dist/tex/generic/colorprofiles/FOGRA39L_coated.icc";

std::unique_ptr<ColorProfile> FromFile(const std::string& path) {
  // A missing file gives null instead of a failure here, so the caller decides: the parameterized
  // test skips for FOGRA39 and fails for other profiles.
  if (!std::filesystem::exists(path)) return nullptr;
  const std::string bytes = testsupport::ReadFile(path);
  return ColorProfile::FromICC(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::unique_ptr<ColorProfile> CalLab(double x, double y, double z) {
  pdfl::LabRecord record;
  record.whitePoint[0] = x;
  record.whitePoint[1] = y;
  record.whitePoint[2] = z;
  return ColorProfile::MakeCalLab(record);
}

// A profile of the table below by name.
std::unique_ptr<ColorProfile> Profile(const std::string& name) {
  // Fixed names are tried first. Any other name is taken as a file name in the Ghostscript
  // directory, so a misspelt one comes back null and stops the test at ASSERT_TRUE(source).
  if (name == "acr5") return ColorProfile::FromCode("acr5");
  if (name == "CalLab D65") return CalLab(0.9505, 1, 1.089);
  if (name == "CalLab D50") return CalLab(0.9642, 1, 0.8249);
  if (name == "FOGRA39") return FromFile(kFogra39);
  return FromFile(kGhostscript + name);
}

// Inputs that reach every part of a table: every pair of channels over all
// their values with the others at 0 and at 200, the extremes, and random
// inputs.
std::vector<uint8_t> SampleInputs(int channels) {
  // For four channels there are 6 pairs, times 2 values for the rest, times 65536 combinations:
  // 786432 pixels, to which the random part adds 524288. Three channels have 3 pairs and so 393216
  // pixels before the random part.
  std::vector<uint8_t> in;
  for (int a = 0; a < channels; ++a) {
    for (int b = a + 1; b < channels; ++b) {
      for (int rest : {0, 200}) {
        for (int va = 0; va < 256; ++va) {
          for (int vb = 0; vb < 256; ++vb) {
            for (int c = 0; c < channels; ++c) in.push_back(static_cast<uint8_t>(c == a ? va : c == b ? vb : rest));
          }
        }
      }
    }
  }
  // The seed is fixed and the standard defines this generator's sequence, so a failure comes back
  // with the same inputs on the next run.
  std::mt19937 random(27);
  // The loop counts bytes, not pixels. The factor channels keeps the total a whole number of
  // pixels, which the division in Apply relies on.
  for (size_t i = 0; i < (size_t{1} << 19) * static_cast<size_t>(channels); ++i)
    in.push_back(static_cast<uint8_t>(random()));
  return in;
}

std::vector<uint8_t> Apply(const ColorTransform& t, const std::vector<uint8_t>& in) {
  const size_t pixels = in.size() / static_cast<size_t>(pdfl::PixelFormatChannels(t.inputFormat()));
  std::vector<uint8_t> out(pixels * static_cast<size_t>(pdfl::PixelFormatChannels(t.outputFormat())));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one. After a failure the buffer still goes back at its full size.
  EXPECT_TRUE(t.Apply(in, out, pixels, t.inputFormat(), t.outputFormat()));
  return out;
}

// Counts the bytes where two outputs differ (a count reads better than a
// megabyte-long comparison failure).
size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Outputs of different length can't be compared byte by byte. The larger size is at least 1
  // here, so such a pair never counts as equal.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The profile is a name that Profile understands. The format is what that profile is expected to
// report as its input format; the test checks it against the profile before using it.
struct TableCase {
  const char* profile;
  PixelFormat format;
};

class LookupTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(LookupTableTest, TableTransformGivesTheFreshResults) {
  const std::unique_ptr<ColorProfile> source = Profile(GetParam().profile);
  // This must come before ASSERT_TRUE(source), which would turn an absent FOGRA39 into a failure.
  if (!source && std::string(GetParam().profile) == "FOGRA39") GTEST_SKIP() << "TeX Live's FOGRA39 is not installed";
  ASSERT_TRUE(source);
  PixelFormat format;
  ASSERT_TRUE(source->InputFormat(&format));
  ASSERT_EQ(format, GetParam().format);
  const std::unique_ptr<ColorProfile> srgb = ColorProfile::FromCode("sRGB");
  const std::vector<uint8_t> in = SampleInputs(pdfl::PixelFormatChannels(format));
  for (RenderingIntent intent : {RenderingIntent::kPerceptual, RenderingIntent::kRelativeColorimetric,
                                 RenderingIntent::kSaturation, RenderingIntent::kAbsoluteColorimetric}) {
    SCOPED_TRACE(static_cast<int>(intent));
    // The reference: made from the two profiles without asking for a table.
    const std::unique_ptr<ColorTransform> fresh = ColorTransform::Make(*source, *srgb, intent);
    ASSERT_TRUE(fresh);
    ColorLookupTable table;
    // Made from the same profiles, but with a table requested. Comparing it with the reference
    // shows that handing out the table doesn't change the transform itself.
    const std::unique_ptr<ColorTransform> taken = ColorTransform::Make(*source, *srgb, intent, &table);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(table.IsWellFormed());
    EXPECT_EQ(table.inputs, static_cast<uint32_t>(pdfl::PixelFormatChannels(format)));
    EXPECT_EQ(table.outputs, 3u);
    // Gets no profile, just the table, the two formats and the intent, so equal results mean that
    // the table carries the whole conversion.
    const std::unique_ptr<ColorTransform> replayed =
        ColorTransform::FromLookupTable(table, format, PixelFormat::kRGB8, intent);
    ASSERT_TRUE(replayed);
    const std::vector<uint8_t> expected = Apply(*fresh, in);
    EXPECT_EQ(Differences(Apply(*taken, in), expected), 0u);
    EXPECT_EQ(Differences(Apply(*replayed, in), expected), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, LookupTableTest,
                         ::testing::Values(TableCase{"acr5", PixelFormat::kCMYK8},
                                           TableCase{"ps_cmyk.icc", PixelFormat::kCMYK8},
                                           TableCase{"gray_to_k.icc", PixelFormat::kCMYK8},
                                           TableCase{"FOGRA39", PixelFormat::kCMYK8},
                                           TableCase{"lab.icc", PixelFormat::kLab8},
                                           TableCase{"CalLab D65", PixelFormat::kLab8},
                                           TableCase{"CalLab D50", PixelFormat::kLab8}),
                         [](const auto& info) {
                           // GoogleTest doesn't accept dots or spaces in a parameter name, so they
                           // become underscores: "ps_cmyk.icc" turns into ps_cmyk_icc. Two
                           // profiles must not end up with the same name.
                           std::string name = info.param.profile;
                           for (char& c : name) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can hold.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(LookupTable, SourcesWithoutTableGiveNone) {
  const std::unique_ptr<ColorProfile> srgb = ColorProfile::FromCode("sRGB");
  pdfl::CalRGBRecord calRGB;
  calRGB.whitePoint[0] = 0.9505;
  calRGB.whitePoint[1] = 1;
  calRGB.whitePoint[2] = 1.089;
  std::vector<std::pair<std::string, std::unique_ptr<ColorProfile>>> sources;
  sources.emplace_back("a98.icc", Profile("a98.icc"));
  sources.emplace_back("sgray.icc", Profile("sgray.icc"));
  sources.emplace_back("CalRGB", ColorProfile::MakeCalRGB(calRGB));
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(source);
    ColorLookupTable table;
    // Set to a value other than 0 beforehand, so that the check for 0 below proves that Make
    // cleared the table and didn't just leave it alone.
    table.gridPoints = 9;
    // Having no table to give is not an error: the transform must still be made.
    EXPECT_TRUE(ColorTransform::Make(*source, *srgb, RenderingIntent::kPerceptual, &table));
    EXPECT_EQ(table.gridPoints, 0u);
    EXPECT_TRUE(table.values.empty());
  }
}

TEST(LookupTable, RefusesTablesThatDoNotFit) {
  const std::unique_ptr<ColorProfile> acr5 = ColorProfile::FromCode("acr5");
  const std::unique_ptr<ColorProfile> srgb = ColorProfile::FromCode("sRGB");
  ColorLookupTable good;
  ASSERT_TRUE(ColorTransform::Make(*acr5, *srgb, RenderingIntent::kRelativeColorimetric, &good));
  ASSERT_TRUE(good.IsWellFormed());

  struct Case {
    const char* what;
    ColorLookupTable table;
    PixelFormat in;
  };
  std::vector<Case> cases;
  cases.push_back({"a value short", good, PixelFormat::kCMYK8});
  // Shortens the copy held by the case; good itself stays whole for the later cases and the final
  // check.
  cases.back().table.values.pop_back();
  // One point in four dimensions with 3 outputs needs 1 * 3 = 3 values, and 3 are given. The count
  // is right, so the grid size alone has to cause the refusal.
  cases.push_back({"grid of one point", {1, 4, 3, std::vector<uint16_t>(3)}, PixelFormat::kCMYK8});
  // Again a matching count, 17 * 17 * 17 * 3 = 14739, so what doesn't fit is three inputs against
  // the four channels of CMYK.
  cases.push_back({"three inputs for CMYK", {17, 3, 3, std::vector<uint16_t>(17 * 17 * 17 * 3)}, PixelFormat::kCMYK8});
  cases.push_back({"four inputs for Lab", good, PixelFormat::kLab8});
  cases.push_back({"no values", {}, PixelFormat::kCMYK8});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ColorTransform::FromLookupTable(c.table, c.in, PixelFormat::kRGB8,
                                                 RenderingIntent::kRelativeColorimetric));
  }
  // The counterpart to the refusals: the unchanged table is accepted with the same output format
  // and intent, so those can't be why the cases above failed.
  EXPECT_TRUE(ColorTransform::FromLookupTable(good, PixelFormat::kCMYK8, PixelFormat::kRGB8,
                                              RenderingIntent::kRelativeColorimetric));
}

}  // namespace
