/*
 * Turns the outcome of an OCR plug-in check or installation into a true or false answer for the
 * reader.
 */
#include "app/PDFDocumentEx.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/AppLog.h"
#include "platform/win/MessageBox.h"

bool PDFDocumentEx::GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) {
  if (ocrDeclined) return false;
  try {
    // The error_code form reports an unreadable folder as not installed instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(OcrLanguageFolder(), ec)) InstallOcrPlugin();
    dataFolder = Utf8ToUtf16(OcrDataFolder());
    libraryPath = Utf8ToUtf16(OcrLibraryPath());
    return true;
  } catch (const user_cancel_error&) {
  } catch (const std::exception& error) {
    if (error.what()[0] != '\0') LogMessageBox("%s", error.what());
  } catch (...) {
    LogMessageBox("Unknown error.");
  }
  return false;
}

void PDFDocumentEx::InstallOcrPlugin() {
  if (win::MessageBox(kOcrOfferText, kAppTitle, win::Buttons::kYesNo) != win::Answer::kYes) {
    // Set before the throw, so later calls return at once; a cancelled download leaves it false
    // and the question comes again.
    ocrDeclined = true;
    throw user_cancel_error();
  }
  OcrPluginInstaller(receiver, ocrDownload).Install();
}
