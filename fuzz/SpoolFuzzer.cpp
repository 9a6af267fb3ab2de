// The EMF spool reader and playback: the fuzzed bytes are an EMFSPOOL file,
// converted to PDF as the printer agent converts it (two passes over the
// file; every page's EMF records played through the PDF printer: paths,
// clipping, regions, text and fonts, bitmaps).
#include <cstdint>

#include "fuzz/FuzzSpool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::ConvertSpool(fuzzsupport::Scratch().Write("job.spl", data, size), {});
  return 0;
}
