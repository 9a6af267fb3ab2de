// quarnel-printer-properties [--device] [printer]: the printing preferences
// of a printer (its document sheet), or with --device its properties, as
// the printing dialogs show them. OK keeps the preferences as the printer's
// DEVMODE. Exit code 0 for OK, 1 for Cancel, 2 when the sheet cannot be
// shown.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/spooler/PropertySheetHost.h"
#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"

int main(int argc, char** argv) {
  bool device = false;
  std::string printer = spooler::kVirtualPrinterName;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0)
      device = true;
    else
      printer = argv[i];
  }
  auto sheet = device ? spooler::PropertySheetHost::OpenDeviceSheet(printer)
                      : spooler::PropertySheetHost::OpenDocumentSheet(printer, {});
  if (!sheet) {
    std::fprintf(stderr, "The properties of \"%s\" cannot be shown.\n", printer.c_str());
    return 2;
  }
  if (!sheet->RunModal()) return 1;
  if (!device) {
    spooler::PrinterHandle* handle = spooler::OpenPrinter(printer, spooler::PRINTER_ALL_ACCESS);
    const bool kept = handle != nullptr && spooler::SetPrinterDevMode(handle, sheet->DevMode());
    if (handle != nullptr) spooler::ClosePrinter(handle);
    if (!kept) std::fprintf(stderr, "The preferences of \"%s\" could not be kept.\n", printer.c_str());
  }
  return 0;
}
