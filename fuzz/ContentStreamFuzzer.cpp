// The content-stream lexer and interpreter: the fuzzed bytes are the content
// of one page whose resources hold one of each kind a content names (fonts,
// an image, forms that draw each other, a shading, patterns, graphic states,
// colour spaces, marked-content properties). The whole element tree is
// walked, forms and Type3 glyph procedures opened, image data decoded.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Page.h"
#include "platform/pdfl/Session.h"

namespace {

// Objects 5 on, as the page's resources name them.
const char* const kResources =
    "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >>"
    " /XObject << /Im1 8 0 R /Fm1 9 0 R /Fm2 10 0 R /Im2 14 0 R >>"
    " /ExtGState << /GS1 << /LW 3 /CA 0.5 /ca 0.5 /BM /Multiply /D [[2 1] 0] /Font [5 0 R 10] >>"
    "   /GS2 << /SMask << /S /Luminosity /G 9 0 R >> >> >>"
    " /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS2 [/Separation /Spot /DeviceCMYK 12 0 R]"
    "   /CS3 [/Pattern /DeviceRGB] /CS4 [/DeviceN [/A /B] /DeviceRGB 12 0 R] /CS5 [/CalRGB << /WhitePoint [1 1 1] >>]"
    "   /CS6 [/Lab << /WhitePoint [1 1 1] /Range [-100 100 -100 100] >>] >>"
    " /Pattern << /P1 11 0 R /P2 << /PatternType 2 /Shading 13 0 R >> >>"
    " /Shading << /Sh1 13 0 R >>"
    " /Properties << /MC1 << /Type /OCG /Name (layer) >> >> >>";

std::string PagePdf(std::string_view content) {
  using fuzzsupport::StreamObject;
  std::vector<std::string> objects = {
      // 5: a standard font
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      // 6: a Type3 font whose glyph draws a path and uses the page's resources
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
      " /CharProcs << /a 15 0 R /b 16 0 R >> /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66"
      " /Widths [1000 1000] >>",
      // 7: a CID font over Identity-H
      "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts"
      " [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe)"
      " /Ordering (Identity) /Supplement 0 >> /W [0 [500 600] 10 20 700] /DW 1000 >>] >>",
      // 8: an image
      StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                   std::string(12, '\x80')),
      // 9: a form that draws a path and the other form
      StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 5 5]"
                   " /Group << /S /Transparency >> /Resources << /XObject << /Fm2 10 0 R >> >>",
                   "0 0 m 50 50 l S /Fm2 Do"),
      // 10: a form that draws the first one back
      StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fm1 9 0 R >> >>",
                   "1 0 0 rg 0 0 10 10 re f /Fm1 Do"),
      // 11: a tiling pattern
      StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
                   " /Resources << >>",
                   "0 0 5 5 re f"),
      // 12: a tint transform
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
      // 13: an axial shading
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1]"
      " /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>",
      // 14: an image mask
      StreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /Decode [1 0]", "\xAA\x55"),
      // 15, 16: Type3 glyph procedures
      StreamObject("", "1000 0 0 0 1000 1000 d1 0 0 m 1000 1000 l 0 1000 l f"),
      StreamObject("", "1000 0 d0 /Im1 Do BT /F1 1 Tf (x) Tj ET"),
  };
  return fuzzsupport::OnePagePdf(content, kResources, objects);
}

void Walk(const pdfl::Content& content, const pdfl::Page& page, int depth);

void WalkElement(const pdfl::Element& e, const pdfl::Page& page, int depth) {
  if (const auto& clip = e.clip())
    for (int32_t i = 0; i < clip->Count(); ++i) (void)clip->At(i);
  switch (e.kind()) {
    case pdfl::ElementKind::kText: {
      const auto& text = static_cast<const pdfl::TextElement&>(e);
      for (const auto& run : text.runs()) {
        const pdfl::CosObj& font = run.state.font;
        if (depth == 0 && font.IsDictionary() && font.GetNameOf("Subtype") == "Type3") {
          const pdfl::CosObj procs = font.Get("CharProcs");
          if (procs.IsDictionary()) {
            for (const auto& key : procs.Keys()) {
              pdfl::TryRun([&] {
                auto glyph = page.AcquireGlyphContent(procs.Get(key), font.Get("Resources"));
                Walk(*glyph, page, depth + 1);
              });
            }
          }
        }
      }
      break;
    }
    case pdfl::ElementKind::kImage: {
      const auto& image = static_cast<const pdfl::ImageElement&>(e);
      pdfl::TryRun([&] { (void)image.DecodedData(size_t{1} << 20); });
      break;
    }
    case pdfl::ElementKind::kForm: {
      const auto& form = static_cast<const pdfl::FormElement&>(e);
      (void)form.BBox();
      (void)form.FormMatrix();
      if (depth < 8) pdfl::TryRun([&] { Walk(*form.AcquireContent(), page, depth + 1); });
      break;
    }
    case pdfl::ElementKind::kContainer:
      Walk(static_cast<const pdfl::ContainerElement&>(e).content(), page, depth);
      break;
    case pdfl::ElementKind::kGroup:
      Walk(static_cast<const pdfl::GroupElement&>(e).content(), page, depth);
      break;
    default: break;
  }
}

void Walk(const pdfl::Content& content, const pdfl::Page& page, int depth) {
  for (int32_t i = 0; i < content.NumElems(); ++i) WalkElement(*content.GetElem(i), page, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pdfl::Session session;
  const std::string path =
      fuzzsupport::Scratch().Write("content.pdf", PagePdf(std::string_view(reinterpret_cast<const char*>(data), size)));
  pdfl::TryRun([&] {
    auto doc = pdfl::Document::Open(path);
    auto page = pdfl::Page::Acquire(*doc, 0);
    auto content = page->AcquireContent();
    Walk(*content, *page, 0);
  });
  return 0;
}
