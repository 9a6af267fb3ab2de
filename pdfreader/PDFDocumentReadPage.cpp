// PDFDocument::ReadPage: page geometry and the content walk.
#include "pdfreader/PDFDocument.h"

bool PDFDocument::ReadPage(int32_t pageIndex, int32_t* pageWidth, int32_t* pageHeight, const int32_t* defaultMargins,
                           int32_t* pageMargins) {
  (void)pageIndex;
  (void)defaultMargins;
  (void)pageMargins;
  if (pageWidth) *pageWidth = 11520;
  if (pageHeight) *pageHeight = 15840;
  return false;
}
