// Writes the fuzz targets' committed seeds into tests/fuzz/<target>/seeds/:
// small inputs of our own, each showing the reader one kind of thing it
// takes, and our own reproductions of faults that fuzzing found (crashes/).
// The long runs add inputs drawn from the sample corpus (make_corpus.py).
// Run by hand after a change of an input format:
//   build/bin/fuzz-make-seeds tests/fuzz
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/OcrPackage.h"
#include "app/window/QuarnelApp.h"
#include "app/window/Resource.h"
#include "fuzz/FuzzSupport.h"
#include "platform/image/Image.h"
#include "platform/ui/WindowChannel.h"
#include "platform/win/Registry.h"
#include "printerui/DevMode.h"
#include "spl2pdf/LinksFile.h"
#include "tests/pdfreader/TrueTypeFixtureSupport.h"
#include "tests/spl2pdf/BitmapFixtureSupport.h"
#include "tests/spl2pdf/EmfFixtureSupport.h"

namespace fs = std::filesystem;

namespace {

// Set by main from its argument before the first seed function runs. Those functions take no
// arguments and reach the output only through Put, which builds its paths under this folder.
fs::path root;

// Writes one seed to root/target/folder/name, making the folders as needed. A second run replaces
// files of the same name, but a seed that is renamed or dropped here leaves its old file behind.
// The bytes may hold zeros, provided the caller built the string with an explicit length.
void Put(const std::string& target, const std::string& name, const std::string& bytes,
         const char* folder = "seeds") {
  const fs::path dir = root / target / folder;
  fs::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed by the end of this statement.
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Prepends the selector byte that a target with several input kinds takes off the front. Mode(5,
// ttf) is the byte 5 and then the font, which the font target reads as a CID TrueType program.
// Seeds for targets fed a bare content stream, PDF, spool or links file go to Put without it.
std::string Mode(int mode, const std::string& rest) { return std::string(1, static_cast<char>(mode)) + rest; }

// These seeds are bare operators with no PDF around them, so resource names such as /F1, /Im1 or
// /CS1 are used here but not defined.
void ContentSeeds() {
  Put("content_stream", "text", "BT /F1 12 Tf 1 0 0 1 72 700 Tm 2 Tc 3 Tw 90 Tz 14 TL 1 Ts (Hello) Tj T* [(A) -120 (B)] TJ"
      " (line) ' 1 2 (quote) \" /F2 10 Tf (AB) Tj /F3 9 Tf <00010002> Tj 7 Tr (clip) Tj ET");
  Put("content_stream", "paths", "q 2 w 1 J 1 j 4 M [3 2] 0 d 1 0 0 RG 0 0 1 rg 10 10 m 100 10 l 100 100 50 150 10 100 c"
      " 20 20 v 30 30 y h S 0 0 50 50 re f* 5 5 m 40 40 l B b* n 0 0 100 100 re W n Q");
  // The inline data has to match its dictionary: 2 by 2 pixels of 8 bits are four bytes, hence
  // eight hex digits before the >. The 4 by 1 mask needs four bits, padded to the single byte
  // 0x0F.
  Put("content_stream", "images", "q 100 0 0 100 50 50 cm /Im1 Do Q q 20 0 0 20 0 0 cm /Im2 Do Q"
      " BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF00FF> EI BI /W 4 /H 1 /IM true ID \x0F EI");
  Put("content_stream", "forms", "/GS1 gs /Fm1 Do q 0.5 0 0 0.5 0 0 cm /Fm2 Do Q /GS2 gs /Fm1 Do");
  Put("content_stream", "colour", "/CS1 cs 1 scn /CS2 CS 0.5 SCN /CS3 cs 0.1 0.2 0.3 /P1 scn 0 0 10 10 re f"
      " /Pattern cs /P2 scn 0 0 50 50 re f /CS4 cs 0.2 0.3 sc /CS5 cs 1 1 1 sc /CS6 cs 50 0 0 sc"
      " 0.1 0.2 0.3 0.4 k 0.5 G /Sh1 sh /Relative ri 50 i");
  // The unknown operator stands between BX and EX, which tell a reader to pass over operators it
  // does not know. The end has three q and two Q, so one saved state is still open when the stream
  // stops.
  Put("content_stream", "marked", "/OC /MC1 BDC 0 0 m 10 10 l S EMC /Span << /ActualText (x) >> BDC BT /F1 9 Tf (y) Tj"
      " ET EMC /Tag BMC /P MP /P << /A 1 >> DP EMC BX /unknown 1 2 foo EX q q q Q Q");
  Put("content_stream", "type3", "BT /F2 20 Tf 100 100 Td (ABAB) Tj 3 Tr (AB) Tj ET");
}

// A PDF seed serves the page conversion and the render driver's recording.
void PutPdf(const std::string& name, const std::string& pdf) {
  Put("pdf_page", name, pdf);
  Put("render_emf", name, pdf);
}

void PdfPageSeeds() {
  using fuzzsupport::StreamObject;
  // The last two rectangles share the edge at x = 390 (290 to 390 and 390 to 490), with "Cell"
  // inside the first, so they look like a table row of two cells.
  PutPdf("text-path-image",
      fuzzsupport::OnePagePdf(
          "BT /F1 12 Tf 72 720 Td (Quarnel fuzz seed: a paragraph of text) Tj 0 -14 Td (on two lines.) Tj ET"
          " 72 600 m 500 600 l S 72 500 200 50 re f q 100 0 0 80 72 380 cm /Im1 Do Q"
          " BT /F1 10 Tf 300 380 Td (Cell) Tj ET 290 370 100 30 re S 390 370 100 30 re S",
          "<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >>",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
           StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        "\x00\xFF\xFF\x00")}));
  // A link and a widget with an appearance stream; a rotated crop box.
  const std::string content = "BT /F1 12 Tf 72 700 Td (Link) Tj ET";
  // An object's number is its place in this list, counted from 1: the widget's /N 8 0 R is the
  // eighth entry. Inserting an entry shifts the later ones, and the references must follow. The
  // form's box of 128 by 20 equals the widget's rectangle (72 to 200, 600 to 620), so the
  // appearance is drawn unscaled.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [10 10 600 780] /Rotate 90"
      " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R /Annots [6 0 R 7 0 R] >>",
      StreamObject("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Link /Rect [72 695 110 712] /A << /S /URI /URI (https://example.org/) >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 600 200 620] /V (field) /AP << /N 8 0 R >> >>",
      StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 128 20] /Resources << /Font << /F1 5 0 R >> >>",
                   "BT /F1 10 Tf 2 5 Td (field) Tj ET"),
  };
  PutPdf("annotations", testsupport::BuildPdf(objects));
}

// What the render driver records beyond a plain page: clips inside saved
// states, dashed strokes with caps and joins, text in several fonts and
// sizes with character spacing, a turned image with a soft mask (recorded
// with alpha), even-odd fills, and a second page of another size.
void RenderSeeds() {
  using fuzzsupport::StreamObject;
  // Both pages share the resources in object 7. The image matrix is a pure turn, as 0.8 squared
  // plus 0.6 squared is 1, and the second cm gives the size of 120 by 90. The pixel strings carry
  // their lengths, 12 bytes of RGB and 4 of mask, because a plain literal would end at its first
  // zero byte.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 7 0 R /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 270 /Resources 7 0 R /Contents 6 0 R >>",
      StreamObject("", "q 72 72 300 300 re W n 3 w 1 J 2 j [6 3] 0 d 1 0 0 RG 72 100 m 400 350 l S Q"
                       " q 0 0 1 rg 100 500 m 300 700 l 100 700 l 300 500 l h f* Q"
                       " BT /F1 14 Tf 2 Tc 72 740 Td (Printed text) Tj /F2 9 Tf 0 -20 Td (in a second font) Tj ET"
                       " q 0.8 0.6 -0.6 0.8 350 400 cm 120 0 0 90 0 0 cm /Im1 Do Q"),
      StreamObject("", "BT /F1 20 Tf 20 350 Td (Page two) Tj ET 0.5 g 20 20 100 100 re f"),
      "<< /Font << /F1 8 0 R /F2 9 0 R >> /XObject << /Im1 10 0 R >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>",
      StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"
                   " /SMask 11 0 R",
                   std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)),
      StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                   std::string("\xFF\x80\x40\x00", 4)),
  };
  Put("render_emf", "clips-dashes-fonts-alpha-two-pages", testsupport::BuildPdf(objects));
}

// Returns the description of a font, not its bytes, so that callers can change single fields
// before they call Build.
testsupport::TrueTypeFixture SeedFont() {
  testsupport::TrueTypeFixture font;
  font.glyphCount = 5;
  // One entry per glyph, in the order of glyphNames: .notdef and space have no outline. This list
  // and the names must stay as long as glyphCount.
  font.rectangles = {false, true, true, false, true};
  // Platform, encoding, then pairs of character and glyph: a Windows Unicode map and a smaller
  // Macintosh one. 0x41 leads to glyph 1 in both, while "a" is found only through the first.
  font.charMaps = {{3, 1, {{0x20, 3}, {0x41, 1}, {0x42, 2}, {0x61, 4}}}, {1, 0, {{0x41, 1}, {0x42, 2}}}};
  font.glyphNames = {".notdef", "A", "B", "space", "a"};
  // The last two numbers before each text are the language and the name identifier, 1 for the
  // family and 2 for the style. Windows name records hold big-endian UTF-16, hence the conversion.
  font.names = {{3, 1, 1033, 1, testsupport::Utf16Be(u"Seed")}, {3, 1, 1033, 2, testsupport::Utf16Be(u"Regular")}};
  return font;
}

void FontSeeds() {
  // The same bytes serve three modes, so the direct reader, the simple PDF font and the CID font
  // all start from one valid program.
  const std::string ttf = SeedFont().Build();
  Put("font_program", "direct-truetype", Mode(0, ttf));
  Put("font_program", "pdf-truetype", Mode(2, ttf));
  Put("font_program", "pdf-cid-truetype", Mode(5, ttf));
  testsupport::TrueTypeFixture symbol = SeedFont();
  // A Windows symbol map holds its codes from 0xF000 up: 0xF041 is code 0x41, or 65, and leads to
  // glyph 1, which the next line names G65. G97 has no entry in the map and can be reached only by
  // name or index.
  symbol.charMaps = {{3, 0, {{0xF020, 3}, {0xF041, 1}, {0xF042, 2}}}};
  symbol.glyphNames = {".notdef", "G65", "G66", "G32", "G97"};
  Put("font_program", "direct-symbol", Mode(0, symbol.Build()));
  Put("font_program", "direct-collection", Mode(0, testsupport::BuildTrueTypeCollection({SeedFont(), symbol})));
  // Found by fuzzing: an advance of 79 em overflowed the 16-bit widths.
  testsupport::TrueTypeFixture wide = SeedFont();
  // With 16 units to the em, an advance of 1264 is 79 em, or 79000 in the thousandths that PDF
  // widths use, more than 16 bits can hold.
  wide.unitsPerEm = 16;
  wide.advances = {16, 1264, 1264, 8, 8};
  Put("font_program", "advance-beyond-width-range", Mode(2, wide.Build()), "crashes");
  // Found by fuzzing: glyphs of dozens of ems, named "G" and a number so
  // that they are recognised, were rendered at full size.
  testsupport::TrueTypeFixture huge;
  huge.unitsPerEm = 16;
  huge.glyphCount = 64;
  huge.rectangles.assign(64, true);
  huge.glyphNames.push_back(".notdef");
  // Glyph 1 becomes G33 and glyph 63 becomes G95. With .notdef that makes 64 names, one for each
  // glyph.
  for (int g = 1; g < 64; ++g) huge.glyphNames.push_back("G" + std::to_string(g + 32));
  Put("font_program", "huge-glyphs-recognised", Mode(0, huge.Build()), "crashes");
}

void ToUnicodeSeeds() {
  const std::string head =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe)"
      " /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n";
  const std::string tail = "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  // <02> stands for two characters, "fi", and <20> for a surrogate pair, U+1F600. The range counts
  // up from its start: <41> becomes "a" and <5A>, 25 further on, becomes "z".
  Put("tounicode", "simple-bfchar",
      Mode(0, head + "1 begincodespacerange <00> <FF> endcodespacerange\n"
                     "3 beginbfchar <01> <0041> <02> <00660069> <20> <D83DDE00> endbfchar\n"
                     "1 beginbfrange <41> <5A> <0061> endbfrange\n" + tail));
  // Shows both forms of a range. The first counts up, so <0021> becomes U+0041; the second lists a
  // target for each of its three codes, and the last of them, <0102>, becomes the two characters
  // "CD".
  Put("tounicode", "cid-bfrange",
      Mode(1, head + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                     "2 beginbfrange <0000> <00FF> <0020> <0100> <0102> [<0041> <0042> <00430044>] endbfrange\n"
                     "1 beginbfchar <FFFF> <FFFD> endbfchar\n" + tail));
  // Mixes code lengths: bytes 00 to 80 stand alone, while 8140 to FFFF take two bytes. The CID
  // range starts at 1, so code 0x41 (65) becomes CID 66. It has its own opening because the shared
  // head describes a ToUnicode map.
  Put("tounicode", "encoding-mixed",
      Mode(2, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Fuzzed def /WMode 0 def\n"
              "2 begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange\n"
              "1 begincidrange <00> <80> 1 endcidrange\n1 begincidchar <8140> 633 endcidchar\n"
              "1 beginnotdefrange <81> <81> 1 endnotdefrange\n" + tail));
}

void ImageSeeds() {
  // The odd sizes bring in row padding: 5 pixels of 24 bits are 15 bytes, which a BMP row pads to
  // 16. The 9 pixels of the 1-bit image below run one bit into a second byte.
  auto rgb = imaging::Image::Create(5, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) rgb->SetPixelColor(x, y, {static_cast<uint8_t>(50 * x), static_cast<uint8_t>(80 * y), 7});
  auto palette = imaging::Image::Create(6, 4, 8);
  // The largest index is 5 * 40 + 3 = 203, so the values fit a byte, and no two pixels share one.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) palette->SetPixelIndex(x, y, static_cast<uint8_t>(x * 40 + y));
  palette->SetTransColor(imaging::Rgb{0, 0, 0});
  auto mono = imaging::Image::Create(9, 2, 1);
  mono->SetPixelIndex(3, 1, 1);
  // An encoder that returns nothing gives an empty string, and the seed is then its mode byte
  // alone.
  auto asString = [](const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  Put("image_decode", "bmp-24", Mode(0, asString(rgb->Encode(imaging::Format::kBmp))));
  Put("image_decode", "bmp-1", Mode(0, asString(mono->Encode(imaging::Format::kBmp))));
  Put("image_decode", "gif-8", Mode(1, asString(palette->Encode(imaging::Format::kGif))));
  Put("image_decode", "jpeg", Mode(2, asString(rgb->Encode(imaging::Format::kJpeg))));
  imaging::JpegOptions progressive;
  progressive.progressive = true;
  Put("image_decode", "jpeg-progressive", Mode(2, asString(rgb->EncodeJpeg(progressive))));
  Put("image_decode", "png-24", Mode(3, asString(rgb->Encode(imaging::Format::kPng))));
  Put("image_decode", "png-palette", Mode(3, asString(palette->Encode(imaging::Format::kPng))));
  // The alpha channel is added only now, after the BMP, JPEG and plain PNG seeds were encoded from
  // the same image. Moved up, it would be part of their input too.
  rgb->AlphaCreate();
  rgb->AlphaSet(1, 1, 10);
  Put("image_decode", "png-alpha", Mode(3, asString(rgb->Encode(imaging::Format::kPng))));
  const auto dib = palette->PackedDib();
  Put("image_decode", "dib-8", Mode(4, std::string(dib.begin(), dib.end())));
}

void SpoolSeeds() {
  using namespace emffixture;
  EmfPage paths = EmfPage::Letter600();
  paths.CreatePen(1, 0, 20, 0x0000FF).CreateBrush(2, 0, 0x00FF00).Select(1).Select(2);
  paths.Rectangle(100, 100, 900, 600).Add(42, {1000, 100, 1500, 500}).Add(44, {100, 700, 600, 1000, 50, 50});
  paths.Poly(4, {{100, 1200}, {800, 1300}, {400, 1600}}).Poly(3, {{1000, 1200}, {1500, 1300}, {1200, 1700}}, true);
  paths.Poly(2, {{100, 2000}, {300, 1800}, {500, 2200}, {700, 2000}});
  paths.Add(59, {}).Add(27, {2000, 2000}).Add(54, {2500, 2000}).Add(55, {2000, 2000, 3000, 3000, 2500, 2000, 2000, 2500})
      .Add(61, {}).Add(60, {}).Add(63, {0, 0, 0, 0});
  paths.Add(45, {3000, 100, 3500, 600, 3500, 350, 3000, 350}).Add(47, {3000, 700, 3500, 1200, 3500, 950, 3000, 950});
  paths.Add(19, {2}).Add(40, {2});

  EmfPage clip = EmfPage::Letter600();
  clip.Add(33, {}).Add(30, {100, 100, 2000, 2000}).Add(35, {0x3F800000, 0, 0, 0x3F800000, 0x42C80000, 0});
  clip.Add(36, {0x3F000000, 0, 0, 0x3F000000, 0, 0, 2});
  // EXTSELECTCLIPRGN: RGNDATA of two rectangles, RGN_AND.
  clip.Add(75, {32 + 32, 1, 32, 1, 2, 32, 0, 0, 1500, 1500, 0, 0, 500, 500, 1000, 1000, 1500, 1500});
  clip.CreateBrush(1, 0, 0xFF0000).Select(1).Rectangle(0, 0, 3000, 3000);
  clip.Add(59, {}).Add(42, {200, 200, 800, 800}).Add(60, {}).Add(67, {1}).Rectangle(0, 0, 3000, 3000);
  clip.Add(34, {-1}).Add(9, {1000, 1000}).Add(11, {500, 500}).Add(17, {8}).Rectangle(0, 0, 200, 200);

  EmfPage text = EmfPage::Letter600();
  text.Add(ExtCreateFont(1, Font{})).Select(1).Add(24, {0x112233}).Add(22, {24});
  TextOut plain;
  plain.x = 300, plain.y = 300, plain.text = u"Spool text";
  TextOut spaced = plain;
  // The copy keeps the x of the plain text. dx holds one advance per character, so its two entries
  // must match the two characters of the text.
  spaced.y = 600, spaced.text = u"Dx", spaced.dx = {120, 130}, spaced.options = 0x10;
  text.Add(ExtTextOutW(plain)).Add(ExtTextOutW(spaced));
  Font rotated;
  // The escapement counts tenths of a degree, so 900 turns the text by 90 degrees.
  rotated.face = u"Times New Roman", rotated.escapement = 900, rotated.weight = 700, rotated.italic = 1;
  text.Add(ExtCreateFont(2, rotated)).Select(2);
  TextOut vertical = plain;
  vertical.x = 2000, vertical.text = u"\u00e9t\u00e9 \u65e5\u672c";
  text.Add(ExtTextOutW(vertical));

  EmfPage bitmaps = EmfPage::Letter600();
  int y = 100;
  // Each bitmap is 300 high and the next starts 400 further on, so the six do not overlap.
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // The 8-bit bitmap alone gets a negative height, which in a DIB means that its rows run from
    // the top down. Depths up to 8 bits take a palette of two colours; the deeper ones hold their
    // colours directly.
    const TestDib dib = MakeDib(6, bits == 8 ? -3 : 3, bits, [](int x, int yy) { return (x + yy) % 2 ? 0xFFFFFFu : 1u; },
                                bits <= 8 ? std::vector<std::uint32_t>{0x000000, 0xFFFFFF} : std::vector<std::uint32_t>{});
    bitmaps.Add(StretchDIBits(100, y, 600, 300, dib));
    y += 400;
  }

  SpoolFile all;
  all.Devmode(220, 600, 600).Page(paths.Finish()).Page(clip.Finish()).Page(text.Finish()).Page(bitmaps.Finish());
  Put("spool", "four-pages", all.bytes());
  // Each page is also written alone, without the devmode record, so that one kind of record can be
  // varied in a short input. Finish has by then been called on it once already, so it must stay
  // callable a second time.
  for (auto [name, page] : {std::pair{"paths", &paths}, {"clip", &clip}, {"text", &text}, {"bitmaps", &bitmaps}}) {
    SpoolFile one;
    one.Page(page->Finish());
    Put("spool", name, one.bytes());
  }
}

void LinksSeeds() {
  auto link = [](const char* text, const char* address, std::uint32_t marker) {
    // The braces zero the whole record and strncpy stops one byte short of each field, so even a
    // text that is too long stays terminated.
    spl2pdf::DOC_HYPERLINK_INFO l{};
    std::strncpy(l.text, text, sizeof l.text - 1);
    std::strncpy(l.address, address, sizeof l.address - 1);
    l.originalColor = 0xFF0000;
    l.markerColor = marker;
    return l;
  };
  // Marker colours have to come from kColors in the links target, since that is what its spool
  // draws with. Page 1 draws 0x234567 on its second line and 0x345678 on its third, so this link
  // stands just before its target.
  spl2pdf::DOC_HYPERLINK_INFO internal = link("see there", "", 0x234567);
  std::strncpy(internal.subAddress, "Chapter2", sizeof internal.subAddress - 1);
  internal.internal = 1;
  internal.targetMarkerColor = 0x345678;
  // The target drawn after a link to it (0x456789 on page 2 links to 0x123456).
  spl2pdf::DOC_HYPERLINK_INFO later = internal;
  later.markerColor = 0x456789;
  later.targetMarkerColor = 0x123456;
  const std::string path = (fs::temp_directory_path() / "quarnel-links-seed.tmp").string();
  // WriteLinksFile writes to a path, so each seed goes through a temporary file, is read back into
  // Put and is then removed.
  auto write = [&](const char* name, const std::vector<spl2pdf::DOC_HYPERLINK_INFO>& links) {
    spl2pdf::WriteLinksFile(path, links);
    std::ifstream in(path, std::ios::binary);
    Put("links_file", name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    fs::remove(path);
  };
  write("external", {link("Example", "https://example.org/", 0x123456)});
  write("internal", {internal, later});
  write("mixed", {link("Example", "mailto:a@example.org", 0x123456), internal, link("Other", "file:///x", 0x000000)});
}

void RegistrySeeds() {
  // One value is four type bytes, lowest first, then a length byte and the data: type 4 with four
  // bytes takes 9 bytes in all. The single length byte limits the data to 255 bytes.
  auto value = [](std::uint32_t type, const std::string& bytes) {
    std::string v;
    for (int i = 0; i < 4; ++i) v += static_cast<char>(type >> (8 * i));
    return v + static_cast<char>(bytes.size()) + bytes;
  };
  // Puts a zero after each ASCII character and ends with a two-byte zero: "42" becomes 34 00 32 00
  // 00 00.
  auto utf16 = [](const std::string& ascii) {
    std::string s;
    for (char c : ascii) s += c, s += '\0';
    return s + std::string(2, '\0');
  };
  Put("registry", "values", Mode(0, value(1, utf16("/tmp/a.pdf")) + value(1, utf16("/tmp/a.doc")) +
                                        value(4, std::string("\x01\x00\x00\x00", 4)) + value(1, utf16("42")) +
                                        value(7, utf16("one") + utf16("two")) + value(3, "\x01\x02\x03") +
                                        value(11, std::string(8, '\x7f')) + value(1, "\x41\x00\x42")));
  // A database as the registry writes it.
  const std::string db = (fs::temp_directory_path() / "quarnel-registry-seed.db").string();
  // A file left by an interrupted run would add its old content to the seed.
  fs::remove(db);
  // This has to come before Create, so that the key and its values go into the temporary database.
  win::SetRegistryPath(db);
  if (auto key = win::RegistryKey::Create(win::RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel\\DocCache")) {
    key->SetString("0_pdf", "/tmp/a.pdf");
    key->SetString("0_doc", "/tmp/a.doc");
    key->SetDword("1_pdf", 7);
  }
  win::SetRegistryPath("");
  std::ifstream in(db, std::ios::binary);
  Put("registry", "database", Mode(1, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
  // SQLite can keep -wal and -shm files beside a database. Removing one that does not exist is no
  // error.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db + suffix);
}

}  // namespace

// The virtual printer's inputs: DEVMODEs (the driver's own turned to A4
// landscape at 90 %, and one cut short of its paper fields), profile values
// of each type, and command lines as the render driver sends them (and one
// with its quote left open).
void PrinterDriverSeeds() {
  printerui::DEVMODEW devMode;
  printerui::SetDefaultDevMode(&devMode);
  devMode.dmOrientation = 2;
  devMode.dmScale = 90;
  devMode.dmPaperSize = 9;
  // dmFields says which members of a DEVMODE count, so the three values set above need their bits.
  // The |= keeps the bits that the defaults already set.
  devMode.dmFields |= spooler::DM_ORIENTATION | spooler::DM_SCALE | spooler::DM_PAPERSIZE;
  const std::string whole(reinterpret_cast<const char*>(&devMode), sizeof devMode);
  Put("printer_driver", "devmode-a4-landscape", Mode(0, whole + std::string(1, '\0')));
  Put("printer_driver", "devmode-short", Mode(0, whole.substr(0, 80)));
  std::string values;
  // Uses the layout of the registry values, type, length byte and data, but appends straight to
  // the shared string, so the order of the calls is the order in the seed.
  auto value = [&](std::uint32_t type, const std::string& bytes) {
    for (int i = 0; i < 4; ++i) values.push_back(static_cast<char>(type >> (8 * i)));
    values.push_back(static_cast<char>(bytes.size()));
    values += bytes;
  };
  // The length is given because the text is full of zeros: six characters and a terminator, two
  // bytes each, make 14.
  value(1, std::string("A\0u\0t\0h\0o\0r\0\0\0", 14));
  value(4, std::string("\x01\0\0\0", 4));
  value(3, std::string(64, '\x5A'));
  value(4, std::string("\xFF\xFF\xFF\xFF", 4));
  // Three bytes are one and a half UTF-16 units, under the same type as the well-formed text
  // above.
  value(1, "odd");
  value(3, std::string(63, '\x01'));
  Put("printer_driver", "profile-values", Mode(1, values));
  // Writes each unit low byte first, so U+00E9 becomes E9 00.
  auto commandLine = [](const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
  };
  Put("printer_driver", "command-line", Mode(2, commandLine(u"\"/var/spool/quarnel/00012.SPL\"" + std::u16string(1, 0))));
  // This one also lacks the terminating zero, and the extra byte at its end makes the length odd.
  Put("printer_driver", "command-line-open-quote", Mode(2, commandLine(u"\"/tmp/job \u00E9t\u00E9.SPL") + "\x01"));
}

// OCR packages: one as we publish it (folders, the library, language data,
// a name long enough for the ustar prefix), and the refusals (a name that
// climbs out, a symbolic link).
void OcrPackageSeeds() {
  const fs::path scratch = fs::temp_directory_path() / ("quarnel-seeds-" + std::to_string(::getpid()) + ".tar");
  // If the archive cannot be written, no seed is put, rather than an empty or old one.
  auto put = [&](const std::string& name, const std::vector<TarEntry>& entries) {
    if (!WriteTarArchive(scratch.string(), entries)) return;
    std::ifstream in(scratch, std::ios::binary);
    Put("ocr_package", name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  };
  auto file = [](const std::string& name, const std::string& bytes) {
    TarEntry entry;
    entry.name = name;
    entry.data.assign(bytes.begin(), bytes.end());
    return entry;
  };
  TarEntry folder;
  folder.name = "tessdata";
  // In a tar header the type '5' marks a folder and '2', used further down, a symbolic link.
  folder.type = '5';
  folder.mode = 0755;
  // Three such folders, their slashes and eng.config make 133 characters, more than the 100 of the
  // ustar name field. The path has to be split at a slash, for example 81 characters of prefix and
  // 51 of name.
  const std::string deep(40, 'd');
  // The literal is split after \x7F because the E that follows is a hex digit and would be taken
  // into the escape.
  put("package", {folder, file("libquarnel-ocr.so", "\x7F" "ELF plug-in"), file("tessdata/eng.traineddata", "data"),
                  file(deep + "/" + deep + "/" + deep + "/eng.config", "tessedit 1")});
  put("climbs-out", {file("../outside", "x")});
  TarEntry link = file("tessdata", "");
  link.type = '2';
  link.linkName = "/tmp";
  // The order matters: the link comes first, so an unpacker that followed it would write the
  // second entry into /tmp.
  put("symbolic-link", {link, file("tessdata/eng.traineddata", "data")});
  fs::remove(scratch);
}

// What other processes send the window program: a hand-off file, channel
// requests (the single-instance probe, the hand-off notice, a message with
// bytes) and an answer, the word hook's copy-data block, and a dropped URI
// list with escapes, a comment, a remote file and no final line end.
void WindowMessageSeeds() {
  const std::string path = "/home/user/Reports/\xC3\xA9t\xC3\xA9 2024.pdf";
  // The program's own encoders build the hand-off, request and reply seeds, so a change of those
  // formats is picked up when the seeds are made again.
  const std::vector<unsigned char> handOff = EncodeHandOff(path);
  Put("window_messages", "hand-off", Mode(0, std::string(handOff.begin(), handOff.end())));
  Put("window_messages", "probe", Mode(1, ui::EncodeChannelRequest({false, kInstanceMessageName, 0, 0, {}})));
  Put("window_messages", "hand-off-notice", Mode(1, ui::EncodeChannelRequest({true, kInstanceMessageName, 0, 1, {}})));
  Put("window_messages", "request-with-bytes",
      Mode(1, ui::EncodeChannelRequest({false, "quarnel.test", 7, -1, std::string("ask\0me", 6)})));
  Put("window_messages", "reply", Mode(2, ui::EncodeChannelReply({1, "answer bytes"})));
  // A path, its terminating zero and then more bytes, which a reader that stops at the zero leaves
  // out.
  Put("window_messages", "copy-data", Mode(3, path + std::string(1, '\0') + "after"));
  // The last line also breaks off inside an escape: %2 lacks its second digit. %C3%A9 is one
  // character, é, in two UTF-8 bytes.
  Put("window_messages", "uri-list",
      Mode(4, "# dropped\r\nfile:///home/user/a%20b.pdf\r\nfile://localhost/tmp/c%C3%A9.PDF\r\n"
              "http://example.org/remote.pdf\r\nfile:///tmp/last%2"));
  // Found by fuzzing: an empty copy-data block was scanned through a null
  // pointer.
  Put("window_messages", "empty-copy-data", Mode(3, ""), "crashes");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER (tests/fuzz)\n", argv[0]);
    return 2;
  }
  // Has to precede the calls below, which would otherwise write relative to the current folder.
  root = argv[1];
  ContentSeeds();
  PdfPageSeeds();
  RenderSeeds();
  FontSeeds();
  ToUnicodeSeeds();
  ImageSeeds();
  SpoolSeeds();
  LinksSeeds();
  RegistrySeeds();
  PrinterDriverSeeds();
  OcrPackageSeeds();
  WindowMessageSeeds();
  return 0;
}
