// The OCR plug-in: asks the converter for each page's picture, recognises
// it with Tesseract (its page layout analysis finds the blocks of text and
// the regions that are pictures), and writes the .doc file itself: per page
// the page's size and margins, the text where it was found at its sizes,
// and the pictures at their places. A page on which nothing is read with
// confidence stays the picture it was.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "ocrplugin/OcrPageLayout.h"
#include "ocrplugin/OcrPageWriter.h"
#include "ocrplugin/OcrPluginSupport.h"
#include "pdfreader/OcrParams.h"
#include "platform/win/Unicode.h"
#include "writers/DocWriter.h"

namespace {

namespace fs = std::filesystem;

using namespace ocrplugin;

constexpr int32_t kProgressScale = 1000;
constexpr int32_t kDefaultDpi = 300;
constexpr int32_t kTwipsPerInch = 1440;
// Pages no larger than this are accepted (twips; about 200 inches).
constexpr int64_t kMaxPageTwips = 288000;
constexpr int64_t kMinPageTwips = 720;
// Orientation detection: how sure it must be before a page is turned.
constexpr float kMinOrientationConfidence = 5.0f;
constexpr int32_t kOrientationDpi = 150;
// Pictures narrower or lower than this (hundredths of an inch) are specks.
constexpr int32_t kMinPictureSideInches100 = 30;

// Tesseract's engines are kept for the process (making one reads its
// model, which costs as much as a good part of a page's recognition): one
// for the text, one for orientation detection. A document that finds an
// engine in use by another one makes its own.
struct EngineSlot {
  std::mutex lock;
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string key;  // data path and language
};

std::unique_ptr<tesseract::TessBaseAPI> MakeEngine(const std::string& dataPath, const char* language,
                                                   tesseract::PageSegMode mode) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(dataPath.empty() ? nullptr : dataPath.c_str(), language) != 0) return nullptr;
  // The engine's diagnostics would go to the converter's terminal.
  api->SetVariable("debug_file", "/dev/null");
  api->SetPageSegMode(mode);
  return api;
}

EngineSlot& TextSlot() {
  static EngineSlot slot;
  return slot;
}
EngineSlot& OrientationSlot() {
  static EngineSlot slot;
  return slot;
}

class EngineLease {
 public:
  EngineLease(EngineSlot& slot, const std::string& dataPath, const char* language, tesseract::PageSegMode mode) {
    // Let go of the engines before the process's exit takes their caches away.
    static const bool registered = [] {
      // Both slots exist before the handler is registered, so that they
      // are destroyed after it runs.
      TextSlot();
      OrientationSlot();
      std::atexit([] {
        for (EngineSlot* s : {&TextSlot(), &OrientationSlot()}) {
          std::lock_guard<std::mutex> guard(s->lock);
          if (s->api) s->api->End();
          s->api.reset();
        }
      });
      return true;
    }();
    (void)registered;
    std::unique_lock<std::mutex> lock(slot.lock, std::try_to_lock);
    const std::string key = dataPath + '\n' + language;
    if (lock.owns_lock()) {
      if (!slot.api || slot.key != key) {
        slot.api = MakeEngine(dataPath, language, mode);
        slot.key = key;
      }
      api_ = slot.api.get();
      held_ = std::move(lock);
    } else {
      own_ = MakeEngine(dataPath, language, mode);
      api_ = own_.get();
    }
  }
  ~EngineLease() {
    if (api_) api_->Clear();
  }
  EngineLease(const EngineLease&) = delete;
  EngineLease& operator=(const EngineLease&) = delete;
  tesseract::TessBaseAPI* get() const { return api_; }

 private:
  std::unique_lock<std::mutex> held_;
  std::unique_ptr<tesseract::TessBaseAPI> own_;
  tesseract::TessBaseAPI* api_ = nullptr;
};

// A zero-terminated UTF-16 string of the block as UTF-8.
std::string ToUtf8(const char16_t* text) { return text ? win::Utf16ToUtf8(text) : std::string(); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quarter turns (clockwise) that make the page upright; 0 when the
// page is upright or its orientation cannot be told.
int32_t UprightTurns(tesseract::TessBaseAPI* osd, Pix* pix, int32_t dpi) {
  if (!osd) return 0;
  // Orientation shows as well at half the resolution, at a quarter of the
  // cost.
  const float factor = dpi > kOrientationDpi ? static_cast<float>(kOrientationDpi) / dpi : 1.0f;
  std::unique_ptr<Pix, PixDeleter> small(factor < 1.0f ? pixScale(pix, factor, factor) : pixClone(pix));
  if (!small) return 0;
  osd->SetImage(small.get());
  osd->SetSourceResolution(factor < 1.0f ? kOrientationDpi : dpi);
  int degrees = 0;
  float confidence = 0;
  const char* script = nullptr;
  float scriptConfidence = 0;
  if (!osd->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence)) return 0;
  if (confidence < kMinOrientationConfidence || degrees % 90 != 0) return 0;
  // degrees is the page's clockwise turn: turning it back is the rest of
  // the circle.
  return ((360 - degrees) / 90) % 4;
}

// What the recognition of one page reports back: its progress inside the
// page and whether the converter asked to stop.
struct PageMonitor {
  const OCR_PARAMS* params = nullptr;
  int32_t page = 0;
  int32_t lastPosition = -1;
  bool cancelled = false;

  bool Report(int32_t position) {
    if (position == lastPosition) return !cancelled;
    lastPosition = position;
    if (params->progress && !params->progress(position, params->document)) cancelled = true;
    return !cancelled;
  }
  int32_t Position(int32_t percent) const {
    return static_cast<int32_t>((int64_t{page} * 100 + percent) * kProgressScale / (int64_t{params->pageCount} * 100));
  }
};

bool MonitorCancel(void* data, int /*words*/) { return static_cast<PageMonitor*>(data)->cancelled; }

bool MonitorProgress(tesseract::ETEXT_DESC* desc, int, int, int, int) {
  auto* monitor = static_cast<PageMonitor*>(desc->cancel_this);
  monitor->Report(monitor->Position(std::clamp<int>(desc->progress, 0, 100)));
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrDocument(OCR_PARAMS* params) {
  if (!params || !params->outputPath || !params->renderPage || params->pageCount < 1) return kBadBlock;
  const std::string dataFolder = ToUtf8(params->dataFolder);
  const char* data = DataPath(dataFolder);
  const std::string dataPath = data ? data : "";
  EngineLease text(TextSlot(), dataPath, "eng", tesseract::PSM_AUTO);
  if (!text.get()) {
    params->failedFirst = 1;
    return kNoEngine;
  }
  tesseract::TessBaseAPI& engine = *text.get();
  params->languageIndex = 0;
  // Orientation detection, with the orientation model beside the language's.
  std::unique_ptr<EngineLease> orientation;
  if (params->autoRotate) {
    std::error_code ec;
    const fs::path folder = data ? fs::path(data) : fs::path(engine.GetDatapath());
    if (fs::exists(folder / "osd.traineddata", ec))
      orientation = std::make_unique<EngineLease>(OrientationSlot(), folder.string(), "osd", tesseract::PSM_OSD_ONLY);
  }
  tesseract::TessBaseAPI* osd = orientation ? orientation->get() : nullptr;

  DocWriter writer;
  if (!writer.Open(ToUtf8(params->outputPath))) return kNoOutput;
  if (params->title) writer.SetTitle(params->title);
  if (params->subject) writer.SetSubject(params->subject);
  if (params->author) writer.SetAuthor(params->author);
  if (params->keywords) writer.SetKeywords(params->keywords);
  if (params->creator) writer.SetCreator(params->creator);

  const GlyphWidths widths;
  OcrPageWriter pageWriter(writer, widths);
  // Documents whose pages are not all grey scans may hold photographs:
  // their text must be read with more confidence to count.
  const bool strict = params->allPagesScanned == 0;
  const bool keepPictures = params->readImages != 0;
  const bool plainLayout = params->plainLayout != 0;

  int32_t textPages = 0;
  int32_t result = kOk;
  PageMonitor monitor;
  monitor.params = params;
  if (!monitor.Report(0)) result = kCancelled;

  for (int32_t page = 0; result == kOk && page < params->pageCount; ++page) {
    char16_t buffer[kOcrPathBufferUnits] = {};
    const bool rendered = params->renderPage(params->document, buffer, 0, page, 0);
    buffer[kOcrPathBufferUnits - 1] = 0;
    const std::string picture = ToUtf8(buffer);
    std::vector<uint8_t> png = rendered && !picture.empty() ? ReadBytes(picture) : std::vector<uint8_t>();
    std::unique_ptr<Pix, PixDeleter> pix(png.empty() ? nullptr : pixReadMem(png.data(), png.size()));
    std::error_code ec;
    if (!picture.empty()) fs::remove(picture, ec);
    if (!pix) {
      params->failedSecond = 1;
      result = kNoPicture;
      break;
    }
    int32_t dpi = pixGetXRes(pix.get());
    if (dpi <= 0) dpi = kDefaultDpi;

    const int32_t turns = UprightTurns(osd, pix.get(), dpi);
    if (turns != 0) {
      pix.reset(pixRotateOrth(pix.get(), turns));
      if (!pix) {
        result = kNoPicture;
        break;
      }
      pixSetResolution(pix.get(), dpi, dpi);
      l_uint8* bytes = nullptr;
      size_t size = 0;
      if (pixWriteMem(&bytes, &size, pix.get(), IFF_PNG) == 0 && bytes) png.assign(bytes, bytes + size);
      if (bytes) lept_free(bytes);
    }

    monitor.page = page;
    tesseract::ETEXT_DESC progress;
    progress.cancel = MonitorCancel;
    progress.cancel_this = &monitor;
    progress.progress_callback2 = MonitorProgress;
    engine.SetImage(pix.get());
    engine.SetSourceResolution(dpi);
    const bool recognised = engine.Recognize(&progress) == 0;
    if (monitor.cancelled) {
      result = kCancelled;
      break;
    }
    ++params->results[0];
    const int32_t width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
    OcrPage layout = recognised ? ReadRecognisedPage(engine, width, height) : OcrPage{width, height, {}};
    if (!recognised || layout.blocks.empty()) layout.blocks.push_back(OcrBlock{true, {0, 0, width, height}, {}, 0, 0});
    ApplyConfidenceRule(layout, strict, keepPictures, dpi * kMinPictureSideInches100 / 100);
    if (layout.HasText()) ++textPages;

    PageGeometry geometry;
    geometry.width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{width} * kTwipsPerInch / dpi, kMinPageTwips, kMaxPageTwips));
    geometry.height = static_cast<int32_t>(std::clamp<int64_t>(int64_t{height} * kTwipsPerInch / dpi, kMinPageTwips, kMaxPageTwips));
    // The converter's own page size, when it gives one (turned with the page).
    if (params->pageSizes != nullptr && params->pageSizes[2 * page] > 0 && params->pageSizes[2 * page + 1] > 0) {
      geometry.width = params->pageSizes[2 * page + (turns % 2)];
      geometry.height = params->pageSizes[2 * page + 1 - (turns % 2)];
    }
    geometry.twipsPerPixelX = static_cast<double>(geometry.width) / width;
    geometry.twipsPerPixelY = static_cast<double>(geometry.height) / height;
    pageWriter.WritePage(layout, pix.get(), png, geometry, plainLayout, page == params->pageCount - 1);
    if (!monitor.Report(static_cast<int32_t>(int64_t{page + 1} * kProgressScale / params->pageCount)))
      result = kCancelled;
  }
  params->results[1] = textPages;
  writer.Close();
  // Nothing read on any page: the converter's own document (which shows
  // the pages as pictures) is the better result.
  if (result == kOk && textPages == 0) result = kNothingRecognised;
  if (result != kOk) {
    std::error_code ec;
    fs::remove(ToUtf8(params->outputPath), ec);
  }
  return result;
}
