// Independent judges of drawn pages: pdftoppm renders our PDF, and
// LibreOffice (whose EMF import is its own implementation of GDI drawing)
// renders the same EMF pages; the two rasters are compared where either
// has ink.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace emffixture {

// An RGB raster as pdftoppm writes it (binary PPM).
struct Raster {
  int width = 0, height = 0;
  std::string pixels;
  bool Load(const std::filesystem::path& ppm);
  std::array<int, 3> At(int x, int y) const;
  bool empty() const { return width == 0; }
};

// Expects the raster's pixel (x, y) to have the colour, each channel within
// tolerance.
void ExpectPixel(const Raster& r, int x, int y, std::array<int, 3> rgb, int tolerance = 8);

// The bytes in base64, for data in XML and data URIs.
std::string Base64(const std::string& bytes);

// Page `page` (from 1) of a PDF rendered by pdftoppm at dpi; empty when
// pdftoppm fails.
Raster RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                     const std::filesystem::path& workDir);

// Every EMF as a PDF made by LibreOffice: each becomes a drawing whose page
// is widthMm x heightMm and whose one picture is the EMF filling the page,
// and all are converted in one LibreOffice run. Returns the PDF paths in
// order; a path that does not exist means LibreOffice made nothing.
std::vector<std::filesystem::path> LibreOfficePdfs(const std::filesystem::path& workDir,
                                                   const std::vector<std::string>& emfs, double widthMm,
                                                   double heightMm);

// The EMF pages converted by our converter into one PDF, a page each;
// linksPath may be empty. False when the conversion fails.
bool ConvertEmfPages(const std::vector<std::string>& emfs, const std::filesystem::path& pdf,
                     const std::filesystem::path& workDir, const std::string& linksPath = "");

// Pixels with ink (any channel below 255 - tolerance) in either raster, and
// those of them for which the other raster has no pixel within radius whose
// channels all lie within tolerance.
struct InkComparison {
  long ink = 0;
  long unmatched = 0;
  double Ratio() const { return ink ? static_cast<double>(unmatched) / ink : 0; }
};
InkComparison CompareInk(const Raster& a, const Raster& b, int radius, int tolerance);

// The EMF pages drawn by our converter and by LibreOffice, rendered at dpi
// and compared page by page (radius 1, the given colour tolerance). Empty
// when either side made no PDF or a page could not be rendered.
std::vector<InkComparison> JudgeWithLibreOffice(const std::filesystem::path& workDir,
                                                const std::vector<std::string>& emfs, double widthMm,
                                                double heightMm, int dpi, int tolerance);

// The images of a PDF as pdfimages -list gives them: "type WxH enc" each
// ("image 4x2 image", "smask 4x2 image", "image 256x256 jpeg").
std::vector<std::string> PdfImageList(const std::filesystem::path& pdf);

}  // namespace emffixture
