// The OCR bridge: hands a scanned PDF to the OCR plug-in, which calls back
// for page pictures and reports its progress, and writes the output itself.
#include "pdfreader/PDFDocument.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace {

constexpr int32_t kOcrNever = 2;
constexpr int32_t kOcrProgressScale = 1000;
constexpr int32_t kModeForOutputType0 = 2;
// The output's creating application, as the converter writes it.
constexpr const char* kOcrCreator = "Quarnel 2.2.0.25";

// Loaded plug-ins by path: a library stays loaded for the rest of the
// process, so its entry point is looked up once.
OcrEntryPoint LoadOcrEntryPoint(const std::string& libraryPath) {
  static std::mutex lock;
  static std::unordered_map<std::string, OcrEntryPoint> loaded;
  std::lock_guard<std::mutex> guard(lock);
  auto found = loaded.find(libraryPath);
  if (found != loaded.end()) return found->second;
  void* module = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  auto entry = reinterpret_cast<OcrEntryPoint>(::dlsym(module, kOcrEntryPointName));
  if (!entry) {
    ::dlclose(module);
    return nullptr;
  }
  loaded.emplace(libraryPath, entry);
  return entry;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    bool bad = extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0);
    char32_t c = 0;
    if (!bad) {
      c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k <= extra && !bad; ++k) {
        const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((n & 0xC0) != 0x80)
          bad = true;
        else
          c = (c << 6) | (n & 0x3F);
      }
      if (!bad && (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) bad = true;
    }
    if (bad) {
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::u16string OcrPictureFolder() {
  namespace fs = std::filesystem;
  std::string folder;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
    std::error_code ec;
    if (fs::is_directory(tmp, ec)) folder = tmp;
  }
  if (folder.empty()) {
    std::error_code ec;
    if (fs::is_directory("/tmp", ec)) folder = "/tmp";
  }
  if (folder.empty()) folder = ".";
  if (folder.back() != '/') folder += '/';
  return Utf8ToUtf16(folder);
}

bool PDFDocument::RunOCR(const std::u16string& outputPath, bool allPagesScanned) {
  if (ocrMode == kOcrNever) return false;
  std::u16string dataFolder, libraryPath;
  if (!GetOCRPaths(dataFolder, libraryPath) || libraryPath.empty()) return false;
  OcrEntryPoint entry = LoadOcrEntryPoint(Utf16ToUtf8(libraryPath));
  if (!entry) return false;

  const std::u16string input = Utf8ToUtf16(inputPath);
  OCR_PARAMS params{};
  params.outputPath = outputPath.c_str();
  params.pageCount = pageCount;
  params.mode = outputType == 0 ? kModeForOutputType0 : 0;
  params.document = this;
  params.progress = OcrProgressCallback;
  params.renderPage = OcrRenderPageCallback;
  params.dataFolder = dataFolder.c_str();
  params.inputPath = input.c_str();
  params.autoRotate = autoRotate ? 1 : 0;
  params.allPagesScanned = allPagesScanned ? 1 : 0;
  params.readImages = readImages ? 1 : 0;
  params.plainLayout = layoutMode == 1 ? 1 : 0;
  auto info = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
  params.title = info(title);
  params.subject = info(subject);
  params.author = info(author);
  params.keywords = info(keywords);
  params.creator = kOcrCreator;
  return entry(&params) == 0;
}

bool OcrRenderPageCallback(void* document, char16_t* pathBuffer, int32_t /*ignored*/, int32_t pageIndex,
                           int32_t option) {
  auto* doc = static_cast<PDFDocument*>(document);
  if (!doc) return false;
  const std::u16string folder = OcrPictureFolder();
  ++doc->ocrDepth;
  doc->smoothRendering = true;
  doc->renderDpi = 300;
  std::u16string first;
  bool written = false;
  try {
    written = doc->WritePagePictures(&first, pageIndex, folder, option);
  } catch (const std::exception&) {
    written = false;
  }
  --doc->ocrDepth;
  if (pathBuffer) {
    // The buffer holds kOcrPathBufferUnits units; a longer path was refused
    // by WritePagePictures already.
    const size_t n = std::min(first.size(), static_cast<size_t>(kOcrPathBufferUnits - 1));
    std::copy_n(first.begin(), n, pathBuffer);
    pathBuffer[n] = 0;
  }
  return written;
}

bool OcrProgressCallback(int32_t position, void* document) {
  auto* doc = static_cast<PDFDocument*>(document);
  if (doc && doc->ocrDepth <= 0 && doc->progressCallback)
    return doc->progressCallback(doc->progressUser, position, kOcrProgressScale, 1);
  return true;
}

bool OcrPathsCallback(std::u16string* dataFolder, std::u16string* libraryPath, void* document) {
  auto* doc = static_cast<PDFDocument*>(document);
  if (!doc || !dataFolder || !libraryPath) return false;
  return doc->GetOCRPaths(*dataFolder, *libraryPath);
}
