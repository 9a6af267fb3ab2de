/*
 * Turns a graphics state record of the PDF library into plain values and sorts its dash pattern
 * into a small set of line styles. SetFromPDE overwrites the fields, falling back to defaults
 * where the record gives no value, and GetLineDashStyle later reads the dashes, width and cap from
 * the same state. The style is found from dash lengths measured in line widths, so a pattern keeps
 * its style when line and dashes are scaled together.
 */
#include "pagemodel/PDFGraphicState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pagemodel/ColorConverter.h"

namespace {

// The position of a name is the value kept in blendMode, so reordering the table changes the
// meaning of stored states.
constexpr const char* kBlendModeNames[kBlendModeCount] = {
    "Compatible", "Normal",   "Multiply",  "Screen",    "Difference", "Darken",
    "Lighten",    "ColorDodge", "ColorBurn", "Exclusion", "HardLight",  "Overlay",
    "SoftLight",  "Luminosity", "Hue",       "Saturation", "Color"};

}  // namespace

const char* BlendModeName(int32_t index) {
  if (index < 0 || index >= kBlendModeCount) return nullptr;
  return kBlendModeNames[index];
}

// The match is exact and case-sensitive; null and unknown names give 0, the same as "Compatible".
int32_t BlendModeFromName(const char* name) {
  if (name == nullptr) return 0;
  for (int32_t i = 0; i < kBlendModeCount; ++i) {
    if (std::strcmp(name, kBlendModeNames[i]) == 0) return i;
  }
  return 0;
}

void PDFGraphicState::Reset() {
  rawFill = RawFill{};
  fillColor = -1;
  fillSpace = 0;
  strokeColor = -1;
  strokeSpace = 0;
  dashPhase = 0;
  dashCount = 0;
  dashes.fill(0);
  lineWidth = pdfl::kFixedOne;
  miterLimit = 10 * pdfl::kFixedOne;
  flatness = 0;
  lineCap = 0;
  lineJoin = 0;
  blendMode = 0;
  overprintFill = 0;
  fillOpacity = pdfl::kFixedOne;
  strokeOpacity = pdfl::kFixedOne;
}

void PDFGraphicState::SetFromPDE(const pdfl::GraphicState& record, ColorConverter* colors) {
  rawFill.setFlags = record.setFlags;
  rawFill.value = record.fill.value;
  fillColor = -1;
  fillSpace = 0;
  strokeSpace = 0;

  auto convert = [&](const pdfl::ColorSpec& spec, int32_t* color, int32_t* space) {
    int32_t c = -1;
    int32_t family = 0;
    // The results go to locals first, so a failed conversion cannot leave half a result. It leaves
    // the space alone, which is why both spaces are zeroed above.
    if (colors != nullptr && spec.space != nullptr && colors->ConvertToRGB(spec, record.renderingIntent, &c, &family)) {
      *color = c;
      *space = family;
    } else {
      *color = -1;
    }
  };
  convert(record.fill, &fillColor, &fillSpace);
  convert(record.stroke, &strokeColor, &strokeSpace);

  // The library's dash record holds at most kMaxDashes lengths; a count
  // outside that range is cut to it.
  dashPhase = record.dash.phase;
  dashCount = std::clamp<int32_t>(record.dash.count, 0, pdfl::kMaxDashes);
  dashes = record.dash.lengths;
  lineWidth = record.lineWidth;
  miterLimit = record.miterLimit;
  flatness = record.flatness;
  lineCap = record.lineCap;
  lineJoin = record.lineJoin;

  // The defaults are set before the early returns below, so whatever is not reached keeps them.
  // With a fill opacity but no stroke opacity, only the fill opacity is taken, even if a blend
  // mode is present.
  blendMode = 0;
  overprintFill = 0;
  fillOpacity = pdfl::kFixedOne;
  strokeOpacity = pdfl::kFixedOne;
  if (!record.extGState) return;
  // Read in the library's order; a value it could not give ends the step.
  const pdfl::ExtGraphicState& ext = *record.extGState;
  if (!ext.opacityFill) return;
  fillOpacity = *ext.opacityFill;
  if (!ext.opacityStroke) return;
  strokeOpacity = *ext.opacityStroke;
  if (!ext.overprintFill) return;
  overprintFill = *ext.overprintFill ? 1 : 0;
  if (!ext.blendMode) return;
  blendMode = BlendModeFromName(ext.blendMode->c_str());
}

namespace {

bool Near(double v, double target) {
  // Tolerance per pattern value: 0.1 for 1, 0.3 for 3, 0.4 for 4, 0.8 for 8.
  return std::fabs(v - target) <= target / 10.0 + 1e-12;
}

bool MatchesPattern(const std::vector<double>& lengths, std::initializer_list<double> pattern) {
  // The size test also keeps the index below within lengths.
  if (lengths.size() != pattern.size()) return false;
  size_t i = 0;
  for (double p : pattern) {
    if (!Near(lengths[i++], p)) return false;
  }
  return true;
}

int32_t ClassifyPair(double a, double b) {
  if (std::fabs(a - 3) <= 0.3 && std::fabs(b - 1) <= 0.1) return 1;
  if (std::fabs(a - 1) <= 0.1 && std::fabs(b - 1) <= 0.1) return 2;
  if (std::fabs(a - 1) <= 0.1 && std::fabs(b - 3) <= 0.3) return 5;
  if (std::fabs(a - 4) <= 0.4 && std::fabs(b - 3) <= 0.3) return 6;
  if (std::fabs(a - 8) <= 0.8 && std::fabs(b - 3) <= 0.3) return 7;
  // Pairs near no listed pattern are sorted by proportion: 2 and 1.5 have ratio 1.33 and give 6, 5
  // and 2 have ratio 2.5 and give 1.
  if (a < b) return 5;
  if (a > 0 && b > 0) return a / b < 1.8 ? 6 : 1;
  // Reached when there is no positive gap, as when caps have closed it, so the dash length alone
  // decides. The limits 7.2 and 2.7 are the lower ends of the ranges around 8 and 3.
  if (a >= 7.2) return 7;
  if (a < 2.7) return 2;
  return 1;
}

}  // namespace

int32_t GetLineDashStyle(PDFGraphicState* state) {
  if (state == nullptr) return 0;
  int32_t n = std::min<int32_t>(state->dashCount, pdfl::kMaxDashes);
  if (n <= 0) return 0;

  std::vector<double> len;
  len.reserve(static_cast<size_t>(n) * 2);
  for (int32_t i = 0; i < n; ++i) len.push_back(static_cast<double>(state->dashes[i]));
  // An odd pattern swaps dashes and gaps on each repeat, so it is written out twice: 3 1 2 becomes
  // 3 1 2 3 1 2. This also ensures that len[1] exists.
  if (n % 2 == 1) {
    for (int32_t i = 0; i < n; ++i) len.push_back(len[i]);
    n *= 2;
  }
  const double width = static_cast<double>(state->lineWidth);
  if (state->lineCap != 0) {
    // Round and square caps lengthen every dash and shorten every gap.
    for (int32_t i = 0; i < n; ++i) len[i] += (i % 2 == 0) ? width : -width;
  }
  // A zero width leaves the lengths unscaled instead of dividing by zero. For width 1, round caps
  // and dashes 2 2, the lengths are now 3 and 1, which is style 1.
  if (state->lineWidth > 0) {
    for (double& v : len) v /= width;
  }
  const double a = len[0];
  const double b = len[1];

  if (n > 2) {
    bool repeats = true;
    for (int32_t k = 2; k + 1 < n; k += 2) {
      // Exact comparison works because equal lengths have gone through the same arithmetic.
      if (len[k] != a || len[k + 1] != b) {
        repeats = false;
        break;
      }
    }
    if (repeats) {
      // Changes the caller's state: a repeated pair such as 3 1 3 1 is cut to its first two
      // lengths.
      state->dashCount = 2;
      return ClassifyPair(a, b);
    }
  }
  if (n == 2) return ClassifyPair(a, b);
  if (n == 4) {
    // Dashes 6 2 2 2 at width 2 with butt caps are 3 1 1 1 here and give 3. Four lengths that fit
    // no pattern fall back to 6.
    if (MatchesPattern(len, {3, 1, 1, 1})) return 3;
    if (MatchesPattern(len, {4, 3, 1, 3})) return 8;
    if (MatchesPattern(len, {8, 3, 1, 3})) return 9;
    return 6;
  }
  if (n == 6) {
    if (MatchesPattern(len, {3, 1, 1, 1, 1, 1})) return 4;
    if (MatchesPattern(len, {8, 3, 1, 3, 1, 3})) return 10;
    return 6;
  }
  return 6;
}
