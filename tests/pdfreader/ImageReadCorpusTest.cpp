// Image reading over the shared sample PDFs: every image draw of the walk
// gives one page object or is counted as dropped, page by page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfreader/PDFDocument.h"

TEST(ImageReadCorpus, EveryImageDrawIsReadOrCountedAsDropped) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(QUARNEL_CORPUS_DIR)) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int32_t totalDraws = 0, totalRead = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    PDFDocument doc;
    if (!doc.Open(file.string())) continue;  // encrypted samples need a password
    int32_t draws = 0, read = 0, shapes = 0, dropped = 0, shared = 0;
    for (int32_t page = 0; page < doc.pageCount; ++page) {
      if (!doc.ReadPage(page)) continue;
      const ImageReadCounters& c = doc.imageCounters;
      ASSERT_EQ(c.elements, doc.walkCounters.images) << "page " << page;
      ASSERT_EQ(c.images + c.shapes + c.Dropped(), c.elements) << "page " << page;
      int32_t objects = 0;
      for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
        const PDFObject* o = doc.pageDomain.GetObjectAt(i);
        if (o && o->GetType() == PDFOBJ_IMAGE) ++objects;
      }
      ASSERT_EQ(objects, c.images) << "page " << page;
      draws += c.elements;
      read += c.images;
      shapes += c.shapes;
      dropped += c.Dropped();
      shared += c.shared;
    }
    totalDraws += draws;
    totalRead += read;
    if (draws > 0) {
      std::printf("%-60s draws %4d images %4d one-colour %3d dropped %3d shared %3d\n",
                  file.filename().string().c_str(), draws, read, shapes, dropped, shared);
    }
  }
  std::printf("all files: draws %d images %d\n", totalDraws, totalRead);
}
