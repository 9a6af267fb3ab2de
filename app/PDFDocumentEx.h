// The document the conversion job uses: a PDFDocument that knows its
// Receiver (for the OCR plug-in's download) and whether the user declined
// the plug-in.
#pragma once

#include <string>

#include "pdfreader/PDFDocument.h"

class Receiver;

class PDFDocumentEx : public PDFDocument {
 public:
  PDFDocumentEx() = default;
  ~PDFDocumentEx() override = default;

  // The OCR plug-in's data folder and console library. The plug-in, its
  // offer and its download are not part of this build, so OCR is off: false,
  // and the buffers stay untouched (as when the user declined it).
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override;

  Receiver* receiver = nullptr;  // not owned; reports the plug-in's download
  bool ocrDeclined = false;      // set when the user refused the plug-in
};
