// The EMF spool reader and playback: the fuzzed bytes are an EMFSPOOL file,
// converted to PDF as the printer agent converts it (two passes over the
// file; every page's EMF records played through the PDF printer: paths,
// clipping, regions, text and fonts, bitmaps).
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "spl2pdf/SpoolConverter.h"

namespace {

class QuietReceiver : public spl2pdf::SpoolReceiver {
 public:
  void OnSaveProgress(int, int) override {}
  bool IsCancelled() override { return false; }
  void WriteAppLog(const char*) override {}
  void ShowMessage(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseFuzzFontFolder();
  spl2pdf::SetConversionPagePause(false);
  const auto& scratch = fuzzsupport::Scratch();
  spl2pdf::SetSpl2PdfLogPath(scratch.PathOf("spl2pdf.log"));
  const std::string spool = scratch.Write("job.spl", data, size);
  PrintPdfSettings settings;
  QuietReceiver receiver;
  spl2pdf::ConvertSpoolFile(scratch.PathOf("job.pdf").c_str(), &settings, spool.c_str(), nullptr, &receiver);
  scratch.Remove("job.pdf");
  scratch.Remove("spl2pdf.log");
  return 0;
}
