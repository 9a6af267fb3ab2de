// Whole conversions with the console converter, against MuPDF's Word
// export (`mutool convert -F docx`) on the same files:
// - BM_CorpusAgainstMutool: every sample PDF converted by both, one after
//   another; counters: the two totals, their ratio (goal: at most 1.5) and
//   the slowest document's time per page against the average time per page
//   (goal: at most 3).
// - BM_StartupOnePage: one one-page PDF, the start-up cost of a run.
// - BM_ThousandPages: a 1000-page document joined with qpdf from the sample
//   pages; counters: time, peak memory of the converter (goal: under 150 MB)
//   and the ratio to mutool's time (goal: at most 3).
// - BM_TextSamples: the text-heavy samples, whose time goes into the page
//   analysis of text; counters: CPU time (user and system, all threads),
//   wall time and CPU time per page.
// Each conversion is a child process, measured with wait4's resource use.
// The OCR plug-in is kept out (mutool reads no scanned page either), so that
// both sides do the same work.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of all its threads
  double peakMegabytes = 0;
  bool ok = false;
};

// Runs argv with standard output and error thrown away.
Run RunProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "r", stdin);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Run run;
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) < 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

fs::path WorkFolder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("quarnel-bench-" + std::to_string(::getpid()));
    fs::create_directories(f);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("quarnel-bench-" + std::to_string(::getpid())), ec);
    });
    return f;
  }();
  return folder;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(QUARNEL_CORPUS_DIR))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

int PageCount(const fs::path& pdf) {
  const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null | awk '/^Pages:/{print $2}'";
  FILE* p = ::popen(command.c_str(), "r");
  int pages = 0;
  if (p) {
    if (std::fscanf(p, "%d", &pages) != 1) pages = 0;
    ::pclose(p);
  }
  return pages;
}

Run Quarnel(const fs::path& pdf) {
  static const bool noOcr = [] { return ::setenv("QUARNEL_OCR_PLUGIN", "/nonexistent/no-ocr-plugin", 1) == 0; }();
  (void)noOcr;
  return RunProcess({QUARNEL_CONVERTER, pdf.string(), (WorkFolder() / "out.doc").string()});
}

Run Mutool(const fs::path& pdf) {
  return RunProcess({"mutool", "convert", "-F", "docx", "-o", (WorkFolder() / "out.docx").string(), pdf.string()});
}

void BM_CorpusAgainstMutool(benchmark::State& state) {
  const std::vector<fs::path> files = CorpusFiles();
  std::vector<int> pages;
  for (const fs::path& f : files) pages.push_back(std::max(1, PageCount(f)));
  // A first run of each, so that both find the files and their caches warm.
  Quarnel(files.front());
  Mutool(files.front());
  double quarnel = 0, mutool = 0, worstPerPage = 0;
  int failures = 0;
  for (auto _ : state) {
    quarnel = mutool = 0;
    std::vector<double> perPage;
    int totalPages = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      const Run q = Quarnel(files[i]);
      const Run m = Mutool(files[i]);
      if (!q.ok) ++failures;
      quarnel += q.seconds;
      mutool += m.seconds;
      perPage.push_back(q.seconds / pages[i]);
      totalPages += pages[i];
    }
    const double average = quarnel / totalPages;
    worstPerPage = *std::max_element(perPage.begin(), perPage.end()) / average;
    state.SetIterationTime(quarnel);
  }
  state.counters["quarnel_s"] = quarnel;
  state.counters["mutool_s"] = mutool;
  state.counters["ratio_to_mutool"] = mutool > 0 ? quarnel / mutool : 0;
  state.counters["worst_page_vs_average"] = worstPerPage;
  state.counters["failures"] = failures;
}
BENCHMARK(BM_CorpusAgainstMutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_StartupOnePage(benchmark::State& state) {
  const fs::path sample = fs::path(QUARNEL_SOURCE_DIR) / "samples" / "sample.pdf";
  Quarnel(sample);  // the installed-font cache is written by the first run
  double peak = 0;
  for (auto _ : state) {
    const Run q = Quarnel(sample);
    state.SetIterationTime(q.seconds);
    peak = q.peakMegabytes;
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_StartupOnePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TextSamples(benchmark::State& state) {
  static const char* const kSamples[] = {"prawn-metanorma",      "skia-luaharfbuzz", "xetex-metalogo",
                                         "gs-fetamont-typeface", "pdftex-slifonts",  "dvipdfm-proba"};
  std::vector<fs::path> files;
  int pages = 0;
  for (const char* name : kSamples) {
    const fs::path f = fs::path(QUARNEL_CORPUS_DIR) / (std::string(name) + ".pdf");
    if (!fs::exists(f)) continue;
    files.push_back(f);
    pages += std::max(1, PageCount(f));
  }
  if (files.empty()) {
    state.SkipWithError("no text samples in the corpus");
    return;
  }
  Quarnel(files.front());
  double cpu = 0, wall = 0;
  int failures = 0;
  for (auto _ : state) {
    cpu = wall = 0;
    for (const fs::path& f : files) {
      const Run q = Quarnel(f);
      if (!q.ok) ++failures;
      cpu += q.cpuSeconds;
      wall += q.seconds;
    }
    state.SetIterationTime(wall);
  }
  state.counters["cpu_s"] = cpu;
  state.counters["wall_s"] = wall;
  state.counters["cpu_ms_per_page"] = pages > 0 ? 1000 * cpu / pages : 0;
  state.counters["failures"] = failures;
}
BENCHMARK(BM_TextSamples)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 1000 pages: the sample pages over and over, cut at 1000.
fs::path ThousandPageDocument() {
  const fs::path joined = WorkFolder() / "joined.pdf";
  const fs::path thousand = WorkFolder() / "thousand.pdf";
  if (fs::exists(thousand)) return thousand;
  int pages = 0;
  std::string inputs;
  const std::vector<fs::path> files = CorpusFiles();
  for (int round = 0; pages < 1000 && round < 1000; ++round)
    for (const fs::path& f : files) {
      inputs += " '" + f.string() + "'";
      pages += std::max(1, PageCount(f));
    }
  // qpdf exits with 3 for warnings about damaged inputs; the result is used.
  std::system(("qpdf --empty --pages" + inputs + " -- '" + joined.string() + "' 2>/dev/null").c_str());
  std::system(("qpdf --empty --pages '" + joined.string() + "' 1-1000 -- '" + thousand.string() + "' 2>/dev/null").c_str());
  return thousand;
}

void BM_ThousandPages(benchmark::State& state) {
  const fs::path document = ThousandPageDocument();
  const int pages = PageCount(document);
  double peak = 0, mutool = 0, seconds = 0, cpu = 0;
  for (auto _ : state) {
    const Run q = Quarnel(document);
    const Run m = Mutool(document);
    seconds = q.seconds;
    cpu = q.cpuSeconds;
    peak = q.peakMegabytes;
    mutool = m.seconds;
    state.SetIterationTime(q.seconds);
  }
  state.counters["pages"] = pages;
  state.counters["peak_MB"] = peak;
  state.counters["cpu_s"] = cpu;
  state.counters["mutool_s"] = mutool;
  state.counters["ratio_to_mutool"] = mutool > 0 ? seconds / mutool : 0;
}
BENCHMARK(BM_ThousandPages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
