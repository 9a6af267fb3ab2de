// Font programs: the first byte chooses how the rest is read. 0: straight
// into the font-program reader (FreeType, the character maps, glyph names
// and metrics), then every query the text reader makes of it; 1..6: embedded
// in a PDF font (Type1, TrueType, Type1C, OpenType, CID TrueType, CID CFF)
// whose text the page reader decodes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzSupport.h"
#include "pdfreader/PDFFontCharMap.h"
#include "pdfreader/PDFFontPrograms.h"

namespace {

// Each result is thrown away, since the run only looks for a query that crashes or hangs on a
// program ParseProgram accepted. The loops ask by code, by character, by glyph index and by name.
void QueryProgram(std::span<const uint8_t> program) {
  using namespace fontprogram;
  PDFFontFile file;
  if (!file.ParseProgram(program)) return;
  for (int32_t code = 0; code < 256; ++code) {
    (void)file.SymbolCodeToGlyph(code);
    (void)file.GetCharAdvance(code, code & 1);
    (void)CodeGlyphName(&file, code);
  }
  // 0xF041 lies in the private range where symbol fonts keep "A", and 0x10000 is the first
  // character that no longer fits 16 bits.
  for (int32_t unicode : {0x20, 0x41, 0x61, 0xE9, 0x2022, 0xF041, 0x10000}) (void)file.UnicodeToGlyph(unicode);
  // Starts below the first glyph and runs to 299, so a small font is also asked for indexes it
  // lacks: with 5 glyphs, -1 and 5 to 299.
  for (int32_t glyph = -1; glyph < 300; ++glyph) {
    std::array<int32_t, 4> box{};
    (void)file.GetGlyphMetrics(glyph, &box);
    (void)GlyphName(&file, glyph);
    (void)HasGlyph(&file, glyph);
    (void)GlyphAdvance(&file, glyph);
    (void)GlyphBox(&file, glyph);
  }
  for (const char* name : {"A", "a", "space", "uni0041", "G65", "g3", "a.sc", ".notdef", "", "u1F600", "cid00001"}) {
    bool byName = false;
    (void)file.GetNameMetrics(name, &byName);
    (void)GlyphNameToCode(&file, name);
    (void)GlyphOfName(&file, name);
    (void)MapGlyphName(&file, name);
    (void)FindRecognizedName(&file, name);
  }
  (void)FontSet(&file), (void)Weight(&file), (void)WidthClass(&file), (void)IsFixedPitch(&file);
  (void)HasStraightOutlines(&file), (void)HasItalicAngle(&file), (void)CapHeight(&file), (void)XHeight(&file);
  (void)Panose(&file), (void)SpaceWidth(&file), (void)HasGlyphNames(&file);
}

// The font dictionary (object 5) and its program stream (object 6) for a mode.
std::vector<std::string> FontObjects(int mode, std::string_view program) {
  using fuzzsupport::StreamObject;
  // Ends inside the open descriptor dictionary: each case adds its own font-file key and the
  // closing >>, so a new case must do the same.
  const std::string descriptor =
      "/FontDescriptor << /Type /FontDescriptor /FontName /Fuzzed /Flags 32 /FontBBox [0 -200 1000 900]"
      " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 ";
  const std::string widths = " /FirstChar 0 /LastChar 255 /Widths [" + [] {
    std::string w;
    for (int i = 0; i < 256; ++i) w += "500 ";
    return w;
  }() + "]";
  // The order of the pair matters: OnePagePdf numbers the extra objects from 5, so the font comes
  // first and the stream its descriptor names as 6 0 R second.
  switch (mode) {
    case 1:
      return {"<< /Type /Font /Subtype /Type1 /BaseFont /Fuzzed " + descriptor + "/FontFile 6 0 R >>" + widths + " >>",
              StreamObject("/Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0", program)};
    case 2:
      return {"<< /Type /Font /Subtype /TrueType /BaseFont /Fuzzed " + descriptor + "/FontFile2 6 0 R >>" + widths +
                  " >>",
              StreamObject("/Length1 " + std::to_string(program.size()), program)};
    case 3:
      // /Differences names codes 65 to 67 A, B and C. ShownText draws them as 41, 42 and 43, so
      // these codes go through glyph names.
      return {"<< /Type /Font /Subtype /Type1 /BaseFont /Fuzzed /Encoding << /Differences [65 /A /B /C] >> " +
                  descriptor + "/FontFile3 6 0 R >>" + widths + " >>",
              StreamObject("/Subtype /Type1C", program)};
    case 4:
      return {"<< /Type /Font /Subtype /TrueType /BaseFont /Fuzzed " + descriptor + "/FontFile3 6 0 R >>" + widths +
                  " >>",
              StreamObject("/Subtype /OpenType", program)};
    case 5:
      // Identity twice over: the two-byte code 0005 is CID 5, which is glyph 5 of the TrueType
      // program.
      return {"<< /Type /Font /Subtype /Type0 /BaseFont /Fuzzed /Encoding /Identity-H /DescendantFonts [<< /Type /Font"
              " /Subtype /CIDFontType2 /BaseFont /Fuzzed /CIDToGIDMap /Identity /CIDSystemInfo << /Registry (Adobe)"
              " /Ordering (Identity) /Supplement 0 >> " +
                  descriptor + "/FontFile2 6 0 R >> /DW 500 >>] >>",
              StreamObject("", program)};
    default:
      return {"<< /Type /Font /Subtype /Type0 /BaseFont /Fuzzed /Encoding /Identity-H /DescendantFonts [<< /Type /Font"
              " /Subtype /CIDFontType0 /BaseFont /Fuzzed /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
              " /Supplement 0 >> " +
                  descriptor + "/FontFile3 6 0 R >> /DW 500 >>] >>",
              StreamObject("/Subtype /CIDFontType0C", program)};
  }
}

std::string ShownText(int mode) {
  std::string codes;
  // Identity-H reads two bytes per code, so the composite fonts need four-digit codes where the
  // simple fonts take two-digit ones.
  if (mode >= 5) {
    for (int cid = 0; cid < 64; ++cid) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%04x>", cid);
      codes += hex;
    }
    return "BT /F1 12 Tf 20 700 Td [" + codes + "] TJ ET";
  }
  return "BT /F1 12 Tf 20 700 Td <000102030405060708090A0B0C0D0E0F2021414243616263E9FF> Tj"
         " 3 Tr 0 -20 Td (Hello, world) Tj ET";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Any first byte is usable: 9 gives mode 2, just as 2 does. An input of one byte leaves an empty
  // program, which is still passed on.
  const int mode = data[0] % 7;
  const std::span<const uint8_t> program(data + 1, size - 1);
  if (mode == 0) {
    // ReadFirstPage sets the reader up itself. This path does not go through it, so the setup has
    // to happen here, before the first query.
    fuzzsupport::StartReader();
    QueryProgram(program);
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(program.data()), program.size());
  const std::string path = fuzzsupport::Scratch().Write(
      "font.pdf", fuzzsupport::OnePagePdf(ShownText(mode), "<< /Font << /F1 5 0 R >> >>", FontObjects(mode, bytes)));
  fuzzsupport::ReadFirstPage(path);
  return 0;
}
