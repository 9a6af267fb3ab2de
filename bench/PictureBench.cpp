// The per-picture work of the image reader, on a picture of 1400 x 900
// pixels (the size of the sample set's photographs):
// - Sha256/portable and Sha256/best: the content digest that keys the
//   picture encoding cache, on the portable code and on the processor's SHA
//   instructions (where it has none, best is the portable code again);
//   bytes_per_second is the figure.
// - ConvertImageSamples/<space>: image samples to a 24-bit picture, for the
//   common spaces: gray and RGB without a transform; CMYK through the
//   default profile; CalRGB and an ICC-based RGB space (Ghostscript's
//   Adobe RGB profile) through their transforms; items_per_second counts
//   pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pdfreader/PDFColorCollector.h"
#include "pdfreader/PDFColorTransformCollection.h"
#include "pdfreader/Sha256.h"
#include "platform/pdfl/ColorSpaceInfo.h"
#include "platform/pdfl/Document.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPdf.h"

namespace {

constexpr int32_t kWidth = 1400;
constexpr int32_t kHeight = 900;

// Photograph-like samples: neighbours differ a little.
std::vector<uint8_t> Samples(int components) {
  std::mt19937 random(1);
  std::vector<uint8_t> samples(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(components));
  int value = 128;
  for (uint8_t& s : samples) {
    value = std::clamp(value + static_cast<int>(random() % 9) - 4, 0, 255);
    s = static_cast<uint8_t>(value);
  }
  return samples;
}

// A document whose catalogue names the spaces that need Cos objects, in
// its /S dictionary.
const pdfl::Document& SpaceDocument() {
  static const testsupport::TempFolder folder;
  static const std::unique_ptr<pdfl::Document> document = [] {
    const std::string profile = testsupport::ReadFile("/usr/share/color/icc/ghostscript/a98.icc");
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /S << /CalRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 "
        "2.2] >>] /ICCBased [/ICCBased 4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /N 3 /Length " + std::to_string(profile.size()) + " >>\nstream\n" + profile + "\nendstream"};
    const auto path = folder.path() / "spaces.pdf";
    testsupport::WriteFile(path, testsupport::BuildPdf(bodies));
    return pdfl::Document::Open(path.string());
  }();
  return *document;
}

void BM_Sha256(benchmark::State& state, Sha256::Engine engine) {
  const std::vector<uint8_t> bytes = Samples(3);
  for (auto _ : state) {
    Sha256 digest(engine);
    digest.Update(bytes);
    benchmark::DoNotOptimize(digest.Finish());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["cpu_engine"] = engine == Sha256::Engine::kBest && Sha256::HasCpuEngine() ? 1 : 0;
}
BENCHMARK_CAPTURE(BM_Sha256, portable, Sha256::Engine::kPortable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha256, best, Sha256::Engine::kBest)->Unit(benchmark::kMillisecond);

void BM_ConvertImageSamples(benchmark::State& state, const char* space) {
  PDFColorTransformCollection transforms;
  PDFColorCollector collector(&transforms);
  std::shared_ptr<const pdfl::ColorSpaceInfo> info = pdfl::ColorSpaceInfo::FromName(space);
  if (!info) info = pdfl::ColorSpaceInfo::FromCosObj(SpaceDocument().Catalog().Get("S").Get(space));
  if (!info || !collector.Prepare(*info, "")) {
    state.SkipWithError("the colour space cannot be prepared");
    return;
  }
  const std::vector<uint8_t> samples = Samples(collector.componentCount());
  for (auto _ : state) {
    // Straight into a picture, as a conversion does.
    std::optional<imaging::Image> image = collector.ConvertImageSamplesToImage({}, samples, {}, 0, kWidth, kHeight, 8);
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_ConvertImageSamples, DeviceGray, "DeviceGray")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertImageSamples, DeviceRGB, "DeviceRGB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertImageSamples, DeviceCMYK, "DeviceCMYK")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertImageSamples, CalRGB, "CalRGB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertImageSamples, ICCBased, "ICCBased")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
