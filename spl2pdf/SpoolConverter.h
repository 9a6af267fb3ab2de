// The converter's front door: turns an EMF spool file (EMFSPOOL) of one
// print job into a PDF, page by page.
#pragma once

#include <cstdio>

class PrintPdfSettings;

namespace spl2pdf {

// What the converter needs of the application around it. The printer-agent
// job implements it over its Receiver, the process-wide cancel flag, the
// application log and the application's message boxes; the console program
// and tests have their own. Not owned by the converter.
class SpoolReceiver {
 public:
  // Per page, before it is played: page number (from 1) of total.
  virtual void OnSaveProgress(int page, int total) = 0;
  // True when the user asked to cancel; read once per page.
  virtual bool IsCancelled() = 0;
  // One line for the application log.
  virtual void WriteAppLog(const char* line) = 0;
  // The application's message box with an OK button.
  virtual void ShowMessage(const char* text) = 0;

 protected:
  ~SpoolReceiver() = default;
};

// Converts the spool file into outputPdf with the settings' document
// information and security. linksPath (may be null) names a links file that
// is read and then deleted. Shows "Failed to create pdf." through the
// receiver on every failure, a cancel included. receiver may be null.
bool CreatePdfFromSpool(const char* spoolPath, const char* outputPdf, const PrintPdfSettings* settings,
                        const char* linksPath, SpoolReceiver* receiver);

// The two-pass reader behind CreatePdfFromSpool, without the message.
bool ConvertSpoolFile(const char* outputPdf, const PrintPdfSettings* settings, const char* spoolPath,
                      const char* linksPath, SpoolReceiver* receiver);

// Whether the conversions of this process pause after each page as the
// printer does (on by default); fuzzing and tests that convert many files
// turn it off.
void SetConversionPagePause(bool on);

// Page size of one EMRI_METAFILE_DATA page whose EMF starts at the file's
// position, in 16.16 fixed-point points. False when the page's header is not
// a readable EMR_HEADER or gives no positive size.
bool ReadSpoolPageSize(std::FILE* spool, int xDpi, int* width, int* height, int yDpi);

}  // namespace spl2pdf
