// The OCR plug-in: asks the converter for each page's picture, recognises
// it with Tesseract (its page layout analysis finds the blocks of text and
// the regions that are pictures), and writes the .doc file itself: per page
// the page's size and margins, the text where it was found at its sizes,
// and the pictures at their places. A page on which nothing is read with
// confidence stays the picture it was.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ocrplugin/OcrPageLayout.h"
#include "ocrplugin/OcrPageWriter.h"
#include "ocrplugin/OcrPluginSupport.h"
#include "pdfreader/OcrParams.h"
#include "platform/image/Image.h"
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
// Orientation detection costs a good part of a page's recognition, so it
// runs only for a page that may not be upright: when the lines found by the
// layout analysis run down the page (a page scanned a quarter turned; the
// page is then turned before it is recognised), or when too few of the
// recognised letters were read with confidence (upside down, Latin text
// reads as garbage; the page is then recognised again). An upright page
// reads a third to all of its letters in sure words, an upside-down one
// under a tenth.
constexpr float kSureLetterConfidence = 80.0f;
constexpr double kUprightSureShare = 0.25;
constexpr int32_t kUprightSureLetters = 50;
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

void TakePicture(void* sink, const uint8_t* dib, size_t size) {
  *static_cast<std::optional<imaging::Image>*>(sink) = imaging::Image::FromPackedDib({dib, size});
}

// The page's picture from the converter: in memory when it offers that,
// else through the PNG file it writes (removed once read).
std::optional<imaging::Image> PagePicture(const OCR_PARAMS& params, int32_t page) {
  std::optional<imaging::Image> picture;
  if (params.drawPage) {
    if (!params.drawPage(params.document, page, &picture, TakePicture)) picture.reset();
    return picture;
  }
  char16_t buffer[kOcrPathBufferUnits] = {};
  const bool rendered = params.renderPage(params.document, buffer, 0, page, 0);
  buffer[kOcrPathBufferUnits - 1] = 0;
  const std::string path = ToUtf8(buffer);
  if (path.empty()) return picture;
  if (rendered) {
    const std::vector<uint8_t> png = ReadBytes(path);
    if (!png.empty()) picture = imaging::Image::Decode(png, imaging::Format::kPng);
  }
  std::error_code ec;
  fs::remove(path, ec);
  return picture;
}

// The picture as Leptonica's image for Tesseract: black and white and grey
// pictures keep their depth (1 is black in Leptonica), the rest becomes
// 32-bit colour.
std::unique_ptr<Pix, PixDeleter> ToPix(const imaging::Image& source) {
  const imaging::Image* image = &source;
  std::optional<imaging::Image> colour;
  const int32_t bpp = source.GetBpp();
  const bool bilevel = bpp == 1 && source.GetPaletteSize() == 2 &&
                       source.GetPaletteColor(0) == imaging::Rgb{0, 0, 0} &&
                       source.GetPaletteColor(1) == imaging::Rgb{255, 255, 255};
  bool greyRamp = bpp == 8 && source.GetPaletteSize() == 256;
  for (int32_t i = 0; greyRamp && i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    greyRamp = source.GetPaletteColor(i) == imaging::Rgb{v, v, v};
  }
  if (bpp <= 8 && !bilevel && !greyRamp) {
    colour = source;
    if (!colour->IncreaseBpp(24)) return nullptr;
    image = &*colour;
  }
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  const int32_t depth = image->GetBpp() == 24 ? 32 : image->GetBpp();
  std::unique_ptr<Pix, PixDeleter> pix(pixCreateNoInit(w, h, depth));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const int32_t wpl = pixGetWpl(pix.get());
  for (int32_t y = 0; y < h; ++y) {
    // The picture's rows run bottom-up, Leptonica's top-down.
    const uint8_t* src = image->Row(h - 1 - y);
    l_uint32* dst = data + static_cast<size_t>(y) * wpl;
    if (depth == 32) {
      for (int32_t x = 0; x < w; ++x, src += 3) composeRGBPixel(src[2], src[1], src[0], dst + x);
    } else {
      // Rows of both are padded to 32 bits: the same bytes, whose order
      // within a word Leptonica fixes below.
      std::memcpy(dst, src, static_cast<size_t>(wpl) * 4);
    }
  }
  if (depth != 32) pixEndianByteSwap(pix.get());
  if (depth == 1) pixInvert(pix.get(), pix.get());
  pixSetPadBits(pix.get(), 0);
  pixSetResolution(pix.get(), image->GetXDpi(), image->GetYDpi());
  return pix;
}

// The picture turned clockwise by quarter turns.
bool TurnPicture(imaging::Image& image, int32_t turns) {
  switch (turns & 3) {
    case 1: return image.RotateRight();
    case 2: image.Rotate180(); return true;
    case 3: return image.RotateLeft();
    default: return true;
  }
}

// Whether most of the page's text lines (by their area) run down the page,
// from the engine's layout analysis of its image, which the recognition
// then goes on from.
bool LinesRunDown(tesseract::TessBaseAPI& engine) {
  std::unique_ptr<tesseract::PageIterator> it(engine.AnalyseLayout());
  if (!it) return false;
  int64_t area = 0, down = 0;
  do {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    const int64_t a = int64_t{right - left} * (bottom - top);
    area += a;
    if (bottom - top > right - left) down += a;
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return down * 2 > area;
}

// Whether too few of a recognised page's letters were read with confidence
// for it to be upright (see kUprightSureShare).
bool ReadsPoorly(const OcrPage& page) {
  int64_t letters = 0, sure = 0;
  for (const OcrBlock& b : page.blocks)
    for (const OcrParagraph& p : b.paragraphs)
      for (const OcrLine& l : p.lines)
        for (const OcrWord& w : l.words) {
          const int32_t n = CountLetters(w.text);
          letters += n;
          if (w.confidence >= kSureLetterConfidence) sure += n;
        }
  return sure < kUprightSureLetters || static_cast<double>(sure) < kUprightSureShare * static_cast<double>(letters);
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
  int32_t lastPosition = -1;
  // The recognition under way moves the position from start to end.
  int32_t start = 0, end = 0;
  bool cancelled = false;

  bool Report(int32_t position) {
    if (position == lastPosition) return !cancelled;
    lastPosition = position;
    if (params->progress && !params->progress(position, params->document)) cancelled = true;
    return !cancelled;
  }
  int32_t PageEnd(int32_t page) const {
    return static_cast<int32_t>(int64_t{page + 1} * kProgressScale / params->pageCount);
  }
  // The first recognition of a page spans the page's share; one more (the
  // page turned upright) the rest of it, so that the position never goes back.
  void BeginRecognition(int32_t page, bool again) {
    start = again ? std::max(lastPosition, 0) : static_cast<int32_t>(int64_t{page} * kProgressScale / params->pageCount);
    end = std::max(start, PageEnd(page));
  }
  int32_t Position(int32_t percent) const { return start + (end - start) * percent / 100; }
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
  // Orientation detection, with the orientation model beside the
  // language's; its engine is made when a page first needs it.
  fs::path orientationFolder;
  if (params->autoRotate) {
    std::error_code ec;
    const fs::path folder = data ? fs::path(data) : fs::path(engine.GetDatapath());
    if (fs::exists(folder / "osd.traineddata", ec)) orientationFolder = folder;
  }
  std::unique_ptr<EngineLease> orientation;
  auto orientationEngine = [&]() -> tesseract::TessBaseAPI* {
    if (orientationFolder.empty()) return nullptr;
    if (!orientation)
      orientation = std::make_unique<EngineLease>(OrientationSlot(), orientationFolder.string(), "osd",
                                                  tesseract::PSM_OSD_ONLY);
    return orientation->get();
  };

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

  // Recognises the picture shown to the engine; false when cancelled.
  auto recognise = [&](Pix* pix, int32_t page, bool again, OcrPage& layout) {
    monitor.BeginRecognition(page, again);
    tesseract::ETEXT_DESC progress;
    progress.cancel = MonitorCancel;
    progress.cancel_this = &monitor;
    progress.progress_callback2 = MonitorProgress;
    const bool recognised = engine.Recognize(&progress) == 0;
    if (monitor.cancelled) return false;
    const int32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
    layout = recognised ? ReadRecognisedPage(engine, width, height) : OcrPage{width, height, {}};
    if (!recognised || layout.blocks.empty()) layout.blocks.push_back(OcrBlock{true, {0, 0, width, height}, {}, 0, 0});
    return true;
  };

  for (int32_t page = 0; result == kOk && page < params->pageCount; ++page) {
    std::optional<imaging::Image> picture = PagePicture(*params, page);
    std::unique_ptr<Pix, PixDeleter> pix(picture ? ToPix(*picture) : nullptr);
    if (!pix) {
      params->failedSecond = 1;
      result = kNoPicture;
      break;
    }
    int32_t dpi = picture->GetXDpi();
    if (dpi <= 0) dpi = kDefaultDpi;
    engine.SetImage(pix.get());
    engine.SetSourceResolution(dpi);

    // A page that may not be upright is turned when orientation detection
    // is sure of it: before its recognition when its lines run down the
    // page, else when it reads poorly (and it is recognised again).
    const bool orient = !orientationFolder.empty();
    const bool sideways = orient && LinesRunDown(engine);
    int32_t turns = sideways ? UprightTurns(orientationEngine(), pix.get(), dpi) : 0;
    auto turn = [&] {
      if (!TurnPicture(*picture, turns) || !(pix = ToPix(*picture))) return false;
      engine.SetImage(pix.get());
      engine.SetSourceResolution(dpi);
      return true;
    };
    if (turns != 0 && !turn()) {
      result = kNoPicture;
      break;
    }
    OcrPage layout;
    if (!recognise(pix.get(), page, false, layout)) {
      result = kCancelled;
      break;
    }
    if (orient && !sideways && ReadsPoorly(layout)) {
      turns = UprightTurns(orientationEngine(), pix.get(), dpi);
      if (turns != 0 && !turn()) {
        result = kNoPicture;
        break;
      }
      if (turns != 0 && !recognise(pix.get(), page, true, layout)) {
        result = kCancelled;
        break;
      }
    }
    ++params->results[0];
    const int32_t width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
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
    pageWriter.WritePage(layout, *picture, geometry, plainLayout, page == params->pageCount - 1);
    if (!monitor.Report(monitor.PageEnd(page))) result = kCancelled;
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
