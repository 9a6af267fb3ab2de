#include "platform/pdfl/ColorProfile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lcms2.h>

namespace pdfl {

namespace {

// Where the default CMYK profile ("acr5") is read from: the SWOP-like
// default CMYK profile that Debian's libgs-common package installs.
constexpr const char* kDefaultCMYKProfilePaths[] = {
    "/usr/share/color/icc/ghostscript/default_cmyk.icc",
};

// ICC profiles larger than this are not read from disk (real CMYK profiles
// stay well below a few megabytes).
constexpr std::uintmax_t kMaxProfileFileBytes = 32u << 20;

cmsUInt32Number LcmsFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGray8: return TYPE_GRAY_8;
    case PixelFormat::kRGB8: return TYPE_RGB_8;
    case PixelFormat::kCMYK8: return TYPE_CMYK_8;
    case PixelFormat::kLab8: return TYPE_Lab_8;
  }
  return TYPE_RGB_8;
}

// A white point usable for a profile: Y > 0 and X, Z >= 0, all finite.
bool ToWhitePoint(const double wp[3], cmsCIExyY* out) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(wp[i])) return false;
  }
  if (wp[1] <= 0 || wp[0] < 0 || wp[2] < 0) return false;
  cmsCIEXYZ xyz{wp[0], wp[1], wp[2]};
  cmsXYZ2xyY(out, &xyz);
  return std::isfinite(out->x) && std::isfinite(out->y) && out->y > 0;
}

// A tone curve of gamma g (1.0 when g is not a usable positive number).
cmsToneCurve* GammaCurve(double g) {
  if (!std::isfinite(g) || g <= 0 || g > 100) g = 1.0;
  return cmsBuildGamma(nullptr, g);
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxProfileFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
  return bytes;
}

}  // namespace

int PixelFormatChannels(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGray8: return 1;
    case PixelFormat::kRGB8:
    case PixelFormat::kLab8: return 3;
    case PixelFormat::kCMYK8: return 4;
  }
  return 3;
}

ColorProfile::~ColorProfile() {
  if (handle_) cmsCloseProfile(static_cast<cmsHPROFILE>(handle_));
}

std::unique_ptr<ColorProfile> ColorProfile::FromCode(std::string_view code) {
  cmsHPROFILE h = nullptr;
  if (code == "sRGB") {
    h = cmsCreate_sRGBProfile();
  } else if (code == "acr5") {
    for (const char* path : kDefaultCMYKProfilePaths) {
      const std::vector<uint8_t> bytes = ReadFile(path);
      if (bytes.empty()) continue;
      h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
      if (h && cmsGetColorSpace(h) != cmsSigCmykData) {
        cmsCloseProfile(h);
        h = nullptr;
      }
      if (h) break;
    }
  }
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h));
}

std::unique_ptr<ColorProfile> ColorProfile::FromICC(std::span<const uint8_t> bytes) {
  // The smallest ICC profile is its 128-byte header and a tag count.
  if (bytes.size() < 132 || bytes.size() > UINT32_MAX) return nullptr;
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h));
}

std::unique_ptr<ColorProfile> ColorProfile::MakeCalGray(const CalGrayRecord& record) {
  cmsCIExyY wp;
  if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
  cmsToneCurve* curve = GammaCurve(record.gamma);
  if (!curve) return nullptr;
  cmsHPROFILE h = cmsCreateGrayProfile(&wp, curve);
  cmsFreeToneCurve(curve);
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h));
}

std::unique_ptr<ColorProfile> ColorProfile::MakeCalRGB(const CalRGBRecord& record) {
  cmsCIExyY wp;
  if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
  // Each row of the matrix is the XYZ of one primary at full intensity.
  cmsCIExyYTRIPLE primaries;
  cmsCIExyY* slots[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
  for (int i = 0; i < 3; ++i) {
    cmsCIEXYZ xyz{record.matrix[3 * i], record.matrix[3 * i + 1], record.matrix[3 * i + 2]};
    const double sum = xyz.X + xyz.Y + xyz.Z;
    if (!std::isfinite(sum) || std::fabs(sum) < 1e-9) return nullptr;
    cmsXYZ2xyY(slots[i], &xyz);
  }
  cmsToneCurve* curves[3] = {GammaCurve(record.gamma[0]), GammaCurve(record.gamma[1]), GammaCurve(record.gamma[2])};
  cmsHPROFILE h = nullptr;
  if (curves[0] && curves[1] && curves[2]) h = cmsCreateRGBProfile(&wp, &primaries, curves);
  for (cmsToneCurve* c : curves) {
    if (c) cmsFreeToneCurve(c);
  }
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h));
}

std::unique_ptr<ColorProfile> ColorProfile::MakeCalLab(const LabRecord& record) {
  cmsCIExyY wp;
  if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
  cmsHPROFILE h = cmsCreateLab4Profile(&wp);
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h));
}

bool ColorProfile::InputFormat(PixelFormat* format) const {
  switch (cmsGetColorSpace(static_cast<cmsHPROFILE>(handle_))) {
    case cmsSigGrayData: *format = PixelFormat::kGray8; return true;
    case cmsSigRgbData: *format = PixelFormat::kRGB8; return true;
    case cmsSigCmykData: *format = PixelFormat::kCMYK8; return true;
    case cmsSigLabData: *format = PixelFormat::kLab8; return true;
    default: return false;
  }
}

ColorTransform::~ColorTransform() {
  if (handle_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_));
}

std::unique_ptr<ColorTransform> ColorTransform::Make(const ColorProfile& source, const ColorProfile& destination,
                                                     RenderingIntent intent) {
  PixelFormat in, out;
  if (!source.InputFormat(&in) || !destination.InputFormat(&out)) return nullptr;
  const cmsUInt32Number lcmsIntent = static_cast<cmsUInt32Number>(intent);
  if (lcmsIntent > INTENT_ABSOLUTE_COLORIMETRIC) return nullptr;
  cmsHTRANSFORM t = cmsCreateTransform(static_cast<cmsHPROFILE>(source.handle()), LcmsFormat(in),
                                       static_cast<cmsHPROFILE>(destination.handle()), LcmsFormat(out), lcmsIntent,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (!t) return nullptr;
  return std::unique_ptr<ColorTransform>(new ColorTransform(t, in, out));
}

bool ColorTransform::Apply(std::span<const uint8_t> in, std::span<uint8_t> out, size_t pixels,
                           PixelFormat inFormat, PixelFormat outFormat) const {
  if (inFormat != in_ || outFormat != out_) return false;
  if (pixels == 0) return true;
  if (pixels > UINT32_MAX) return false;
  if (in.size() / static_cast<size_t>(PixelFormatChannels(in_)) < pixels ||
      out.size() / static_cast<size_t>(PixelFormatChannels(out_)) < pixels) {
    return false;
  }
  cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  return true;
}

}  // namespace pdfl
