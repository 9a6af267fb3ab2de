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
#include <vector>

#include "pdfreader/ContentWalk.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Page.h"
namespace {

constexpr int32_t kOcrNever = 2;
constexpr int32_t kOcrProgressScale = 1000;
constexpr int32_t kModeForOutputType0 = 2;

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

}  // namespace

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
  params.drawPage = OcrDrawPageCallback;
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
  params.creator = kCreatorApplication;
  // The page sizes of a conversion: the page box as displayed, scaled down
  // as the page reader scales pages too large for the word processor.
  std::vector<int32_t> sizes;
  try {
    for (int32_t i = 0; i < pageCount; ++i) {
      std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*pdDoc, i);
      const pdfl::ASFixedMatrix matrix = ReaderPageMatrix(*page, pdfl::ASFixedMatrix::Identity());
      const PageSizeTwips size =
          ComputePageSize(pdfl::ASFixedMatrixTransformRect(matrix, useMediaBox ? page->MediaBox() : page->CropBox()));
      sizes.push_back(size.width);
      sizes.push_back(size.height);
    }
  } catch (const pdfl::Error&) {
    sizes.clear();  // the plug-in sizes the pages from their pictures
  }
  if (!sizes.empty()) params.pageSizes = sizes.data();
  return entry(&params) == 0;
}

namespace {

// What both render callbacks do around the drawing: the plug-in's own
// rendering settings, and no page progress while it runs.
template <typename Draw>
bool DrawForPlugin(PDFDocument& doc, Draw draw) {
  ++doc.ocrDepth;
  doc.smoothRendering = true;
  doc.renderDpi = 300;
  bool done = false;
  try {
    done = draw();
  } catch (const std::exception&) {
    done = false;
  }
  --doc.ocrDepth;
  return done;
}

}  // namespace

bool OcrRenderPageCallback(void* document, char16_t* pathBuffer, int32_t /*ignored*/, int32_t pageIndex,
                           int32_t option) {
  auto* doc = static_cast<PDFDocument*>(document);
  if (!doc) return false;
  const std::u16string folder = OcrPictureFolder();
  std::u16string first;
  const bool written =
      DrawForPlugin(*doc, [&] { return doc->WritePagePictures(&first, pageIndex, folder, option); });
  if (pathBuffer) {
    // The buffer holds kOcrPathBufferUnits units; a longer path was refused
    // by WritePagePictures already.
    const size_t n = std::min(first.size(), static_cast<size_t>(kOcrPathBufferUnits - 1));
    std::copy_n(first.begin(), n, pathBuffer);
    pathBuffer[n] = 0;
  }
  return written;
}

bool OcrDrawPageCallback(void* document, int32_t pageIndex, void* sink, OcrPictureSink take) {
  auto* doc = static_cast<PDFDocument*>(document);
  if (!doc || !take) return false;
  return DrawForPlugin(*doc, [&] {
    const std::optional<imaging::Image> picture = doc->DrawPagePicture(pageIndex);
    if (!picture) return false;
    const std::vector<uint8_t> dib = picture->PackedDib();
    take(sink, dib.data(), dib.size());
    return true;
  });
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
