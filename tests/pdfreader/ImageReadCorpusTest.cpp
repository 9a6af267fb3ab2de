// Image reading over the shared sample PDFs: every file opens and every page
// reads; the walk meets as many image draws on each page as pdfimages lists;
// every draw gives one page object or is counted as dropped; and the share
// of draws read (as images, or as the rectangles of one-colour images) holds
// the target, or the floor listed in tests/corpus_shortfalls.tsv.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "pdfreader/PDFDocument.h"
#include "tests/pdfl/PdfTestTools.h"
#include "tests/support/Shortfalls.h"

namespace {

// Share of a file's image draws that must be read; images whose every pixel
// is transparent draw nothing and count as read.
constexpr double kMinImagesRead = 1.0;

// Per page (0-based) the image draws pdfimages lists: images and stencil
// masks, not the soft masks and masks that belong to an image. Fails the
// calling test when pdfimages fails.
std::map<int32_t, int32_t> PdfimagesDraws(const std::filesystem::path& pdf) {
  const pdftest::CommandResult r = pdftest::Run("pdfimages -list " + pdftest::ShellQuote(pdf.string()));
  EXPECT_EQ(r.status, 0) << "pdfimages fails on " << pdf;
  std::map<int32_t, int32_t> draws;
  std::istringstream lines(r.output);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the header
    std::istringstream cols(line);
    int32_t page = 0, num = 0;
    std::string type;
    if (cols >> page >> num >> type && (type == "image" || type == "stencil")) ++draws[page - 1];
  }
  return draws;
}

TEST(ImageReadCorpus, EveryImageDrawIsReadOrCountedAsDropped) {
  testsupport::ShortfallTable shortfalls({"images-read"});
  int32_t totalDraws = 0, totalRead = 0;
  for (const auto& file : pdftest::CorpusFiles()) {
    SCOPED_TRACE(file.filename().string());
    PDFDocument doc;
    EXPECT_TRUE(doc.Open(file.string()));
    if (doc.pageCount == 0) continue;
    std::map<int32_t, int32_t> listed = PdfimagesDraws(file);
    int32_t draws = 0, read = 0, shapes = 0, dropped = 0, invisible = 0, shared = 0;
    for (int32_t page = 0; page < doc.pageCount; ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_TRUE(doc.ReadPage(page));
      const ImageReadCounters& c = doc.imageCounters;
      EXPECT_EQ(c.elements, listed[page]) << "image draws met, and listed by pdfimages";
      EXPECT_EQ(c.elements, doc.walkCounters.images);
      EXPECT_EQ(c.images + c.shapes + c.Dropped(), c.elements);
      int32_t objects = 0;
      for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
        const PDFObject* o = doc.pageDomain.GetObjectAt(i);
        if (o && o->GetType() == PDFOBJ_IMAGE) ++objects;
      }
      EXPECT_EQ(objects, c.images);
      draws += c.elements;
      read += c.images;
      shapes += c.shapes;
      dropped += c.Dropped();
      invisible += c.invisible;
      shared += c.shared;
    }
    totalDraws += draws;
    totalRead += read;
    if (draws == 0) continue;
    char detail[160];
    std::snprintf(detail, sizeof detail, "draws %d images %d one-colour %d dropped %d (transparent %d) shared %d",
                  draws, read, shapes, dropped, invisible, shared);
    shortfalls.Judge(file.stem().string(), "images-read", static_cast<double>(read + shapes + invisible) / draws,
                     kMinImagesRead, detail);
  }
  shortfalls.ExpectEveryRowJudged();
  std::printf("all files: draws %d images %d\n", totalDraws, totalRead);
  EXPECT_GT(totalDraws, 0);
}

}  // namespace
