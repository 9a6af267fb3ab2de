// The OCR plug-in's glyph recogniser: one glyph bitmap in, the characters
// it may show out, best first. Tesseract reads the glyph as a single
// character on a white page with a margin around it.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "ocrplugin/OcrPluginSupport.h"
#include "pdfreader/OcrParams.h"
#include "platform/win/Unicode.h"

namespace {

using namespace ocrplugin;

// Glyphs larger than this are not glyphs (and would cost the engine much).
constexpr int32_t kMaxGlyphSide = 2048;
// The engine reads characters best at about this height in pixels; smaller
// glyphs are enlarged by a whole factor.
constexpr int32_t kWantedHeight = 40;
// Confidence (0..100) below which a candidate is flagged as doubtful.
constexpr float kDoubtfulConfidence = 70.0f;

struct Engine {
  std::mutex lock;
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string dataPath;
  bool failed = false;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Ready for single characters with the English model of the data folder
// (else the engine's default one). Called with the engine's lock held.
tesseract::TessBaseAPI* ReadyEngine(Engine& engine, const std::string& folder) {
  const std::string data = DataPath(folder) ? folder : std::string();
  if (engine.api && engine.dataPath == data) return engine.api.get();
  if (engine.failed && engine.dataPath == data) return nullptr;
  engine.api = std::make_unique<tesseract::TessBaseAPI>();
  engine.dataPath = data;
  if (engine.api->Init(data.empty() ? nullptr : data.c_str(), "eng") != 0) {
    engine.api.reset();
    engine.failed = true;
    return nullptr;
  }
  engine.failed = false;
  engine.api->SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
  // The engine's diagnostics would go to the converter's terminal.
  engine.api->SetVariable("debug_file", "/dev/null");
  // Let go of the engine before the process's exit takes its caches away.
  static const bool registered = [] {
    std::atexit([] {
      Engine& e = TheEngine();
      std::lock_guard<std::mutex> guard(e.lock);
      if (e.api) e.api->End();
      e.api.reset();
    });
    return true;
  }();
  (void)registered;
  return engine.api.get();
}

// The ligatures the engine spells out, as their presentation forms.
char16_t LigatureOf(const std::u16string& text) {
  static const std::pair<const char16_t*, char16_t> kLigatures[] = {
      {u"ff", 0xFB00}, {u"fi", 0xFB01}, {u"fl", 0xFB02}, {u"ffi", 0xFB03}, {u"ffl", 0xFB04}};
  for (const auto& [spelt, ligature] : kLigatures)
    if (text == spelt) return ligature;
  return 0;
}

// The glyph on a white page with a margin, enlarged for the engine.
std::unique_ptr<Pix, PixDeleter> GlyphPicture(const GLYPH_OCR_BLOCK& block) {
  const int32_t factor = std::clamp(kWantedHeight / std::max(block.height, 1), 1, 8);
  const int32_t margin = std::max(block.height, block.width) / 2 + 4;
  const int32_t w = block.width * factor + 2 * margin, h = block.height * factor + 2 * margin;
  std::unique_ptr<Pix, PixDeleter> pix(pixCreate(w, h, 1));
  if (!pix) return nullptr;
  for (int32_t y = 0; y < block.height; ++y) {
    const uint8_t* row = block.bitmap + static_cast<size_t>(y) * block.bytesPerRow;
    for (int32_t x = 0; x < block.width; ++x) {
      if (!(row[x >> 3] & (0x80 >> (x & 7)))) continue;
      for (int32_t dy = 0; dy < factor; ++dy)
        for (int32_t dx = 0; dx < factor; ++dx)
          pixSetPixel(pix.get(), margin + x * factor + dx, margin + y * factor + dy, 1);
    }
  }
  return pix;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrGlyphInit() { return kOk; }

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrGlyph(GLYPH_OCR_BLOCK* block) {
  if (!block || !block->bitmap || block->width < 1 || block->height < 1 || block->width > kMaxGlyphSide ||
      block->height > kMaxGlyphSide || block->bytesPerRow < (block->width + 7) / 8)
    return kBadBlock;
  block->result = GLYPH_OCR_RESULT();
  bool ink = false;
  for (int32_t y = 0; y < block->height && !ink; ++y)
    for (int32_t x = 0; x < block->width && !ink; ++x)
      ink = block->bitmap[static_cast<size_t>(y) * block->bytesPerRow + (x >> 3)] & (0x80 >> (x & 7));
  if (!ink) return kNothingRecognised;
  std::unique_ptr<Pix, PixDeleter> pix = GlyphPicture(*block);
  if (!pix) return kBadBlock;

  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> guard(engine.lock);
  tesseract::TessBaseAPI* api =
      ReadyEngine(engine, block->dataFolder ? win::Utf16ToUtf8(block->dataFolder) : std::string());
  if (!api) return kNoEngine;
  api->SetImage(pix.get());
  api->SetSourceResolution(300);
  std::unique_ptr<char[]> utf8(api->GetUTF8Text());
  const float confidence = static_cast<float>(api->MeanTextConf());
  api->Clear();
  if (!utf8) return kNothingRecognised;
  std::u16string text = win::Utf8ToUtf16(utf8.get());
  text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c <= 0x20 || c == 0xA0; }),
             text.end());
  if (text.empty()) return kNothingRecognised;
  char16_t character = LigatureOf(text);
  if (!character) character = text[0];
  GLYPH_OCR_CANDIDATE& candidate = block->result.candidates[0];
  candidate.score = std::clamp(1.0 - confidence / 100.0, 0.0, 1.0);
  candidate.character = character;
  candidate.flag = confidence < kDoubtfulConfidence ? 1 : 0;
  block->result.count = 1;
  return kOk;
}
