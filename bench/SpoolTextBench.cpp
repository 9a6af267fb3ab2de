// Speed of the spool converter's text: pages of 60 lines of 80 characters
// played into a PDF, and the document saved with its font subsets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace {

using Record = std::vector<std::uint8_t>;

// Appends the value low byte first whatever the host's byte order, so 0x3F800000 goes in as 00 00
// 80 3F.
void Put(Record& r, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Takes the data by value so it can pad it in place to a multiple of 4. The size field counts the
// 8-byte header and the padding: 6 bytes of data are padded to 8 and give a size of 16.
Record Finish(std::uint32_t type, Record data) {
  while (data.size() % 4) data.push_back(0);
  Record r;
  Put(r, type);
  Put(r, static_cast<std::uint32_t>(8 + data.size()));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Record Font(std::uint32_t index, const std::u16string& face, std::int32_t weight) {
  Record d;
  Put(d, index);
  for (std::int32_t v : {-42, 0, 0, 0, weight}) Put(d, static_cast<std::uint32_t>(v));
  for (int i = 0; i < 8; ++i) d.push_back(0);
  // The face name always fills 32 UTF-16 units: shorter names are padded with zeros, longer ones
  // cut, and one of 32 or more leaves no terminating zero.
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t c = i < face.size() ? face[i] : 0;
    d.push_back(static_cast<std::uint8_t>(c));
    d.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return Finish(82, d);
}

Record Text(std::int32_t x, std::int32_t y, const std::u16string& text) {
  Record d;
  for (int i = 0; i < 4; ++i) Put(d, 0);
  Put(d, 1);
  Put(d, 0x3F800000);
  Put(d, 0x3F800000);
  Put(d, static_cast<std::uint32_t>(x));
  Put(d, static_cast<std::uint32_t>(y));
  Put(d, static_cast<std::uint32_t>(text.size()));
  // Byte offset of the characters from the record's start: the 8-byte header plus the 17 four-byte
  // values put here. Adding or removing a value before the text changes it.
  Put(d, 76);
  Put(d, 0);
  for (int i = 0; i < 4; ++i) Put(d, 0);
  Put(d, 0);  // no Dx array
  for (char16_t c : text) {
    d.push_back(static_cast<std::uint8_t>(c));
    d.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return Finish(84, d);
}

std::vector<Record> PageRecords() {
  std::vector<Record> records = {Font(1, u"Arial", 400), Font(2, u"Times New Roman", 700)};
  const std::u16string line =
      u"The quick brown fox jumps over the lazy dog while the spool converter keeps up.";
  // Lines alternate between the two fonts by index, 1 for even i and 2 for odd, so the font
  // records must come first.
  for (int i = 0; i < 60; ++i) {
    Record select;
    Put(select, static_cast<std::uint32_t>(1 + i % 2));
    records.push_back(Finish(37, select));
    records.push_back(Text(300, 300 + 100 * i, line));
  }
  return records;
}

void Play(spl2pdf::PDFPrinter& printer, const std::vector<Record>& records) {
  int index = 0;
  for (const Record& r : records) printer.PlayRecord(r, index++);
}

void BM_TextPages(benchmark::State& state) {
  spl2pdf::SetSpl2PdfLogPath("/dev/null");
  const std::vector<Record> records = PageRecords();
  const std::string out = (std::filesystem::temp_directory_path() / "bench-spool-text.pdf").string();
  // A new printer per iteration keeps fonts and pages from carrying over; building the records
  // stays outside the timing, saving is inside.
  for (auto _ : state) {
    spl2pdf::PDFPrinter printer;
    printer.SetPagePause(false);
    printer.CreateDocument();
    for (int page = 0; page < state.range(0); ++page) {
      printer.BeginPage(612 * 65536, 792 * 65536);
      Play(printer, records);
      printer.EndPage();
    }
    benchmark::DoNotOptimize(printer.SaveDocument(out.c_str(), nullptr, nullptr));
  }
  std::filesystem::remove(out);
  state.SetItemsProcessed(state.iterations() * state.range(0) * 60 * 80);
}
BENCHMARK(BM_TextPages)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
