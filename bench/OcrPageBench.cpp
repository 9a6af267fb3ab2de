// What OCR of a scanned page costs next to Tesseract's own recognition of
// the same page image.
//
// - TesseractAlone: the page's picture (as the converter renders it for the
//   plug-in, 300 dpi) recognised by Tesseract with its layout analysis, the
//   engine made once.
// - PagePicture: the page's picture drawn and written as the PNG file of
//   the render callback (the plug-in is handed the pixels instead).
// - WholePage/autorotate:N: the converter's OCR of the one-page scan: the
//   picture drawn and handed over, the plug-in's engine made, recognition,
//   the layout and confidence rule, the .doc written; with orientation
//   detection on (autorotate:1, as the application converts: it runs only
//   for a page that may not be upright, and this one is upright) and off.
// - WholePage/turned:1: the same with the page scanned a quarter turned
//   (and without skew or noise): its lines run down the page, so
//   orientation detection runs and the page is turned before it is
//   recognised.
// The scan is a text page of the sample corpus rendered at 200 dpi with a
// slight skew and noise (tests/e2e/ocr_scans.py).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "pdfreader/PDFDocument.h"
#include "tests/support/TestCommand.h"

namespace {

namespace fs = std::filesystem;

const std::string kPlugin = std::string(QUARNEL_BIN_DIR) + "/libquarnelocr.so";
const char* kTessdata = "/usr/share/tesseract-ocr/5/tessdata/";

class BenchDocument : public PDFDocument {
 public:
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override {
    dataFolder = Utf8ToUtf16(kTessdata);
    libraryPath = Utf8ToUtf16(kPlugin);
    return true;
  }
};

// The scans, made once and removed when the program ends.
struct ScanFolder {
  fs::path path = fs::temp_directory_path() / ("quarnel-ocr-bench-" + std::to_string(::getpid()));
  ScanFolder() {
    fs::create_directories(path);
    testsupport::RunCommand(std::string(testsupport::Python()) + " " + QUARNEL_SOURCE_DIR +
                            "/tests/e2e/ocr_scans.py make " + path.string() + " " + QUARNEL_CORPUS_DIR);
  }
  ~ScanFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Folder() {
  static const ScanFolder folder;
  return folder.path;
}

void TesseractAlone(benchmark::State& state) {
  BenchDocument doc;
  if (!doc.Open((Folder() / "text.pdf").string(), nullptr)) {
    state.SkipWithError("no scan");
    return;
  }
  std::u16string picture;
  doc.smoothRendering = true;
  if (!doc.WritePagePictures(&picture, 0, Utf8ToUtf16(Folder().string()), 0)) {
    state.SkipWithError("no page picture");
    return;
  }
  Pix* pix = pixRead(Utf16ToUtf8(picture).c_str());
  tesseract::TessBaseAPI engine;
  engine.Init(kTessdata, "eng");
  engine.SetVariable("debug_file", "/dev/null");
  engine.SetPageSegMode(tesseract::PSM_AUTO);
  for (auto _ : state) {
    engine.SetImage(pix);
    engine.SetSourceResolution(300);
    benchmark::DoNotOptimize(engine.Recognize(nullptr));
  }
  pixDestroy(&pix);
}

void PagePicture(benchmark::State& state) {
  BenchDocument doc;
  if (!doc.Open((Folder() / "text.pdf").string(), nullptr)) {
    state.SkipWithError("no scan");
    return;
  }
  doc.smoothRendering = true;
  std::u16string picture;
  for (auto _ : state) benchmark::DoNotOptimize(doc.WritePagePictures(&picture, 0, Utf8ToUtf16(Folder().string()), 0));
}

void WholePage(benchmark::State& state) {
  if (!fs::exists(kPlugin)) {
    state.SkipWithError("the OCR plug-in is not built");
    return;
  }
  BenchDocument doc;
  if (!doc.Open((Folder() / (state.range(1) ? "turned.pdf" : "text.pdf")).string(), nullptr)) {
    state.SkipWithError("no scan");
    return;
  }
  doc.autoRotate = state.range(0) != 0;
  doc.readImages = true;
  const std::string out = (Folder() / "out.doc").string();
  for (auto _ : state) benchmark::DoNotOptimize(doc.RunOCR(Utf8ToUtf16(out), true));
}

}  // namespace

BENCHMARK(TesseractAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PagePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(WholePage)
    ->ArgNames({"autorotate", "turned"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
