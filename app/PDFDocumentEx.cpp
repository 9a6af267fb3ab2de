#include "app/PDFDocumentEx.h"

bool PDFDocumentEx::GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) {
  (void)dataFolder;
  (void)libraryPath;
  // Without the plug-in there is nothing to offer: scanned pages stay images.
  return false;
}
