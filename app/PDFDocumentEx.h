// The document the conversion job uses: a PDFDocument that finds the OCR
// plug-in in the user's application-data folder and, when it is not
// installed there, offers to download it.
#pragma once

#include <string>

#include "app/OcrPluginInstall.h"
#include "pdfreader/PDFDocument.h"

class Receiver;

// The offer's question, asked with Yes and No.
inline constexpr const char* kOcrOfferText =
    "This is a scanned document. To convert it to an editable file you need the Optical Character Recognition "
    "(OCR) plugin.\n\nDownload the OCR plugin now?";

class PDFDocumentEx : public PDFDocument {
 public:
  PDFDocumentEx() = default;
  ~PDFDocumentEx() override = default;

  // The plug-in's data folder (with a trailing slash) and library. When its
  // language folder is missing, asks the user and installs the plug-in
  // first. False, with the buffers untouched, when the user declined now or
  // earlier, cancelled the download, or the installation failed (after one
  // message box with the reason). The library's presence is not checked.
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override;

  // Asks (a Yes/No message box through the process's message-box handler,
  // which the console program answers on the terminal and the window with
  // a dialog) and downloads and installs the plug-in. A No sets
  // ocrDeclined; No and a cancelled download throw user_cancel_error.
  void InstallOcrPlugin();

  Receiver* receiver = nullptr;  // not owned; reports the plug-in's download
  bool ocrDeclined = false;      // set when the user refused the plug-in
  // Where and how the plug-in is downloaded; read from the environment.
  OcrDownloadSettings ocrDownload = OcrDownloadSettings::FromEnvironment();
};
