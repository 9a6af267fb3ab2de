// The whole conversion of one PDF page to .doc: the fuzzed bytes are a PDF
// file; its first page is read, laid out and written by the .doc writer (the
// conversion is cancelled after that page).
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Lets the first page through and cancels after it.
bool OnePage(void*, int32_t done, int32_t, int32_t) { return done < 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartReader();
  const auto& scratch = fuzzsupport::Scratch();
  const std::string pdf = scratch.Write("page.pdf", data, size);
  const std::string doc = scratch.PathOf("page.doc");
  {
    auto document = std::make_unique<PDFDocument>();
    document->progressCallback = OnePage;
    if (document->Open(pdf)) {
      document->extraCleanup = true;
      document->outputType = 1;
      document->Convert(doc, document->docWriter);
    }
  }
  scratch.Remove("page.doc");
  return 0;
}
