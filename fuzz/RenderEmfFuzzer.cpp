// The render-driver model's EMF records: the fuzzed bytes are the PDF a
// document was printed to; every page is played and recorded as EMF records
// into an EMF spool file (text and fonts, paths, clips, images through world
// transforms), which is then converted back to PDF as the printer agent
// converts it, so that the records written are read as well.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSpool.h"
#include "platform/spooler/EmfSpoolFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartSpoolConverter();
  const auto& scratch = fuzzsupport::Scratch();
  const std::string pdf = scratch.Write("printed.pdf", data, size);
  const std::string spool = scratch.PathOf("printed.spl");
  std::string error;
  if (spooler::RecordPdfAsSpoolFile(pdf, "printed - fuzz.doc", {}, spool, &error)) {
    fuzzsupport::ConvertSpool(spool, {});
    scratch.Remove("printed.spl");
  }
  scratch.Remove("printed.spl.page");
  return 0;
}
