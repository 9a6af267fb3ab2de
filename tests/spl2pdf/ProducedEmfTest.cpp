// EMF written by another program: LibreOffice exports an SVG drawing (shapes,
// curves, a dashed outline, a picture, a clipped fill) as EMF, and our
// conversion of that EMF is judged against LibreOffice's own drawing of it.
#include <gtest/gtest.h>

#include "EmfFixtureSupport.h"
#include "RenderJudgeSupport.h"
#include "platform/image/Image.h"
#include "spl2pdf/EmfRecords.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "tests/support/TestCommand.h"

namespace {

// A 16 x 8 gradient as PNG bytes: red grows to the right up to 15 * 16 = 240 and green downwards
// up to 7 * 32 = 224, so both fit a byte. Neighbouring pixels differ, so a flipped or shifted
// picture looks different. The result is empty if encoding fails.
std::string PngPicture() {
  auto image = imaging::Image::Create(16, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      image->SetPixelColor(x, y, {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32), 128});
  const auto png = image->Encode(imaging::Format::kPng);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

TEST(Spl2PdfProducedEmf, LibreOfficeExportDrawnLikeLibreOffice) {
  testsupport::TempFolder dir{"spl2pdf-produced"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  // The view box of 100 units covers 100 mm, so one unit is one millimetre. The picture is
  // embedded as a data URI, so the drawing needs no second file.
  const std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" viewBox="0 0 100 100">
<defs><clipPath id="c"><circle cx="75" cy="75" r="18"/></clipPath></defs>
<rect x="5" y="5" width="40" height="25" fill="#d02020" stroke="#202080" stroke-width="1.5"/>
<image x="55" y="5" width="40" height="20" xlink:href="data:image/png;base64,)svg" +
      emffixture::Base64(PngPicture()) + R"svg("/>
<path d="M10 50 C 20 35, 40 35, 50 50 S 80 65, 90 50" fill="none" stroke="#000" stroke-width="2"/>
<circle cx="25" cy="78" r="15" fill="none" stroke="#0050ff" stroke-width="3" stroke-dasharray="4 2"/>
<rect x="55" y="55" width="40" height="40" fill="#ffa000" clip-path="url(#c)"/>
</svg>)svg";
  testsupport::WriteFile(dir / "drawing.svg", svg);
  testsupport::ConvertWithLibreOffice(dir.path(), dir / "drawing.svg", "emf", dir.path());
  const std::string emf = testsupport::ReadFile(dir / "drawing.emf");
  // The header parse below reads 108 bytes, so a missing or shorter file must end the test here.
  ASSERT_GT(emf.size(), 108u) << "LibreOffice wrote no EMF";
  const auto header = spl2pdf::EmfHeader::Parse({reinterpret_cast<const std::uint8_t*>(emf.data()), 108});
  ASSERT_EQ(header.type, 1u);
  // The EMF frame is in hundredths of a millimetre, so dividing by 100 gives the page size in
  // millimetres that LibreOffice needs for its own drawing.
  const auto cmp = emffixture::JudgeWithLibreOffice(dir.path(), {emf}, header.frame.right / 100.0,
                                                    header.frame.bottom / 100.0, 72, 60);
  // The list is empty when either side failed to draw, and cmp[0] may only be read after this
  // check.
  ASSERT_EQ(cmp.size(), 1u);
  // Two blank pages would have a ratio of 0 and pass the next check, so a minimum of ink is
  // required first.
  EXPECT_GT(cmp[0].ink, 15000);
  // With 20000 inked pixels, fewer than 400 may lack a counterpart.
  EXPECT_LT(cmp[0].Ratio(), 0.02) << cmp[0].unmatched << " of " << cmp[0].ink;
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
