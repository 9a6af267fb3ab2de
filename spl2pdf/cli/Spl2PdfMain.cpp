// quarnel-spl2pdf IN.spl OUT.pdf: converts an EMF spool file into a PDF with
// the default save settings. Progress goes to standard output, the
// application log lines and messages to standard error.
#include <cstdio>

#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/SpoolConverter.h"

namespace {

class ConsoleSpoolReceiver : public spl2pdf::SpoolReceiver {
 public:
  void OnSaveProgress(int page, int total) override { std::printf("page %d of %d\n", page, total); }
  bool IsCancelled() override { return false; }
  void WriteAppLog(const char* line) override { std::fprintf(stderr, "%s\n", line); }
  void ShowMessage(const char* text) override { std::fprintf(stderr, "%s\n", text); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarnel-spl2pdf IN.spl OUT.pdf\n");
    return 2;
  }
  PrintPdfSettings settings;
  ConsoleSpoolReceiver receiver;
  return spl2pdf::CreatePdfFromSpool(argv[1], argv[2], &settings, nullptr, &receiver) ? 0 : 1;
}
