#include "app/PDFDocumentEx.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/win/KnownFolders.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPluginFileName = "libquarnelocr.so";
// Where Tesseract's language models are installed on Debian, newest first.
constexpr const char* kTessdataFolders[] = {"/usr/share/tesseract-ocr/5/tessdata",
                                            "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"};

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

bool PDFDocumentEx::GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) {
  if (ocrDeclined) return false;
  // The plug-in: named by QUARNEL_OCR_PLUGIN, else beside the program.
  fs::path plugin;
  if (const char* named = std::getenv("QUARNEL_OCR_PLUGIN"); named && *named)
    plugin = named;
  else if (std::string folder = win::GetModuleFolder(); !folder.empty())
    plugin = fs::path(folder) / kPluginFileName;
  if (plugin.empty() || !IsFile(plugin)) return false;

  // Its data: the language models beside it, else the system's.
  fs::path data = plugin.parent_path() / "tessdata";
  if (!IsFile(data / "eng.traineddata")) {
    data.clear();
    for (const char* folder : kTessdataFolders)
      if (IsFile(fs::path(folder) / "eng.traineddata")) {
        data = folder;
        break;
      }
  }
  libraryPath = Utf8ToUtf16(plugin.string());
  dataFolder = Utf8ToUtf16(data.string());
  return true;
}
