/*
 * Draws the same EMF pages twice, once through our converter and once through LibreOffice, and
 * measures how far the two results differ. Our side wraps the pages in a spool file and converts
 * it to one PDF; the other side embeds each EMF in a drawing and gets one PDF per page. Both are
 * rendered to PPM rasters and compared pixel by pixel with some slack for position and colour.
 * Failures travel as empty rasters or empty lists, so callers check for those before reading
 * results. The intermediate files have fixed names in the work folder, and later calls with the
 * same folder overwrite them.
 */
#include "RenderJudgeSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "EmfFixtureSupport.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/TestCommand.h"

namespace emffixture {

bool Raster::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
  // general would also swallow leading pixel bytes that happen to have the value of a space or
  // newline.
  in.get();
  if (magic != "P6" || width <= 0 || height <= 0) {
    // A size of zero is what empty() tests, so a rejected header leaves the raster empty.
    width = height = 0;
    return false;
  }
  pixels.resize(static_cast<size_t>(width) * height * 3);
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<size_t>(in.gcount()) == pixels.size();
}

// Rows are stored from the top, three bytes per pixel: in a raster 612 wide, pixel (2, 1) starts
// at byte (612 + 2) * 3 = 1842. The coordinates are not checked here, so the caller must keep them
// inside the raster. The casts keep channel values above 127 from turning negative where char is
// signed.
std::array<int, 3> Raster::At(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
          static_cast<unsigned char>(pixels[i + 2])};
}

void ExpectPixel(const Raster& r, int x, int y, std::array<int, 3> rgb, int tolerance) {
  // A failed ASSERT leaves only this function, before At() could read outside the pixels; the
  // calling test goes on.
  ASSERT_FALSE(r.empty());
  ASSERT_TRUE(x >= 0 && y >= 0 && x < r.width && y < r.height) << x << "," << y;
  const auto px = r.At(x, y);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(px[i], rgb[i], tolerance) << "channel " << i << " at " << x << "," << y;
}

Raster RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                     const std::filesystem::path& workDir) {
  const std::filesystem::path stem = workDir / ("render-" + std::to_string(page));
  int status = 0;
  // With -singlefile pdftoppm adds no page number to the output name, so the file is exactly the
  // stem plus ".ppm".
  testsupport::RunCommand("pdftoppm -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -r " + std::to_string(dpi) + " " + testsupport::ShellQuote(pdf.string()) +
                              " " + testsupport::ShellQuote(stem.string()) + " 2>/dev/null",
                          &status);
  Raster r;
  if (status == 0) r.Load(stem.string() + ".ppm");
  return r;
}

std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each three bytes form a 24-bit number that is cut into four 6-bit indices, highest first:
  // "Man" gives "TWFu". Testing i + 2 < size instead of subtracting from the unsigned size keeps
  // inputs shorter than two bytes from wrapping around.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
  }
  // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group to
  // four characters. "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// A flat ODG drawing of one page without margins holding the EMF. (Without
// an office:styles element LibreOffice ignores the page layout.)
std::string FlatDrawing(const std::string& emf, double widthMm, double heightMm) {
  // The same two strings size both the page and the frame, so the picture covers the page exactly.
  const std::string w = std::to_string(widthMm) + "mm", h = std::to_string(heightMm) + "mm";
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:styles/>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0mm" fo:margin-bottom="0mm" fo:margin-left="0mm" fo:margin-right="0mm" fo:page-width=")" +
         w + R"(" fo:page-height=")" + h + R"("/></style:page-layout>
<style:style style:name="dp1" style:family="drawing-page"/>
<style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name="dp1"/></office:master-styles>
<office:body><office:drawing><draw:page draw:name="p1" draw:master-page-name="Default">
<draw:frame draw:style-name="gr1" svg:x="0mm" svg:y="0mm" svg:width=")" +
         w + R"(" svg:height=")" + h + R"("><draw:image><office:binary-data>)" + Base64(emf) +
         R"(</office:binary-data></draw:image></draw:frame>
</draw:page></office:drawing></office:body></office:document>
)";
}

}  // namespace

std::vector<std::filesystem::path> LibreOfficePdfs(const std::filesystem::path& workDir,
                                                   const std::vector<std::string>& emfs, double widthMm,
                                                   double heightMm) {
  std::vector<std::filesystem::path> pdfs;
  std::string inputs;
  for (size_t i = 0; i < emfs.size(); ++i) {
    const std::filesystem::path fodg = workDir / ("lo-" + std::to_string(i) + ".fodg");
    testsupport::WriteFile(fodg, FlatDrawing(emfs[i], widthMm, heightMm));
    inputs += " " + testsupport::ShellQuote(fodg.string());
    // LibreOffice keeps the base name and changes the extension, so the result's path is known
    // before the run.
    pdfs.push_back(workDir / ("lo-" + std::to_string(i) + ".pdf"));
  }
  // A profile inside the work folder keeps this run apart from the user's settings and from a
  // LibreOffice that is already open. The outcome is not checked here; a missing PDF shows up
  // later as an empty raster.
  testsupport::RunCommandMerged("cd " + testsupport::ShellQuote(workDir.string()) +
                                " && soffice --headless -env:UserInstallation=file://" + workDir.string() +
                                "/profile --convert-to pdf --outdir " +
                                testsupport::ShellQuote(workDir.string()) + inputs);
  return pdfs;
}

bool ConvertEmfPages(const std::vector<std::string>& emfs, const std::filesystem::path& pdf,
                     const std::filesystem::path& workDir, const std::string& linksPath) {
  SpoolFile spool;
  for (const std::string& emf : emfs) spool.Page(emf);
  const std::filesystem::path spl = workDir / "pages.spl";
  testsupport::WriteFile(spl, spool.bytes());
  PrintPdfSettings settings;
  // An empty links path is passed on as a null pointer, not as an empty file name.
  return spl2pdf::CreatePdfFromSpool(spl.c_str(), pdf.c_str(), &settings,
                                     linksPath.empty() ? nullptr : linksPath.c_str(), nullptr);
}

InkComparison CompareInk(const Raster& a, const Raster& b, int radius, int tolerance) {
  InkComparison c;
  // Rasters of different size cannot be compared by position. One unmatched pixel out of one gives
  // a ratio of 1, the worst possible.
  if (a.width != b.width || a.height != b.height) {
    c.ink = c.unmatched = 1;
    return c;
  }
  // With a tolerance of 60 a pixel is ink once a channel falls below 195, so faint grey edges
  // count as paper.
  auto inked = [&](const std::array<int, 3>& p) {
    return p[0] < 255 - tolerance || p[1] < 255 - tolerance || p[2] < 255 - tolerance;
  };
  // Radius 1 searches the 3 x 3 block around the pixel, which forgives a shift of one pixel and
  // different edge smoothing. Positions beyond the border are skipped.
  auto near = [&](const Raster& other, int x, int y, const std::array<int, 3>& p) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int ox = x + dx, oy = y + dy;
        if (ox < 0 || oy < 0 || ox >= other.width || oy >= other.height) continue;
        const auto q = other.At(ox, oy);
        if (std::abs(q[0] - p[0]) <= tolerance && std::abs(q[1] - p[1]) <= tolerance &&
            std::abs(q[2] - p[2]) <= tolerance)
          return true;
      }
    return false;
  };
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const auto pa = a.At(x, y), pb = b.At(x, y);
      if (!inked(pa) && !inked(pb)) continue;
      ++c.ink;
      // Both directions are needed: the first finds what a has and b lacks, the second what b has
      // and a lacks. A pixel that fails both still counts once, so unmatched never exceeds ink.
      if (!near(b, x, y, pa) || !near(a, x, y, pb)) ++c.unmatched;
    }
  return c;
}

std::vector<InkComparison> JudgeWithLibreOffice(const std::filesystem::path& workDir,
                                                const std::vector<std::string>& emfs, double widthMm,
                                                double heightMm, int dpi, int tolerance) {
  std::vector<InkComparison> out;
  const std::filesystem::path ours = workDir / "ours.pdf";
  if (!ConvertEmfPages(emfs, ours, workDir)) return out;
  const std::vector<std::filesystem::path> theirs = LibreOfficePdfs(workDir, emfs, widthMm, heightMm);
  for (size_t i = 0; i < emfs.size(); ++i) {
    // Our PDF holds all the pages, so page i + 1 is rendered, while each LibreOffice PDF has its
    // one page. Both renders may use the same file name, which works because the first raster is
    // already in memory.
    const Raster a = RenderPdfPage(ours, static_cast<int>(i) + 1, dpi, workDir);
    const Raster b = RenderPdfPage(theirs[i], 1, dpi, workDir);
    // Comparisons already made are dropped too, so a caller that checks the number of results
    // notices the failure.
    if (a.empty() || b.empty()) return {};
    out.push_back(CompareInk(a, b, 1, tolerance));
  }
  return out;
}

std::vector<std::string> PdfImageList(const std::filesystem::path& pdf) {
  std::vector<std::string> images;
  std::istringstream list(
      testsupport::RunCommand("pdfimages -list " + testsupport::ShellQuote(pdf.string())));
  std::string line;
  for (int i = 0; std::getline(list, line); ++i) {
    if (i < 2) continue;  // the column heads and their rule
    std::istringstream f(line);
    std::string page, num, type, w, h, color, comp, bpc, enc;
    // The columns are read in order up to the encoding, and the rest of the line is ignored. A row
    // starting "1 0 image 1000 100 rgb 3 8 jpeg" becomes "image 1000x100 jpeg".
    f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc;
    images.push_back(type + " " + w + "x" + h + " " + enc);
  }
  return images;
}

}  // namespace emffixture
