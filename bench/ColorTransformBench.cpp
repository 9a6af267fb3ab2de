// The making of colour transforms to sRGB that end as a lookup table, and
// what the on-disk table cache saves of it:
// - MakeTransform/<profile>/uncached: made from the profiles every time (no
//   cache folder), as a run without the cache does;
// - MakeTransform/<profile>/first_run: the cache folder emptied before each
//   making, so the table is sampled, checked and written;
// - MakeTransform/<profile>/later_runs: the table read from the cache.
// Profiles: the default CMYK profile, the FOGRA39 CMYK profile of TeX Live
// (skipped when missing) and a calibrated Lab space.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "pdfreader/PDFColorTableCache.h"
#include "platform/pdfl/ColorProfile.h"
#include "tests/support/TestFiles.h"

namespace {

enum class Mode { kUncached, kFirstRun, kLaterRuns };

std::unique_ptr<pdfl::ColorProfile> Profile(const std::string& name) {
  if (name == "acr5") return pdfl::ColorProfile::FromCode("acr5");
  if (name == "lab") {
    pdfl::LabRecord record;
    record.whitePoint[0] = 0.9505;
    record.whitePoint[1] = 1;
    record.whitePoint[2] = 1.089;
    return pdfl::ColorProfile::MakeCalLab(record);
  }
  if (!std::filesystem::exists(name)) return nullptr;
  const std::string bytes = testsupport::ReadFile(name);
  return pdfl::ColorProfile::FromICC(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void BM_MakeTransform(benchmark::State& state, const char* name, Mode mode) {
  const std::unique_ptr<pdfl::ColorProfile> source = Profile(name);
  const std::unique_ptr<pdfl::ColorProfile> srgb = pdfl::ColorProfile::FromCode("sRGB");
  if (!source || !srgb) {
    state.SkipWithError("the profile is not installed");
    return;
  }
  const testsupport::TempFolder folder("quarnel-bench-colour");
  const PDFColorTableCache cache(mode == Mode::kUncached ? "" : (folder / "tables").string());
  if (mode == Mode::kLaterRuns) MakeCachedTransform(*source, *srgb, pdfl::RenderingIntent::kRelativeColorimetric, cache);
  for (auto _ : state) {
    if (mode == Mode::kFirstRun) {
      state.PauseTiming();
      std::filesystem::remove_all(cache.folder());
      state.ResumeTiming();
    }
    auto transform = MakeCachedTransform(*source, *srgb, pdfl::RenderingIntent::kRelativeColorimetric, cache);
    benchmark::DoNotOptimize(transform.get());
  }
}

#define QUARNEL_TRANSFORM_BENCH(label, name)                                                                  \
  BENCHMARK_CAPTURE(BM_MakeTransform, label/uncached, name, Mode::kUncached)->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(BM_MakeTransform, label/first_run, name, Mode::kFirstRun)->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(BM_MakeTransform, label/later_runs, name, Mode::kLaterRuns)->Unit(benchmark::kMillisecond)

QUARNEL_TRANSFORM_BENCH(acr5, "acr5");
QUARNEL_TRANSFORM_BENCH(fogra39, "/usr/share/texlive/texmf-dist/tex/generic/colorprofiles/FOGRA39L_coated.icc");
QUARNEL_TRANSFORM_BENCH(lab, "lab");

}  // namespace

BENCHMARK_MAIN();
