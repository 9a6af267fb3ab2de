#include "platform/pdfl/ColorProfile.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <lcms2_plugin.h>

// Exported by liblcms2 (its plug-in interface's own helpers) but declared
// only in its private header: the interpolation a lookup-table stage uses.
extern "C" {
cmsInterpParams* _cmsComputeInterpParams(cmsContext ContextID, cmsUInt32Number nSamples, cmsUInt32Number InputChan,
                                         cmsUInt32Number OutputChan, const void* Table, cmsUInt32Number dwFlags);
void _cmsFreeInterpParams(cmsInterpParams* p);
}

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

cmsColorSpaceSignature ColorSpaceOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGray8: return cmsSigGrayData;
    case PixelFormat::kRGB8: return cmsSigRgbData;
    case PixelFormat::kCMYK8: return cmsSigCmykData;
    case PixelFormat::kLab8: return cmsSigLabData;
  }
  return cmsSigRgbData;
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

// The options every transform is made with.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// Identities of profiles (ColorProfile::identity): a tag byte, then what
// the profile is made from.
constexpr uint8_t kIdentityICC = 'I';
constexpr uint8_t kIdentitySRGB = 'S';
constexpr uint8_t kIdentityLab = 'L';

std::vector<uint8_t> MakeIdentity(uint8_t tag, const void* data, size_t size) {
  std::vector<uint8_t> identity(size + 1);
  identity[0] = tag;
  if (size > 0) std::memcpy(identity.data() + 1, data, size);
  return identity;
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
  std::vector<uint8_t> identity;
  if (code == "sRGB") {
    h = cmsCreate_sRGBProfile();
    identity = MakeIdentity(kIdentitySRGB, nullptr, 0);
  } else if (code == "acr5") {
    for (const char* path : kDefaultCMYKProfilePaths) {
      const std::vector<uint8_t> bytes = ReadFile(path);
      if (bytes.empty()) continue;
      h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
      if (h && cmsGetColorSpace(h) != cmsSigCmykData) {
        cmsCloseProfile(h);
        h = nullptr;
      }
      if (h) {
        identity = MakeIdentity(kIdentityICC, bytes.data(), bytes.size());
        break;
      }
    }
  }
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h, std::move(identity)));
}

std::unique_ptr<ColorProfile> ColorProfile::FromICC(std::span<const uint8_t> bytes) {
  // The smallest ICC profile is its 128-byte header and a tag count.
  if (bytes.size() < 132 || bytes.size() > UINT32_MAX) return nullptr;
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h, MakeIdentity(kIdentityICC, bytes.data(), bytes.size())));
}

std::unique_ptr<ColorProfile> ColorProfile::MakeCalGray(const CalGrayRecord& record) {
  cmsCIExyY wp;
  if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
  cmsToneCurve* curve = GammaCurve(record.gamma);
  if (!curve) return nullptr;
  cmsHPROFILE h = cmsCreateGrayProfile(&wp, curve);
  cmsFreeToneCurve(curve);
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h, {}));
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
  return std::unique_ptr<ColorProfile>(new ColorProfile(h, {}));
}

std::unique_ptr<ColorProfile> ColorProfile::MakeCalLab(const LabRecord& record) {
  cmsCIExyY wp;
  if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
  cmsHPROFILE h = cmsCreateLab4Profile(&wp);
  if (!h) return nullptr;
  return std::unique_ptr<ColorProfile>(new ColorProfile(h, MakeIdentity(kIdentityLab, &record, sizeof record)));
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

namespace {

// Largest lookup table taken or evaluated (a CMYK transform's has 17^4 nodes
// of 3 values, some 250 thousand).
constexpr size_t kMaxTableValues = 4u << 20;

// Lookup tables go in and out of the engine through a pipeline-optimisation
// plug-in of a context of our own, told what to do by these (one thread
// makes one transform at a time): on taking, it reads the table of the
// finished pipeline handed to it; on giving, it replaces the pipeline of the
// transform being made by the table, evaluated as the engine's own
// optimisation evaluates it. Otherwise it declines, so that transforms of the
// context are made exactly as those of the default one.
thread_local ColorLookupTable* tTaking = nullptr;
thread_local const ColorLookupTable* tGiving = nullptr;
thread_local bool tGiven = false;

cmsInt32Number ReadNode(const cmsUInt16Number[], cmsUInt16Number out[], void* cargo) {
  ColorLookupTable* table = static_cast<ColorLookupTable*>(cargo);
  if (table->values.size() + table->outputs > kMaxTableValues) return FALSE;
  table->values.insert(table->values.end(), out, out + table->outputs);
  return TRUE;
}

// The interpolation of a table, owning its copy of the values.
void FreeInterpolation(cmsContext context, void* data) {
  cmsInterpParams* params = static_cast<cmsInterpParams*>(data);
  _cmsFree(context, const_cast<void*>(params->Table));
  _cmsFreeInterpParams(params);
}

cmsInterpParams* MakeInterpolation(cmsContext context, const uint16_t* values, size_t count, uint32_t gridPoints,
                                   uint32_t inputs, uint32_t outputs) {
  void* copy = _cmsDupMem(context, values, static_cast<cmsUInt32Number>(count * sizeof(uint16_t)));
  if (!copy) return nullptr;
  cmsInterpParams* params = _cmsComputeInterpParams(context, gridPoints, inputs, outputs, copy, CMS_LERP_FLAGS_16BITS);
  if (!params) _cmsFree(context, copy);
  return params;
}

void* DuplicateInterpolation(cmsContext context, const void* data) {
  const cmsInterpParams* params = static_cast<const cmsInterpParams*>(data);
  size_t count = params->nOutputs;
  for (cmsUInt32Number i = 0; i < params->nInputs; ++i) count *= params->nSamples[i];
  return MakeInterpolation(context, static_cast<const uint16_t*>(params->Table), count, params->nSamples[0],
                           params->nInputs, params->nOutputs);
}

bool TakeTable(cmsPipeline* lut, ColorLookupTable* table) {
  cmsStage* stage = cmsPipelineGetPtrToFirstStage(lut);
  if (!stage || cmsStageNext(stage) || cmsStageType(stage) != cmsSigCLutElemType) return false;
  table->inputs = cmsStageInputChannels(stage);
  table->outputs = cmsStageOutputChannels(stage);
  table->values.clear();
  if (table->inputs == 0 || table->outputs == 0) return false;
  if (!cmsStageSampleCLut16bit(stage, ReadNode, table, SAMPLER_INSPECT)) return false;
  const size_t nodes = table->values.size() / table->outputs;
  table->gridPoints = static_cast<uint32_t>(std::lround(std::pow(static_cast<double>(nodes), 1.0 / table->inputs)));
  return table->IsWellFormed();
}

cmsPipeline* GiveTable(cmsContext context, const ColorLookupTable& table) {
  cmsPipeline* lut = cmsPipelineAlloc(context, table.inputs, table.outputs);
  if (!lut) return nullptr;
  cmsStage* stage = cmsStageAllocCLut16bit(context, table.gridPoints, table.inputs, table.outputs, table.values.data());
  cmsInterpParams* params = stage ? MakeInterpolation(context, table.values.data(), table.values.size(),
                                                      table.gridPoints, table.inputs, table.outputs)
                                  : nullptr;
  if (!params || !cmsPipelineInsertStage(lut, cmsAT_END, stage)) {
    if (params) FreeInterpolation(context, params);
    if (stage) cmsStageFree(stage);
    cmsPipelineFree(lut);
    return nullptr;
  }
  _cmsPipelineSetOptimizationParameters(lut, reinterpret_cast<_cmsPipelineEval16Fn>(params->Interpolation.Lerp16),
                                        params, FreeInterpolation, DuplicateInterpolation);
  return lut;
}

cmsBool OptimizeThroughTables(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number*, cmsUInt32Number*,
                              cmsUInt32Number*) {
  if (ColorLookupTable* table = tTaking) {
    tTaking = nullptr;
    if (!TakeTable(*lut, table)) {
      *table = {};
      return FALSE;
    }
    // Between identity curves the pipeline is one the device link that
    // handed it over can store as it is, so it is not sampled again.
    cmsContext context = cmsGetPipelineContextID(*lut);
    cmsPipelineInsertStage(*lut, cmsAT_BEGIN, cmsStageAllocToneCurves(context, table->inputs, nullptr));
    cmsPipelineInsertStage(*lut, cmsAT_END, cmsStageAllocToneCurves(context, table->outputs, nullptr));
    return TRUE;
  }
  if (const ColorLookupTable* table = tGiving) {
    tGiving = nullptr;
    if (cmsPipelineInputChannels(*lut) != table->inputs || cmsPipelineOutputChannels(*lut) != table->outputs)
      return FALSE;
    cmsPipeline* replacement = GiveTable(cmsGetPipelineContextID(*lut), *table);
    if (!replacement) return FALSE;
    cmsPipelineFree(*lut);
    *lut = replacement;
    tGiven = true;
    return TRUE;
  }
  return FALSE;
}

cmsPluginOptimization gTablePlugin = {
    {cmsPluginMagicNumber, 2060, cmsPluginOptimizationSig, nullptr},
    OptimizeThroughTables,
};

cmsContext TableContext() {
  static const cmsContext context = cmsCreateContext(&gTablePlugin, nullptr);
  return context;
}

// The profile an identity names, opened in context; null for none.
cmsHPROFILE OpenIdentity(cmsContext context, const std::vector<uint8_t>& identity) {
  if (identity.empty()) return nullptr;
  const uint8_t* data = identity.data() + 1;
  const size_t size = identity.size() - 1;
  switch (identity[0]) {
    case kIdentityICC: return cmsOpenProfileFromMemTHR(context, data, static_cast<cmsUInt32Number>(size));
    case kIdentitySRGB: return cmsCreate_sRGBProfileTHR(context);
    case kIdentityLab: {
      LabRecord record;
      if (size != sizeof record) return nullptr;
      std::memcpy(&record, data, sizeof record);
      cmsCIExyY wp;
      if (!ToWhitePoint(record.whitePoint, &wp)) return nullptr;
      return cmsCreateLab4ProfileTHR(context, &wp);
    }
  }
  return nullptr;
}

// The transform's table, taken from a device link of it (which hands the
// plug-in a copy of the transform's finished pipeline).
bool TakeTransformTable(cmsHTRANSFORM transform, ColorLookupTable* table) {
  *table = {};
  tTaking = table;
  cmsHPROFILE link = cmsTransform2DeviceLink(transform, 4.3, 0);
  tTaking = nullptr;
  if (link) cmsCloseProfile(link);
  if (table->gridPoints == 0) {
    *table = {};
    return false;
  }
  return true;
}

// True when two transforms give the same bytes on a sample of inputs: every
// value of each channel with the others at zero and at full, and random
// inputs.
bool SameResults(cmsHTRANSFORM a, cmsHTRANSFORM b, int inChannels, int outChannels) {
  constexpr size_t kRandom = 16384;
  std::vector<uint8_t> in;
  in.reserve((kRandom + 512 * static_cast<size_t>(inChannels)) * static_cast<size_t>(inChannels));
  for (int channel = 0; channel < inChannels; ++channel) {
    for (int rest : {0, 255}) {
      for (int v = 0; v < 256; ++v) {
        for (int c = 0; c < inChannels; ++c) in.push_back(static_cast<uint8_t>(c == channel ? v : rest));
      }
    }
  }
  std::mt19937 random(20261219);
  for (size_t i = 0; i < kRandom * static_cast<size_t>(inChannels); ++i) in.push_back(static_cast<uint8_t>(random()));
  const size_t pixels = in.size() / static_cast<size_t>(inChannels);
  std::vector<uint8_t> outA(pixels * static_cast<size_t>(outChannels)), outB(outA.size());
  cmsDoTransform(a, in.data(), outA.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDoTransform(b, in.data(), outB.data(), static_cast<cmsUInt32Number>(pixels));
  return outA == outB;
}

cmsHTRANSFORM TransformFromTable(const ColorLookupTable& table, PixelFormat in, PixelFormat out, cmsUInt32Number intent) {
  cmsContext context = TableContext();
  if (!context || !table.IsWellFormed()) return nullptr;
  if (table.inputs != static_cast<uint32_t>(PixelFormatChannels(in)) ||
      table.outputs != static_cast<uint32_t>(PixelFormatChannels(out)))
    return nullptr;
  const cmsColorSpaceSignature inSpace = ColorSpaceOf(in), outSpace = ColorSpaceOf(out);
  // A device link with a placeholder table of two nodes a side, whose
  // pipeline the plug-in replaces by the table.
  cmsHPROFILE link = cmsCreateProfilePlaceholder(context);
  if (!link) return nullptr;
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, inSpace);
  cmsSetPCS(link, outSpace);
  cmsHTRANSFORM transform = nullptr;
  if (cmsPipeline* placeholder = cmsPipelineAlloc(context, table.inputs, table.outputs)) {
    cmsStage* stage = cmsStageAllocCLut16bit(context, 2, table.inputs, table.outputs, nullptr);
    if (stage && cmsPipelineInsertStage(placeholder, cmsAT_END, stage) &&
        cmsWriteTag(link, cmsSigAToB0Tag, placeholder)) {
      tGiving = &table;
      tGiven = false;
      transform = cmsCreateTransformTHR(context, link, LcmsFormat(in), nullptr, LcmsFormat(out), intent,
                                        kTransformFlags);
      tGiving = nullptr;
      // Declined (or never asked): the transform evaluates the placeholder.
      if (transform && !tGiven) {
        cmsDeleteTransform(transform);
        transform = nullptr;
      }
    } else if (stage && !cmsPipelineGetPtrToFirstStage(placeholder)) {
      cmsStageFree(stage);
    }
    cmsPipelineFree(placeholder);
  }
  cmsCloseProfile(link);
  return transform;
}

}  // namespace

bool ColorLookupTable::IsWellFormed() const {
  if (inputs == 0 || inputs > 8 || outputs == 0 || outputs > 15 || gridPoints < 2 || gridPoints > 255) return false;
  size_t count = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    count *= gridPoints;
    if (count > kMaxTableValues) return false;
  }
  return values.size() == count;
}

std::unique_ptr<ColorTransform> ColorTransform::Make(const ColorProfile& source, const ColorProfile& destination,
                                                     RenderingIntent intent) {
  return Make(source, destination, intent, nullptr);
}

std::unique_ptr<ColorTransform> ColorTransform::Make(const ColorProfile& source, const ColorProfile& destination,
                                                     RenderingIntent intent, ColorLookupTable* table) {
  if (table) *table = {};
  PixelFormat in, out;
  if (!source.InputFormat(&in) || !destination.InputFormat(&out)) return nullptr;
  const cmsUInt32Number lcmsIntent = static_cast<cmsUInt32Number>(intent);
  if (lcmsIntent > INTENT_ABSOLUTE_COLORIMETRIC) return nullptr;
  // Only CMYK and Lab sources end as a lookup table (others as curves and
  // matrices); their transforms are made in the table plug-in's context,
  // where they come out the same, and the table is taken from there.
  const bool takeTable = table && UsesLookupTable(in);
  if (takeTable && TableContext()) {
    cmsHPROFILE sourceHere = OpenIdentity(TableContext(), source.identity());
    cmsHPROFILE destinationHere = OpenIdentity(TableContext(), destination.identity());
    cmsHTRANSFORM t = nullptr;
    if (sourceHere && destinationHere) {
      t = cmsCreateTransformTHR(TableContext(), sourceHere, LcmsFormat(in), destinationHere, LcmsFormat(out),
                                lcmsIntent, kTransformFlags);
    }
    if (sourceHere) cmsCloseProfile(sourceHere);
    if (destinationHere) cmsCloseProfile(destinationHere);
    if (t) {
      if (TakeTransformTable(t, table)) {
        // The table is kept only when it evaluates as the transform does.
        cmsHTRANSFORM check = TransformFromTable(*table, in, out, lcmsIntent);
        if (!check || !SameResults(t, check, PixelFormatChannels(in), PixelFormatChannels(out))) *table = {};
        if (check) cmsDeleteTransform(check);
      }
      return std::unique_ptr<ColorTransform>(new ColorTransform(t, in, out));
    }
  }
  cmsHTRANSFORM t = cmsCreateTransform(static_cast<cmsHPROFILE>(source.handle()), LcmsFormat(in),
                                       static_cast<cmsHPROFILE>(destination.handle()), LcmsFormat(out), lcmsIntent,
                                       kTransformFlags);
  if (!t) return nullptr;
  return std::unique_ptr<ColorTransform>(new ColorTransform(t, in, out));
}

std::unique_ptr<ColorTransform> ColorTransform::FromLookupTable(const ColorLookupTable& table, PixelFormat in,
                                                                PixelFormat out, RenderingIntent intent) {
  const cmsUInt32Number lcmsIntent = static_cast<cmsUInt32Number>(intent);
  if (lcmsIntent > INTENT_ABSOLUTE_COLORIMETRIC) return nullptr;
  cmsHTRANSFORM t = TransformFromTable(table, in, out, lcmsIntent);
  if (!t) return nullptr;
  return std::unique_ptr<ColorTransform>(new ColorTransform(t, in, out));
}

std::string ColorTransform::EngineSignature() {
  // The version, and the library file's size and time: a patched build of
  // one version may evaluate differently.
  static const std::string signature = [] {
    std::string s = "lcms2 " + std::to_string(cmsGetEncodedCMMversion()) + " flags " + std::to_string(kTransformFlags);
    Dl_info info;
    struct stat st;
    if (dladdr(reinterpret_cast<void*>(&cmsCreateContext), &info) != 0 && info.dli_fname &&
        ::stat(info.dli_fname, &st) == 0) {
      s += " library " + std::string(info.dli_fname) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return s;
  }();
  return signature;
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
