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

  // The OCR plug-in's data folder (its language models) and library: the
  // library named by QUARNEL_OCR_PLUGIN, else libquarnelocr.so beside the
  // program. False, with the buffers untouched, when the user declined the
  // plug-in or it is not there.
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override;

  Receiver* receiver = nullptr;  // not owned; reports the plug-in's download
  bool ocrDeclined = false;      // set when the user refused the plug-in
};
