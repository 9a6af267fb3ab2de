// A one-page PDF whose content is governed by optional content in every way
// a file can do it: marked content naming a group or a membership
// dictionary (with /P policies and /VE expressions), a form XObject and an
// image XObject with /OC, a marked-content section opened inside a text
// object, and annotations hidden by their flags or by /OC. Each piece of
// text is one word, so that what a reader or a viewer shows can be compared
// word by word.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestPdf.h"

namespace testsupport {

// The default configurations the fixture comes with. Both switch the group
// "Decoration" (object 6) off and the group "Body" (object 7) on.
enum class OptionalContentConfig {
  kOffList,       // /D << /OFF [Decoration] >>
  kBaseStateOff,  // /D << /BaseState /OFF /ON [Body] >>
};

// Words the viewer shows, and words it hides, under either configuration.
inline const std::vector<std::string>& OptionalContentShownWords() {
  static const std::vector<std::string> words = {"Alpha", "Charlie", "Echo", "Golf", "India", "Kilo", "Mike"};
  return words;
}
inline const std::vector<std::string>& OptionalContentHiddenWords() {
  static const std::vector<std::string> words = {"Bravo", "Delta", "Foxtrot", "Hotel", "Juliett", "Lima",
                                                 "November", "Oscar", "Papa"};
  return words;
}

// Areas (points, PDF user space: left, bottom, right, top) that hidden
// content would paint dark and that must stay white, and one that a shown
// rectangle paints black.
struct PdfArea {
  double left, bottom, right, top;
};
inline constexpr PdfArea kHiddenBarArea{560, 0, 612, 792};     // the hidden form's side bar
inline constexpr PdfArea kHiddenImageArea{300, 200, 400, 250};  // the hidden image
inline constexpr PdfArea kShownBoxArea{300, 100, 400, 150};     // a black box in plain content

inline std::string OptionalContentPdf(OptionalContentConfig config) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  auto line = [](int y, const std::string& word) {
    return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + word + ") Tj ET ";
  };
  const std::string content =
      line(700, "Alpha") + "q /Side Do Q " +                                     // form hidden by /OC
      "/OC /decor BDC " + line(660, "Bravo") + "EMC " +                          // group switched off
      "/OC /body BDC " + line(620, "Charlie") + "EMC " +                         // group switched on
      "/OC /allOn BDC " + line(580, "Delta") + "EMC " +                          // AllOn over off and on
      "/OC /anyOff BDC " + line(540, "Echo") + "EMC " +                          // AnyOff over off and on
      "/OC /notDecor BDC " + line(500, "Golf") + "EMC " +                        // /VE [/Not decor]
      "/OC /andBoth BDC " + line(460, "Foxtrot") + "EMC " +                      // /VE [/And decor body]
      "/OC /anyOn BDC " + line(420, "India") + "EMC " +                          // no /P: AnyOn
      "/OC /allOff BDC " + line(380, "Hotel") + "EMC " +                         // AllOff over off and on
      "BT /F1 12 Tf 72 340 Td (Kilo) Tj /OC /decor BDC ( Juliett) Tj EMC ET " +  // inside a text object
      "/OC /decor BDC /OC /body BDC " + line(300, "Lima") + "EMC EMC " +         // nested in a hidden section
      "q 100 0 0 50 300 200 cm /Pic Do Q " +                                     // image hidden by /OC
      "0 g 300 100 100 50 re f ";
  const std::string defaults = config == OptionalContentConfig::kOffList ? "<< /OFF [6 0 R] >>"
                                                                         : "<< /BaseState /OFF /ON [7 0 R] >>";
  const std::string appearance = "/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /F1 5 0 R >> >>";
  std::vector<std::string> objects = {
      /* 1 */ "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R] /D " + defaults + " >> >>",
      /* 2 */ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      /* 3 */
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [14 0 R 15 0 R 16 0 R 17 0 R] /Resources << "
      "/Font << /F1 5 0 R >> /XObject << /Side 8 0 R /Pic 9 0 R >> /Properties << /decor 6 0 R /body 7 0 R "
      "/allOn 10 0 R /anyOff 11 0 R /notDecor 12 0 R /andBoth 13 0 R /anyOn 22 0 R /allOff 23 0 R >> >> "
      "/Contents 4 0 R >>",
      /* 4 */ stream("", content),
      /* 5 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      /* 6 */ "<< /Type /OCG /Name (Decoration) >>",
      /* 7 */ "<< /Type /OCG /Name (Body) >>",
      /* 8 */
      stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 24 0 R /Resources << /Font << /F1 5 0 R >> >>",
             "0 0 0.5 rg 560 0 52 792 re f BT /F1 20 Tf 0 1 -1 0 595 100 Tm 1 g (November) Tj ET"),
      /* 9 */
      stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/OC 6 0 R /Filter /ASCIIHexDecode",
             "00202040>"),
      /* 10 */ "<< /Type /OCMD /OCGs [6 0 R 7 0 R] /P /AllOn >>",
      /* 11 */ "<< /Type /OCMD /OCGs [6 0 R 7 0 R] /P /AnyOff >>",
      /* 12 */ "<< /Type /OCMD /VE [/Not 6 0 R] >>",
      /* 13 */ "<< /Type /OCMD /VE [/And 6 0 R 7 0 R] >>",
      /* 14 */ "<< /Type /Annot /Subtype /Square /Rect [72 100 272 140] /F 2 /AP << /N 18 0 R >> >>",
      /* 15 */ "<< /Type /Annot /Subtype /Square /Rect [72 150 272 190] /F 32 /AP << /N 19 0 R >> >>",
      /* 16 */ "<< /Type /Annot /Subtype /Square /Rect [72 200 272 240] /OC 6 0 R /AP << /N 20 0 R >> >>",
      /* 17 */ "<< /Type /Annot /Subtype /Square /Rect [72 250 272 290] /F 4 /AP << /N 21 0 R >> >>",
      /* 18 */ stream(appearance, "BT /F1 12 Tf 5 15 Td (Oscar) Tj ET"),
      /* 19 */ stream(appearance, "BT /F1 12 Tf 5 15 Td (Papa) Tj ET"),
      /* 20 */ stream(appearance, "BT /F1 12 Tf 5 15 Td (Papa) Tj ET"),
      /* 21 */ stream(appearance, "BT /F1 12 Tf 5 15 Td (Mike) Tj ET"),
      /* 22 */ "<< /Type /OCMD /OCGs [6 0 R 7 0 R] >>",
      /* 23 */ "<< /Type /OCMD /OCGs [6 0 R 7 0 R] /P /AllOff >>",
      /* 24 */ "<< /Type /OCMD /OCGs 6 0 R >>",
  };
  return BuildPdf(objects);
}

}  // namespace testsupport
