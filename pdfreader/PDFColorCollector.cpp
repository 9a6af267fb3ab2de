/*
 * Converts colours and whole images from PDF colour spaces to RGB. Prepare must come first: it
 * records the space's family, component ranges and any profile transform, and builds a nested
 * collector for an alternate or base space. ValuesToRGB then converts one colour by family,
 * handing over to the nested collector where the space has no direct conversion. Image conversion
 * maps samples to 16.16 values and uses byte tables, whole-row transforms or ValuesToRGB,
 * whichever the space allows. A failed Prepare leaves the collector empty.
 */
#include "pdfreader/PDFColorCollector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdfreader/PDFFunction.h"
#include "pdfreader/ParallelWork.h"
#include "platform/pdfl/ColorProfile.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Function.h"

using pdfl::ASFixed;
using pdfl::kFixedOne;

namespace {

// Nested spaces are prepared with this intent whatever intent the outer space was given.
constexpr std::string_view kAlternateIntent = "RelativeColorimetric";

// A component value to a byte: floor(255 v) for 0 <= v <= 1.0. Values
// outside the component's range are clamped to it first, as PDF asks.
uint8_t Q(ASFixed v) {
  // Truncates, so 0.5 gives 127 (32768 * 255 / 65536) and 255 is reached only at the full 1.0.
  const int64_t c = std::clamp<int64_t>(v, 0, kFixedOne);
  return static_cast<uint8_t>((c * 255) / kFixedOne);
}

uint8_t ClampByte(double v) {
  // Written as a negated test so that not-a-number also gives 0 and never reaches the cast.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// o * 65536 truncated toward zero, saturated; not-a-number gives 0.
ASFixed FloatToFixedTrunc(double o) {
  const double f = std::trunc(o * 65536.0);
  if (!(f == f)) return 0;
  // Both ends are tested before the cast, because converting an out-of-range double to an integer
  // is undefined.
  if (f >= 2147483647.0) return pdfl::kFixedMax;
  if (f <= -2147483648.0) return pdfl::kFixedMin;
  return static_cast<ASFixed>(f);
}

// Red is the lowest byte: (255, 128, 0) gives 255 + 32768 = 33023. Bitmap rows store blue first,
// so the pixel writers take the bytes in reverse.
int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// The entries of key until the first that is not a number, at most count.
int ReadFixedEntries(const pdfl::CosObj& array, ASFixed* out, int count) {
  // Stops at the first bad entry and returns how many were read, so callers overwrite just those
  // defaults and keep the others.
  int i = 0;
  for (; i < count; ++i) {
    const std::optional<ASFixed> v = array.At(i).AsFixed();
    if (!v) break;
    out[i] = *v;
  }
  return i;
}

// Maps a row of pixels of N byte components through one byte table per
// component.
template <int N, size_t M>
void MapRow(const std::array<std::array<uint8_t, 256>, M>& tables, const uint8_t* in, uint8_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x, in += N, out += N) {
    for (int k = 0; k < N; ++k) out[k] = tables[static_cast<size_t>(k)][in[k]];
  }
}

// Pictures of at least this many pixels are converted in bands of rows on
// several threads; smaller ones on the calling thread, where starting
// threads would cost more than it saves.
constexpr size_t kParallelPixels = 32 * 1024;
// Also the size of the per-band list of refused rows in ConvertSamples, so a band number must stay
// below it.
constexpr size_t kMaxConvertBands = 16;
constexpr size_t kMaxConvertThreads = 4;

// Calls work(first, last, band) for bands of rows that together cover
// [0, height) in order: one band on this thread for a small picture, else
// up to kMaxConvertBands bands spread over threads.
template <typename Work>
void ForRowBands(int32_t width, int32_t height, const Work& work) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto rows = static_cast<size_t>(height);
  if (pixels < kParallelPixels || rows < 2) {
    work(0, height, 0);
    return;
  }
  // Gives each band about 8192 pixels or more: a 256 x 128 picture has 32768 pixels, so 4 bands of
  // 32 rows. Each band ends where the next begins, as both use the same rounded formula, so no row
  // is skipped or done twice.
  const size_t bands = std::min({kMaxConvertBands, rows, pixels / (kParallelPixels / 4)});
  RunInParallel(bands, kMaxConvertThreads, [&](size_t band) {
    work(static_cast<int32_t>(rows * band / bands), static_cast<int32_t>(rows * (band + 1) / bands), band);
  });
}

}  // namespace

// Undoes the Lab curve, scales by the white point, multiplies by the XYZ to linear sRGB matrix and
// applies the sRGB curve. L runs from 0 to 100. For L = 0 and a = b = 0, fy is 16/116, which the
// linear branch of inv turns into 0, so the result is black. Channels are truncated, not rounded.
int32_t LabToSRGB(int32_t L, int32_t a, int32_t b) {
  const double fy = (L + 16) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  auto inv = [](double f) {
    const double f3 = f * f * f;
    return f3 > 0.008856 ? f3 : (f - 0.13793103448275862) / 7.787;
  };
  const double X = inv(fx) * 0.95047, Y = inv(fy), Z = inv(fz) * 1.08883;
  const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                         0.0557 * X - 0.2040 * Y + 1.0570 * Z};
  int c[3];
  for (int i = 0; i < 3; ++i) {
    // Negative channels, from colours outside sRGB, take the linear branch, so pow never gets a
    // negative base; the clamp then makes them 0.
    double v = lin[i] > 0.0031308 ? 1.055 * std::pow(lin[i], 0.4166666666666667) - 0.055 : 12.92 * lin[i];
    v = std::clamp(v, 0.0, 1.0);
    c[i] = static_cast<int>(v * 255);
  }
  return Rgb(c[0], c[1], c[2]);
}

PDFColorCollector::PDFColorCollector(PDFColorTransformCollection* transforms) : PDFColorCollector(transforms, 0) {}

// depth counts how many collectors enclose this one, and PrepareAlternate uses it to stop endless
// nesting. transforms may be null: conversions then use the built-in formulas or the alternate
// space.
PDFColorCollector::PDFColorCollector(PDFColorTransformCollection* transforms, int depth)
    : transforms_(transforms), depth_(depth) {
  Reset();
}

PDFColorCollector::~PDFColorCollector() { Reset(); }

// The ranges and the lookup bytes keep their old contents; lookupCount_ = 0 is what makes old
// lookup entries unreachable. The transform is only forgotten here, not freed.
void PDFColorCollector::Reset() {
  alternate_.reset();
  transform_ = nullptr;
  family_ = kColorFamilyNone;
  lookupCount_ = 0;
  tintTransform_ = pdfl::CosObj();
  tintFunction_.reset();
  tintParsed_ = false;
  components_ = 0;
}

// An index outside the table's capacity gives -1, one inside it but past the prepared entries
// gives 0. Meaningful only after ConvertLookupEntries has replaced the raw bytes with colours.
int32_t PDFColorCollector::LookupColor(int i) const {
  if (i < 0 || i >= kLookupEntries) return -1;
  if (i >= lookupCount_) return 0;
  int32_t c;
  std::memcpy(&c, lookup_[static_cast<size_t>(i)].data(), sizeof c);
  return c;
}

bool PDFColorCollector::Prepare(const pdfl::ColorSpace& space, std::string_view intent) {
  const std::shared_ptr<const pdfl::ColorSpaceInfo> info = pdfl::ColorSpaceInfo::FromContent(space);
  if (!info) {
    Reset();
    return false;
  }
  return Prepare(*info, intent);
}

// Starts from an empty state, so nothing of an earlier space survives. The family and component
// count are set before ReadRanges, which branches on both, and the ranges before the family's own
// preparation, which reads them.
bool PDFColorCollector::Prepare(const pdfl::ColorSpaceInfo& space, std::string_view intent) {
  Reset();
  intent_ = RenderingIntentFromName(intent);
  const std::optional<PDFColorFamilyEntry> entry = LookupColorSpaceFamily(space.name());
  const int32_t comps = space.NumComps();
  // More components than a colour value holds cannot be converted.
  if (!entry || comps < 0 || comps > kMaxComponents) return false;
  components_ = comps;
  rangeMin_.fill(0);
  rangeMax_.fill(kFixedOne);
  family_ = entry->family;
  ReadRanges(space);

  bool ok = true;
  switch (family_) {
    case kColorFamilyDeviceGray:
    case kColorFamilyDeviceRGB:
    case kColorFamilyPattern:
      break;
    case kColorFamilyDeviceCMYK:
      // A null transform is no failure: ValuesToRGB has its own CMYK formula.
      if (transforms_) transform_ = transforms_->GetCMYKTransform(intent_);
      break;
    case kColorFamilyCalGray:
    case kColorFamilyCalRGB:
    case kColorFamilyLab:
      // Reports no failure: with an unusable dictionary the transform stays null and the colour is
      // converted by formula.
      PrepareCalibrated(space);
      break;
    case kColorFamilyICCBased:
      if (!space.ICCStream().IsStream()) {
        ok = false;
        break;
      }
      if (transforms_) transform_ = transforms_->GetICCTransform(space.ICCStream(), intent_);
      // The alternate is required even when the profile gave a transform, because ValuesToRGB
      // turns to it whenever the transform refuses a colour.
      ok = PrepareAlternate(space);
      break;
    case kColorFamilyIndexed:
      ok = PrepareIndexed(space);
      break;
    case kColorFamilySeparation:
    case kColorFamilyDeviceN:
      ok = PrepareAlternate(space);
      break;
    default:
      ok = false;
  }
  if (!ok) Reset();
  return ok;
}

void PDFColorCollector::ReadRanges(const pdfl::ColorSpaceInfo& space) {
  rangeMin_.fill(0);
  rangeMax_.fill(kFixedOne);
  const pdfl::CosObj& obj = space.cosObj();
  if (family_ == kColorFamilyLab) {
    rangeMax_[0] = 100 * kFixedOne;
    rangeMin_[1] = rangeMin_[2] = -100 * kFixedOne;
    rangeMax_[1] = rangeMax_[2] = 100 * kFixedOne;
    const pdfl::CosObj dict = obj.At(1);
    const pdfl::CosObj range = dict.IsDictionary() ? dict.Get("Range") : pdfl::CosObj();
    if (range.IsArray() && range.Size() == 4) {
      ASFixed v[4];
      const int n = ReadFixedEntries(range, v, 4);
      // The array runs min, max, min, max for a and b, while L keeps its fixed 0 to 100.
      ASFixed* slots[4] = {&rangeMin_[1], &rangeMax_[1], &rangeMin_[2], &rangeMax_[2]};
      for (int i = 0; i < n; ++i) *slots[i] = v[i];
    }
  } else if (family_ == kColorFamilyIndexed) {
    // An indexed value is a table index, not a fraction, so it spans 0 to 255.
    rangeMax_[0] = 255 * kFixedOne;
  } else if (family_ == kColorFamilyICCBased) {
    const pdfl::CosObj stream = obj.At(1);
    const pdfl::CosObj range = stream.IsStream() ? stream.Get("Range") : pdfl::CosObj();
    if (range.IsArray() && range.Size() == 2 * components_) {
      ASFixed v[2 * kMaxComponents];
      const int n = ReadFixedEntries(range, v, 2 * components_);
      // Even positions are minimums and odd ones maximums: entry 5 is the maximum of component 2.
      // v is large enough because Prepare rejected larger component counts.
      for (int i = 0; i < n; ++i) (i % 2 == 0 ? rangeMin_ : rangeMax_)[static_cast<size_t>(i / 2)] = v[i];
    }
  }
}

void PDFColorCollector::PrepareCalibrated(const pdfl::ColorSpaceInfo& space) {
  const pdfl::CosObj& obj = space.cosObj();
  if (!obj.IsArray() || obj.Size() != 2 || !obj.At(1).IsDictionary()) return;
  const pdfl::CosObj dict = obj.At(1);
  float white[3], black[3] = {0, 0, 0};
  if (!GetDictFloatArray("WhitePoint", white, 3, dict)) return;
  // The reader may have stored some entries before failing, so all three are set back to 0.
  if (!GetDictFloatArray("BlackPoint", black, 3, dict)) std::fill(black, black + 3, 0.0f);
  const pdfl::ColorTransform* t = nullptr;
  if (family_ == kColorFamilyCalGray) {
    pdfl::CalGrayRecord r;
    const pdfl::CosObj gamma = dict.Get("Gamma");
    r.gamma = gamma.IsNumber() ? static_cast<float>(gamma.GetReal(1.0)) : 1.0;
    for (int i = 0; i < 3; ++i) r.whitePoint[i] = white[i], r.blackPoint[i] = black[i];
    if (transforms_) t = transforms_->GetTransform(r, intent_);
  } else if (family_ == kColorFamilyCalRGB) {
    pdfl::CalRGBRecord r;
    float gamma[3], matrix[9];
    // Gamma and matrix are read into local arrays first, so a half-read one leaves the record's
    // defaults untouched.
    if (GetDictFloatArray("Gamma", gamma, 3, dict)) {
      for (int i = 0; i < 3; ++i) r.gamma[i] = gamma[i];
    }
    if (GetDictFloatArray("Matrix", matrix, 9, dict)) {
      for (int i = 0; i < 9; ++i) r.matrix[i] = matrix[i];
    }
    for (int i = 0; i < 3; ++i) r.whitePoint[i] = white[i], r.blackPoint[i] = black[i];
    if (transforms_) t = transforms_->GetTransform(r, intent_);
  } else {
    pdfl::LabRecord r;
    for (int i = 0; i < 3; ++i) r.whitePoint[i] = white[i], r.blackPoint[i] = black[i];
    r.range[0] = pdfl::FixedToInt(rangeMin_[1]);
    r.range[1] = pdfl::FixedToInt(rangeMax_[1]);
    r.range[2] = pdfl::FixedToInt(rangeMin_[2]);
    r.range[3] = pdfl::FixedToInt(rangeMax_[2]);
    if (transforms_) t = transforms_->GetTransform(r, intent_);
  }
  transform_ = t;
}

// Finds the other space by family: the profile stream's Alternate entry, element 1 of an indexed
// space, or element 2 of Separation and DeviceN, whose element 3 is the tint function. Prepares it
// in a nested collector, which is kept only when that succeeds.
bool PDFColorCollector::PrepareAlternate(const pdfl::ColorSpaceInfo& space) {
  const pdfl::CosObj& obj = space.cosObj();
  if (!obj.IsArray()) return false;
  tintTransform_ = pdfl::CosObj();
  pdfl::CosObj alt;
  bool defaultForN = false;
  switch (family_) {
    case kColorFamilyICCBased: {
      const pdfl::CosObj stream = obj.At(1);
      if (!stream.IsStream() || !stream.StreamDict().IsDictionary()) return false;
      alt = stream.Get("Alternate");
      defaultForN = true;
      break;
    }
    case kColorFamilyIndexed:
      alt = obj.At(1);
      break;
    case kColorFamilySeparation:
    case kColorFamilyDeviceN:
      alt = obj.At(2);
      tintTransform_ = obj.At(3);
      break;
    default:
      return false;
  }
  std::shared_ptr<const pdfl::ColorSpaceInfo> sub;
  if (alt.IsName() || alt.IsArray()) {
    sub = pdfl::ColorSpaceInfo::FromCosObj(alt);
  } else if (alt.IsNull() && defaultForN) {
    // A profile without an Alternate entry falls back to the device space with as many components;
    // any count but 1, 3 or 4 leaves no space and fails.
    const char* name = components_ == 1 ? "DeviceGray" : components_ == 3 ? "DeviceRGB"
                       : components_ == 4 ? "DeviceCMYK" : nullptr;
    if (name) sub = pdfl::ColorSpaceInfo::FromName(name);
  }
  // The depth limit ends spaces that refer to themselves or nest too deeply.
  if (!sub || depth_ >= kMaxNesting) return false;
  std::unique_ptr<PDFColorCollector> nested(new PDFColorCollector(transforms_, depth_ + 1));
  if (!nested->Prepare(*sub, kAlternateIntent)) return false;
  alternate_ = std::move(nested);
  return true;
}

bool PDFColorCollector::PrepareIndexed(const pdfl::ColorSpaceInfo& space) {
  // The space gives its highest index, so a highest index of 255 means 256 entries.
  const int32_t entries = space.HiVal() + 1;
  if (entries < 1 || entries > kLookupEntries) return false;
  const int32_t b = space.BaseNumComps();
  if (b < 1 || b > kMaxComponents) return false;
  const std::vector<uint8_t>& table = space.CTable();
  // Checked before the copy below, which reads b bytes for each entry.
  if (table.size() < static_cast<size_t>(entries) * static_cast<size_t>(b)) return false;
  if (!PrepareAlternate(space)) return false;
  lookupCount_ = entries;
  for (int32_t i = 0; i < entries; ++i) {
    auto& entry = lookup_[static_cast<size_t>(i)];
    entry.fill(0);
    // Raw base components for now; ConvertLookupEntries overwrites them with the finished colour.
    std::memcpy(entry.data(), table.data() + static_cast<size_t>(i) * b, static_cast<size_t>(b));
  }
  if (!ConvertLookupEntries(b)) return false;
  family_ = kColorFamilyIndexed;
  return true;
}

// Converts the palette once, so that an indexed pixel later costs only a lookup. Works in place:
// an entry's bytes are all turned into values before its colour is written over them.
bool PDFColorCollector::ConvertLookupEntries(int32_t baseComponents) {
  if (!alternate_ || baseComponents < 1 || baseComponents > kMaxComponents) return false;
  const PDFColorCollector& base = *alternate_;
  int64_t lo[kMaxComponents], span[kMaxComponents];
  for (int k = 0; k < baseComponents; ++k) {
    const bool indexed = base.family_ == kColorFamilyIndexed;
    // When the base is itself indexed, a byte is taken as the index it names: 7 becomes 7.0.
    // Otherwise it is spread over the base's range: with -100 to 100, byte 51 gives 51 * 200 / 255
    // - 100 = -60.
    lo[k] = indexed ? 0 : base.rangeMin_[static_cast<size_t>(k)];
    span[k] = (indexed ? int64_t{255} * kFixedOne : int64_t{base.rangeMax_[static_cast<size_t>(k)]}) - lo[k];
  }
  for (int32_t i = 0; i < lookupCount_; ++i) {
    auto& entry = lookup_[static_cast<size_t>(i)];
    ASFixed values[kMaxComponents] = {};
    for (int k = 0; k < baseComponents; ++k) {
      // byte * (max - min) / 255 + min, exact before the truncation.
      values[k] = static_cast<ASFixed>(entry[static_cast<size_t>(k)] * span[k] / 255 + lo[k]);
    }
    int32_t color = 0;
    if (!alternate_->ValuesToRGB(values, &color)) return false;
    std::memcpy(entry.data(), &color, sizeof color);
  }
  return true;
}

// Sets up a device space without a PDF object. No transform is fetched, so CMYK is converted by
// formula here. The range test relies on the three family constants being consecutive, from gray
// to CMYK.
bool PDFColorCollector::SetDeviceFamily(int32_t family) {
  Reset();
  if (family < kColorFamilyDeviceGray || family > kColorFamilyDeviceCMYK) return false;
  family_ = family;
  components_ = family == kColorFamilyDeviceGray ? 1 : family == kColorFamilyDeviceRGB ? 3 : 4;
  rangeMin_.fill(0);
  rangeMax_.fill(kFixedOne);
  return true;
}

// Writes colorRef only on success. Callers therefore store the formula's colour first and may
// ignore the result: a missing or refusing transform leaves that colour in place.
bool PDFColorCollector::ApplyTransform(std::span<const uint8_t> in, pdfl::PixelFormat format,
                                       int32_t* colorRef) const {
  if (!transform_) return false;
  uint8_t out[3];
  if (!transform_->Apply(in, out, 1, format, pdfl::PixelFormat::kRGB8)) return false;
  *colorRef = Rgb(out[0], out[1], out[2]);
  return true;
}

// Missing components count as 0 and surplus ones are ignored. Not const, because the first tint
// conversion parses and keeps the function, and an unknown family is cleared.
bool PDFColorCollector::ValuesToRGB(std::span<const ASFixed> valuesIn, int32_t* colorRef) {
  std::array<ASFixed, kMaxComponents> v{};
  std::copy_n(valuesIn.begin(), std::min<size_t>(valuesIn.size(), kMaxComponents), v.begin());
  int32_t out = 0;
  switch (family_) {
    case kColorFamilyDeviceGray:
    case kColorFamilyCalGray: {
      const uint8_t g = Q(v[0]);
      out = Rgb(g, g, g);
      const uint8_t in[1] = {g};
      ApplyTransform(in, pdfl::PixelFormat::kGray8, &out);
      break;
    }
    case kColorFamilyDeviceRGB:
    case kColorFamilyCalRGB: {
      const uint8_t in[3] = {Q(v[0]), Q(v[1]), Q(v[2])};
      out = Rgb(in[0], in[1], in[2]);
      if (family_ == kColorFamilyCalRGB) ApplyTransform(in, pdfl::PixelFormat::kRGB8, &out);
      break;
    }
    case kColorFamilyDeviceCMYK: {
      // Each channel is 1 - min(1, ink + black): cyan 0.25 with black 0.5 leaves 0.25, which Q
      // makes 63.
      auto channel = [&](ASFixed c) {
        const int64_t sum = std::min<int64_t>(kFixedOne, int64_t{c} + v[3]);
        return Q(static_cast<ASFixed>(kFixedOne - sum));
      };
      out = Rgb(channel(v[0]), channel(v[1]), channel(v[2]));
      const uint8_t in[4] = {Q(v[0]), Q(v[1]), Q(v[2]), Q(v[3])};
      ApplyTransform(in, pdfl::PixelFormat::kCMYK8, &out);
      break;
    }
    case kColorFamilyLab: {
      const double L = pdfl::FixedToFloat(v[0]), a = pdfl::FixedToFloat(v[1]), b = pdfl::FixedToFloat(v[2]);
      // The formula gets a and b scaled by 25/32, so 64 becomes 50; the transform below gets them
      // unscaled.
      out = LabToSRGB(pdfl::FixedToInt(v[0]), static_cast<int32_t>(std::trunc(a * 25 / 32)),
                      static_cast<int32_t>(std::trunc(b * 25 / 32)));
      // The byte form of Lab: L is stretched from 0..100 to 0..255, and a and b are shifted by
      // 128. L = 50, a = b = 0 becomes 127, 128, 128.
      const uint8_t in[3] = {ClampByte(std::trunc(L * 255 / 100)), ClampByte(std::trunc(a + 128)),
                             ClampByte(std::trunc(b + 128))};
      ApplyTransform(in, pdfl::PixelFormat::kLab8, &out);
      break;
    }
    case kColorFamilyICCBased: {
      if (transform_ && (components_ == 1 || components_ == 3 || components_ == 4)) {
        const uint8_t in[4] = {Q(v[0]), Q(v[1]), Q(v[2]), Q(v[3])};
        const pdfl::PixelFormat format = components_ == 1   ? pdfl::PixelFormat::kGray8
                                         : components_ == 3 ? pdfl::PixelFormat::kRGB8
                                                            : pdfl::PixelFormat::kCMYK8;
        // On success this leaves the switch; a refusal goes on to the alternate space, which gets
        // the original values, not the bytes.
        if (ApplyTransform(std::span<const uint8_t>(in, static_cast<size_t>(components_)), format, &out)) break;
      }
      if (!alternate_ || !alternate_->ValuesToRGB(v, &out)) return false;
      break;
    }
    case kColorFamilyPattern:
      // A pattern has no single colour, so it is reported as white.
      out = 0xFFFFFF;
      break;
    case kColorFamilyIndexed: {
      const int32_t index = pdfl::FixedToInt(v[0]);
      // An index past the palette fails instead of being clamped, and during an image conversion
      // that fails the whole image unless the pixel is masked.
      if (index < 0 || index >= lookupCount_) return false;
      out = LookupColor(index);
      break;
    }
    case kColorFamilySeparation:
    case kColorFamilyDeviceN:
      if (!TintToRGB(v, &out)) return false;
      break;
    default:
      family_ = kColorFamilyNone;
      return false;
  }
  if (colorRef) *colorRef = out;
  return true;
}

// Runs the tint function on the components and passes its outputs, one for each component of the
// alternate space, to the nested collector.
bool PDFColorCollector::TintToRGB(std::span<const ASFixed> v, int32_t* colorRef) {
  if (!alternate_) return false;
  const int n = alternate_->components_;
  double in[kMaxComponents] = {};
  for (int i = 0; i < components_; ++i) in[i] = pdfl::FixedToFloat(v[static_cast<size_t>(i)]);
  double out[kMaxComponents] = {};
  if (!tintParsed_) {
    // Set before parsing, so a function that cannot be parsed is tried once and not again for each
    // pixel.
    tintParsed_ = true;
    tintFunction_ = pdfl::Try([&] { return pdfl::Function::Parse(tintTransform_); }, std::unique_ptr<pdfl::Function>());
  }
  const bool evaluated =
      tintFunction_ && pdfl::TryRun([&] {
        tintFunction_->Evaluate(std::span<const double>(in, static_cast<size_t>(std::max(components_, 1))),
                                std::span<double>(out, static_cast<size_t>(n)));
      });
  if (!evaluated) {
    // The own evaluator handles exponential and stitching functions; what it
    // does not write stays 0.
    float inF = static_cast<float>(in[0]);
    float outF[kMaxComponents] = {};
    pdfl::TryRun([&] { EvaluatePDFFunction(tintTransform_, &inF, outF, n, true); });
    // Replaces all n outputs, so nothing a failed evaluation may have left in out is used.
    for (int i = 0; i < n; ++i) out[i] = outF[i];
  }
  ASFixed values[kMaxComponents] = {};
  for (int i = 0; i < n; ++i) values[i] = FloatToFixedTrunc(out[i]);
  return alternate_->ValuesToRGB(values, colorRef);
}

// Prepares the space anew on each call and so replaces whatever space the collector held before.
bool PDFColorCollector::ConvertToRGB(const pdfl::ColorSpec& color, int32_t* colorRef, std::string_view intent) {
  if (!color.space) {
    Reset();
    return false;
  }
  if (!Prepare(*color.space, intent)) return false;
  return ValuesToRGB(color.value.components, colorRef);
}

// The bitmap is made inside the callback, once ConvertSamples has accepted the arguments, and is
// dropped if the conversion fails later. Rows are not flipped: sample row 0 becomes the first
// stored row, which a packed DIB shows at the bottom.
PackedDibPtr PDFColorCollector::ConvertImageSamples(std::span<const ASFixed> decode, std::span<const uint8_t> samples,
                                                    std::span<const uint8_t> mask, int32_t keyColor, int32_t width,
                                                    int32_t height, int32_t bitsPerComponent) {
  PackedDibPtr dib;
  const bool converted =
      ConvertSamples(decode, samples, mask, keyColor, width, height, bitsPerComponent, [&](int32_t* stride) {
        dib = CreatePackedDib(stride, 24, width, height);
        return dib ? PackedDibBits(dib.get()) : nullptr;
      });
  return converted ? std::move(dib) : nullptr;
}

std::optional<imaging::Image> PDFColorCollector::ConvertImageSamplesToImage(
    std::span<const ASFixed> decode, std::span<const uint8_t> samples, std::span<const uint8_t> mask, int32_t keyColor,
    int32_t width, int32_t height, int32_t bitsPerComponent) {
  std::optional<imaging::Image> image;
  const bool converted = ConvertSamples(decode, samples, mask, keyColor, width, height, bitsPerComponent,
                                        [&](int32_t* stride) -> uint8_t* {
                                          // Every pixel is written below.
                                          image = imaging::Image::CreateForOverwrite(width, height, 24);
                                          // A null return makes ConvertSamples fail before it
                                          // writes anything.
                                          if (!image) return nullptr;
                                          *stride = image->Stride();
                                          return image->Row(0);
                                        });
  if (!converted) return std::nullopt;
  return image;
}

// Expects unpacked samples: one byte each up to 8 bits, two bytes in the machine's order for 16.
// mask is empty or holds one byte per pixel, and nonzero pixels get keyColor unconverted. target
// supplies the first row and the stride. On failure the target may be partly written, so the
// caller must discard it.
bool PDFColorCollector::ConvertSamples(std::span<const ASFixed> decode, std::span<const uint8_t> samples,
                                       std::span<const uint8_t> mask, int32_t keyColor, int32_t width, int32_t height,
                                       int32_t bitsPerComponent, const std::function<uint8_t*(int32_t*)>& target) {
  imageEvaluations_ = 0;
  if (samples.empty() || width <= 0 || height <= 0) return false;
  const int32_t bpc = bitsPerComponent;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
  const int comps = family_ == kColorFamilyIndexed ? 1 : components_;
  if (comps < 1 || comps > kMaxComponents) return false;
  const size_t sampleBytes = bpc == 16 ? 2 : 1;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t rowSamples = static_cast<size_t>(width) * static_cast<size_t>(comps);
  // Dividing the sample count avoids the overflow that multiplying pixels by components and bytes
  // could bring.
  if (samples.size() / sampleBytes / static_cast<size_t>(comps) < pixels) return false;
  if (!mask.empty() && mask.size() < pixels) return false;

  int32_t stride = 0;
  uint8_t* bits = target(&stride);
  if (!bits) return false;

  // The largest sample value: 1 for 1 bit, 15 for 4, 255 for 8.
  const int64_t e = (int64_t{1} << bpc) - 1;
  int64_t dmin[kMaxComponents], dspan[kMaxComponents];
  bool identity = e == 255;
  for (int k = 0; k < comps; ++k) {
    int64_t lo, hi;
    if (family_ == kColorFamilyIndexed) {
      lo = 0;
      // Makes sample s come out as index s, since s * e / e = s. The decode array is not consulted
      // for indexed images.
      hi = e * kFixedOne;
    } else if (decode.size() >= static_cast<size_t>(2 * comps)) {
      // An inverted pair works through a negative span: with decode 1 to 0, sample 255 gives 255 *
      // -65536 / 255 + 65536 = 0.
      lo = decode[static_cast<size_t>(2 * k)];
      hi = decode[static_cast<size_t>(2 * k + 1)];
    } else {
      lo = rangeMin_[static_cast<size_t>(k)];
      hi = rangeMax_[static_cast<size_t>(k)];
    }
    dmin[k] = lo;
    dspan[k] = hi - lo;
    if (lo != 0 || hi != kFixedOne) identity = false;
  }
  const uint8_t keyB = static_cast<uint8_t>(keyColor >> 16), keyG = static_cast<uint8_t>(keyColor >> 8),
                keyR = static_cast<uint8_t>(keyColor);
  const auto isMasked = [&](int32_t r, int32_t x) {
    return !mask.empty() && mask[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
  };

  // Samples of up to 8 bits are bytes: the 16.16 value of each byte is
  // worked out once, not per pixel.
  const bool byTable = bpc <= 8;
  std::array<std::array<ASFixed, 256>, kMaxComponents> valueOf;
  if (byTable) {
    // All 256 entries are filled whatever the depth, so a byte above e still reads a defined
    // value. With 4 bits and the range 0 to 1, sample 5 gives 5 * 65536 / 15 = 21845, about a
    // third.
    for (int k = 0; k < comps; ++k)
      for (int64_t v = 0; v < 256; ++v) valueOf[static_cast<size_t>(k)][static_cast<size_t>(v)] =
          static_cast<ASFixed>(v * dspan[k] / e + dmin[k]);
  }

  // One component: the colour of each sample value is converted the first
  // time the value is met; then the pixels take their colours, in bands of
  // rows at once for a large picture.
  if (byTable && comps == 1) {
    std::array<int32_t, 256> colourOf;
    std::array<bool, 256> known{};
    std::array<ASFixed, kMaxComponents> value{};
    int32_t unknown = 256;
    // Runs on one thread because ValuesToRGB may change the collector. It ends once all 256 values
    // are known, so a long picture is often not read to its end.
    for (int32_t r = 0; r < height && unknown > 0; ++r) {
      const uint8_t* src = samples.data() + static_cast<size_t>(r) * rowSamples;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t s = src[x];
        // Values seen only under the mask are never converted, so one that cannot be converted
        // does not fail the image there.
        if (known[s] || isMasked(r, x)) continue;
        value[0] = valueOf[0][s];
        if (!ValuesToRGB(value, &colourOf[s])) return false;
        ++imageEvaluations_;
        known[s] = true;
        --unknown;
      }
    }
    // Each unmasked value was converted above, so the bands only read colourOf and write their own
    // rows.
    ForRowBands(width, height, [&](int32_t first, int32_t last, size_t) {
      for (int32_t r = first; r < last; ++r) {
        const uint8_t* src = samples.data() + static_cast<size_t>(r) * rowSamples;
        uint8_t* px = bits + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < width; ++x, px += 3) {
          if (isMasked(r, x)) {
            px[0] = keyB, px[1] = keyG, px[2] = keyR;
            continue;
          }
          const int32_t c = colourOf[src[x]];
          px[0] = static_cast<uint8_t>(c >> 16);
          px[1] = static_cast<uint8_t>(c >> 8);
          px[2] = static_cast<uint8_t>(c);
        }
      }
    });
    return true;
  }

  // DeviceRGB: each component's byte is its value clamped and scaled, as
  // ValuesToRGB gives it; a pixel whose values equal the previous pixel's
  // counts no evaluation, as below.
  if (byTable && family_ == kColorFamilyDeviceRGB && comps == 3) {
    std::array<std::array<uint8_t, 256>, 3> byteOf;
    for (size_t k = 0; k < 3; ++k)
      for (size_t v = 0; v < 256; ++v) byteOf[k][v] = Q(valueOf[k][v]);
    bool haveLast = false;
    std::array<ASFixed, 3> last{};
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* s = samples.data() + static_cast<size_t>(r) * rowSamples;
      uint8_t* px = bits + static_cast<size_t>(r) * static_cast<size_t>(stride);
      for (int32_t x = 0; x < width; ++x, s += 3, px += 3) {
        if (isMasked(r, x)) {
          px[0] = keyB, px[1] = keyG, px[2] = keyR;
          continue;
        }
        const std::array<ASFixed, 3> cur = {valueOf[0][s[0]], valueOf[1][s[1]], valueOf[2][s[2]]};
        // The previous values carry over masked pixels and row ends, so the count equals that of
        // the pixel-by-pixel path.
        if (!haveLast || cur != last) {
          ++imageEvaluations_;
          last = cur;
          haveLast = true;
        }
        px[0] = byteOf[2][s[2]];
        px[1] = byteOf[1][s[1]];
        px[2] = byteOf[0][s[0]];
      }
    }
    return true;
  }

  // Spaces converted by the transform alone (CalRGB, CMYK, ICC-based RGB
  // and CMYK): the component bytes of a whole row go through the transform
  // in one call, which gives what converting pixel by pixel gives. A row
  // the transform refuses is converted pixel by pixel below.
  pdfl::PixelFormat rowFormat = pdfl::PixelFormat::kRGB8;
  bool byRows = false;
  if (byTable && transform_) {
    if (family_ == kColorFamilyCalRGB || (family_ == kColorFamilyICCBased && comps == 3)) {
      byRows = true;
    } else if (family_ == kColorFamilyDeviceCMYK || (family_ == kColorFamilyICCBased && comps == 4)) {
      rowFormat = pdfl::PixelFormat::kCMYK8;
      byRows = true;
    }
    // A transform built for another input layout cannot take these rows, so such images go pixel
    // by pixel.
    byRows = byRows && transform_->inputFormat() == rowFormat;
  }
  // The transform's input bytes per sample value: the value clamped and
  // scaled as ValuesToRGB does, except for unmasked CMYK images with the
  // default decode, whose sample bytes go to the transform as they are.
  std::array<std::array<uint8_t, 256>, kMaxComponents> byteOf;
  // Rows the transform refused (none when it takes the format at all).
  std::vector<int32_t> refused;
  if (byRows) {
    // The table would not give the same bytes: sample 1 becomes 65536 / 255 = 257, and Q turns 257
    // * 255 / 65536 into 0.
    const bool rawBytes = family_ == kColorFamilyDeviceCMYK && mask.empty() && identity;
    for (int k = 0; k < comps; ++k)
      for (int64_t v = 0; v < 256; ++v)
        byteOf[static_cast<size_t>(k)][static_cast<size_t>(v)] =
            rawBytes ? static_cast<uint8_t>(v) : Q(valueOf[static_cast<size_t>(k)][static_cast<size_t>(v)]);
    // Each row's conversion depends on that row alone, so bands of rows are
    // converted at once. One transform serves several threads: lcms (2.14)
    // works on a per-call copy of a transform's one-pixel cache and changes
    // nothing in the transform while converting.
    std::vector<std::vector<int32_t>> refusedIn(kMaxConvertBands);
    // Each band has its own scratch row and its own list of refused rows, so the threads need no
    // lock. Pixels converted here do not add to imageEvaluations_.
    ForRowBands(width, height, [&](int32_t first, int32_t last, size_t band) {
      std::vector<uint8_t> rowIn(rowSamples);
      for (int32_t r = first; r < last; ++r) {
        const uint8_t* src = samples.data() + static_cast<size_t>(r) * rowSamples;
        uint8_t* dst = bits + static_cast<size_t>(r) * static_cast<size_t>(stride);
        if (comps == 3) {
          MapRow<3>(byteOf, src, rowIn.data(), width);
        } else {
          MapRow<4>(byteOf, src, rowIn.data(), width);
        }
        if (!transform_->Apply(rowIn, std::span<uint8_t>(dst, static_cast<size_t>(width) * 3),
                               static_cast<size_t>(width), rowFormat, pdfl::PixelFormat::kRGB8)) {
          // Only noted here: the retry uses ValuesToRGB, which may change the collector and so has
          // to wait for the single thread.
          refusedIn[band].push_back(r);
          continue;
        }
        for (int32_t x = 0; x < width; ++x) {
          uint8_t* px = dst + 3 * static_cast<size_t>(x);
          if (isMasked(r, x)) {
            px[0] = keyB, px[1] = keyG, px[2] = keyR;
          } else {
            // The transform wrote red first straight into the row; bitmaps want blue first. Masked
            // pixels went through the transform too and are simply painted over.
            std::swap(px[0], px[2]);
          }
        }
      }
    });
    // Bands cover the rows in order, so the refused rows come out in order.
    for (const std::vector<int32_t>& rows : refusedIn) refused.insert(refused.end(), rows.begin(), rows.end());
  }

  // Pixel by pixel, in row order: a pixel whose values equal the previous
  // converted pixel's takes its colour.
  std::array<ASFixed, kMaxComponents> last{}, cur{};
  int32_t lastColor = 0;
  // Needed for the first pixel: if its values are all 0 they equal the initial last, and without
  // this flag it would take lastColor unconverted.
  bool haveLast = false;
  const auto convertRow = [&](int32_t r) {
    const uint8_t* src = samples.data() + static_cast<size_t>(r) * rowSamples * sampleBytes;
    uint8_t* dst = bits + static_cast<size_t>(r) * static_cast<size_t>(stride);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = dst + 3 * static_cast<size_t>(x);
      if (isMasked(r, x)) {
        px[0] = keyB, px[1] = keyG, px[2] = keyR;
        continue;
      }
      const uint8_t* s = src + static_cast<size_t>(x) * static_cast<size_t>(comps) * sampleBytes;
      for (int k = 0; k < comps; ++k) {
        if (byTable) {
          cur[static_cast<size_t>(k)] = valueOf[static_cast<size_t>(k)][s[k]];
          continue;
        }
        uint16_t w;
        // Copied bytewise because a sample may lie at an odd address.
        std::memcpy(&w, s + 2 * k, 2);
        cur[static_cast<size_t>(k)] = static_cast<ASFixed>(w * dspan[k] / e + dmin[k]);
      }
      // Whole arrays are compared, which works because components beyond comps stay 0 in both.
      if (!haveLast || cur != last) {
        int32_t color = 0;
        if (!ValuesToRGB(cur, &color)) return false;
        ++imageEvaluations_;
        last = cur;
        lastColor = color;
        haveLast = true;
      }
      px[0] = static_cast<uint8_t>(lastColor >> 16);
      px[1] = static_cast<uint8_t>(lastColor >> 8);
      px[2] = static_cast<uint8_t>(lastColor);
    }
    return true;
  };
  if (byRows) {
    // Rows the transform accepted are already finished, so only the refused ones are converted
    // again.
    for (int32_t r : refused)
      if (!convertRow(r)) return false;
  } else {
    for (int32_t r = 0; r < height; ++r)
      if (!convertRow(r)) return false;
  }
  return true;
}
