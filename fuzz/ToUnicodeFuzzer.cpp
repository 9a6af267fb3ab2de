// ToUnicode CMaps and embedded encoding CMaps: the first byte chooses the
// font the rest is attached to, and the page reader decodes the font's text
// through it. 0: a simple font's /ToUnicode; 1: a CID font's /ToUnicode over
// Identity-H; 2: a CID font's /Encoding stream (which the text's codes are
// split by), with the same bytes as its /ToUnicode.
#include <cstdint>
#include <string>

#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char* const kCidFont =
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe)"
    " /Ordering (Identity) /Supplement 0 >> /W [0 [500 600] 10 20 700] /DW 1000 >>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  const std::string_view cmap(reinterpret_cast<const char*>(data + 1), size - 1);
  using fuzzsupport::StreamObject;
  std::vector<std::string> objects;
  std::string text;
  switch (mode) {
    case 0:
      objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", StreamObject("", cmap)};
      text = "<000102202141426162E9FF>";
      break;
    case 1:
      objects = {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /ToUnicode 6 0 R"
                 " /DescendantFonts [" + std::string(kCidFont) + "] >>",
                 StreamObject("", cmap)};
      text = "<0000000100020003002000410042FFFFD800DC00>";
      break;
    default:
      objects = {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 6 0 R /ToUnicode 6 0 R"
                 " /DescendantFonts [" + std::string(kCidFont) + "] >>",
                 StreamObject("/Type /CMap /CMapName /Fuzzed /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
                              " /Supplement 0 >>",
                              cmap)};
      text = "<00010203202141428140FFFF0000000000>";
      break;
  }
  const std::string content = "BT /F1 12 Tf 20 700 Td " + text + " Tj 0 -20 Td [" + text + " -250 " + text +
                              "] TJ 1 0 0 1 20 600 Tm 7 Tr " + text + " Tj ET";
  const std::string path =
      fuzzsupport::Scratch().Write("cmap.pdf", fuzzsupport::OnePagePdf(content, "<< /Font << /F1 5 0 R >> >>", objects));
  fuzzsupport::ReadFirstPage(path);
  return 0;
}
