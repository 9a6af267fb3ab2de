// What glyph recognition costs, and that fonts which decode do not pay it.
//
// - ParseProgram/with_names_and_maps: an installed TrueType font read as an
//   embedded program (recognition not run: "recognised_glyphs" stays 0).
// - ParseProgram/without_names_or_maps: the same font with its cmap and
//   glyph names taken out, recognised glyph by glyph against the database.
// - ReadCorpusPages: every page of the sample PDFs read into the page
//   model; "recognised_programs" counts the programs that were recognised
//   and "recognised_glyphs" their glyphs (the corpus's fonts decode, so
//   both are expected to stay near 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFontPrograms.h"
#include "tests/support/SfntTables.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

void UseBuiltDatabase() { SetGlyphDatabasePath(std::string(QUARNEL_BIN_DIR) + "/RecData.bin"); }

void ParseProgram(benchmark::State& state, bool stripped) {
  UseBuiltDatabase();
  const std::vector<uint8_t> program =
      stripped ? testsupport::StrippedTrueType(kFont, false) : testsupport::ReadBytes(kFont);
  int64_t recognised = 0;
  for (auto _ : state) {
    PDFFontFile file;
    file.recognize = false;  // as for a font whose names are trusted
    benchmark::DoNotOptimize(file.ParseProgram(program));
    recognised = file.renderedGlyphs;
  }
  state.counters["recognised_glyphs"] = static_cast<double>(recognised);
}

void ReadCorpusPages(benchmark::State& state) {
  UseBuiltDatabase();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(QUARNEL_CORPUS_DIR))
    if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  int64_t programs = 0, glyphs = 0, pages = 0;
  for (auto _ : state) {
    programs = glyphs = pages = 0;
    for (const std::string& f : files) {
      PDFDocument doc;
      if (!doc.Open(f)) continue;
      for (int32_t p = 0; p < doc.pageCount; ++p, ++pages) doc.ReadPage(p);
      for (size_t i = 0; i < doc.fontFiles.size(); ++i) {
        if (doc.fontFiles.at(i)->renderedGlyphs == 0) continue;
        ++programs;
        glyphs += doc.fontFiles.at(i)->renderedGlyphs;
      }
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["recognised_programs"] = static_cast<double>(programs);
  state.counters["recognised_glyphs"] = static_cast<double>(glyphs);
}

}  // namespace

BENCHMARK_CAPTURE(ParseProgram, with_names_and_maps, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseProgram, without_names_or_maps, true)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCorpusPages)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
