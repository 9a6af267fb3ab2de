// A printer with one open Letter page for playing records one by one.
#pragma once

#include <string>

#include "EmfFixtureSupport.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "tests/support/TestFiles.h"

namespace emffixture {

// Points the font folder of this test process at a small fixed set of
// Debian's fonts (Liberation Sans, Serif, Mono and Sans Narrow, DejaVu Sans
// and a ".fon" copy that must be ignored), so that font choice is the same on
// every machine and the installed-font list is quick to build. Call before
// the first printer is made; later calls do nothing.
void UseTestFontFolder();

class PlaybackPrinter {
 public:
  PlaybackPrinter() {
    UseTestFontFolder();
    spl2pdf::SetSpl2PdfLogPath(log().string());
    printer.SetPagePause(false);
    printer.CreateDocument();
    printer.BeginPage(612 * 65536, 792 * 65536);
  }
  ~PlaybackPrinter() { spl2pdf::SetSpl2PdfLogPath(""); }

  void Play(const Bytes& record) {
    printer.PlayRecord({reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}, index++);
  }
  void Play(std::uint32_t type, std::initializer_list<std::int32_t> words) { Play(Words(type, words)); }
  // Plays every record of an EMF page, as the record loop reads them.
  void PlayPage(const Bytes& emf);
  std::string Log() const { return testsupport::ReadFile(log()); }
  const std::string& content() const { return printer.pageContent(); }

  testsupport::TempFolder dir{"spl2pdf-play"};
  spl2pdf::PDFPrinter printer;

 private:
  std::filesystem::path log() const { return dir / "spl2pdf.log"; }
  int index = 0;
};

// The path part of a content stream: the lines of path construction and
// painting operators, without the graphics state around them.
std::string PathOps(const std::string& content);

}  // namespace emffixture
