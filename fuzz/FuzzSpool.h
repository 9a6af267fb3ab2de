// Converting a fuzzed spool (or a fixed spool with a fuzzed links file) as
// the printer agent does, quietly and without the page pause.
#pragma once

#include <string>

#include "fuzz/FuzzSupport.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "spl2pdf/SpoolConverter.h"

namespace fuzzsupport {

class QuietReceiver : public spl2pdf::SpoolReceiver {
 public:
  void OnSaveProgress(int, int) override {}
  bool IsCancelled() override { return false; }
  void WriteAppLog(const char*) override {}
  void ShowMessage(const char*) override {}
};

// Sets the converter up once per process: a small font folder, no pause,
// the converter's log in the scratch folder.
inline void StartSpoolConverter() {
  static const bool started = [] {
    UseFuzzFontFolder();
    spl2pdf::SetConversionPagePause(false);
    spl2pdf::SetSpl2PdfLogPath(Scratch().PathOf("spl2pdf.log"));
    return true;
  }();
  (void)started;
}

// Converts the spool file (and links file, may be empty) into a PDF that is
// then removed, as is the converter's log.
inline void ConvertSpool(const std::string& spoolPath, const std::string& linksPath) {
  StartSpoolConverter();
  const auto& scratch = Scratch();
  PrintPdfSettings settings;
  QuietReceiver receiver;
  spl2pdf::ConvertSpoolFile(scratch.PathOf("job.pdf").c_str(), &settings, spoolPath.c_str(),
                            linksPath.empty() ? nullptr : linksPath.c_str(), &receiver);
  scratch.Remove("job.pdf");
  scratch.Remove("spl2pdf.log");
}

}  // namespace fuzzsupport
