// Interpreting and walking every page of the sample PDFs, against the time
// pdftotext takes for the same files (reported as the counter
// "ratio_to_pdftotext").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfreader/ContentWalk.h"
#include "pdfreader/PDFDocument.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Page.h"

namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(QUARNEL_CORPUS_DIR))
    if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

double PdftotextSeconds(const std::vector<std::string>& files) {
  auto start = std::chrono::steady_clock::now();
  for (const auto& f : files) {
    std::string cmd = "pdftotext -q '" + f + "' /dev/null";
    if (std::system(cmd.c_str()) != 0) continue;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int64_t WalkAll(const std::vector<std::string>& files) {
  int64_t elements = 0;
  for (const auto& f : files) {
    try {
      auto doc = pdfl::Document::Open(f);
      for (int32_t i = 0; i < doc->PageCount(); ++i) {
        auto page = pdfl::Page::Acquire(*doc, i);
        auto content = page->AcquireContent();
        ContentWalkReaders readers;
        ContentWalk walk(readers, ContentWalkOptions{});
        walk.WalkContent(*content, page->FlippedMatrix(), pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, 1);
        elements += walk.counters().textRuns + walk.counters().paths + walk.counters().images;
      }
    } catch (const pdfl::Error&) {
    }
  }
  return elements;
}

void BM_WalkCorpus(benchmark::State& state) {
  const auto files = CorpusFiles();
  const double reference = PdftotextSeconds(files);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(WalkAll(files));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.counters["pdftotext_s"] = reference;
  state.counters["ratio_to_pdftotext"] = runs && reference > 0 ? (total / runs) / reference : 0;
}
BENCHMARK(BM_WalkCorpus)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page reader's share of a conversion: every page of the sample PDFs
// read into page objects (fonts, colours, clips and all) and let go, without
// the layout, in one document after the other.
void BM_ReadPageContent(benchmark::State& state) {
  const auto files = CorpusFiles();
  int64_t pages = 0;
  for (auto _ : state) {
    pages = 0;
    for (const auto& f : files) {
      PDFDocument doc;
      if (!doc.Open(f)) continue;
      for (int32_t p = 0; p < doc.pageCount; ++p) {
        int32_t width = 0, height = 0;
        pdfl::ASFixedMatrix rotation;
        if (doc.ReadPageContent(p, &width, &height, &rotation)) ++pages;
        doc.ReleasePage();
      }
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_ReadPageContent)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page reader on one document, opened once and read page after page:
// the cost of content interpretation and page-object building per page,
// without the start-up of a conversion. Runs on a page of vector drawing
// from the samples and on every file listed in QUARNEL_BENCH_PDFS
// (separated by ':'), such as a long text document.
void BM_ReadDocumentPages(benchmark::State& state, const std::string& file) {
  PDFDocument doc;
  if (!doc.Open(file)) {
    state.SkipWithError(("cannot open " + file).c_str());
    return;
  }
  int64_t pages = 0;
  for (auto _ : state) {
    for (int32_t p = 0; p < doc.pageCount; ++p) {
      int32_t width = 0, height = 0;
      pdfl::ASFixedMatrix rotation;
      if (doc.ReadPageContent(p, &width, &height, &rotation)) ++pages;
      doc.ReleasePage();
    }
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

void RegisterDocumentBenchmarks() {
  std::vector<std::string> files = {std::string(QUARNEL_CORPUS_DIR) + "/fop-figure.pdf"};
  if (const char* extra = std::getenv("QUARNEL_BENCH_PDFS")) {
    std::string list = extra;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) files.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& f : files)
    benchmark::RegisterBenchmark(("BM_ReadDocumentPages/" + std::filesystem::path(f).stem().string()).c_str(),
                                 BM_ReadDocumentPages, f)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterDocumentBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
