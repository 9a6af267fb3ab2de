// What the OCR plug-in's page OCR and glyph recogniser share: their result
// codes, Leptonica's pictures owned, and where Tesseract's data is.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace ocrplugin {

// Results of the entry points.
constexpr int32_t kOk = 0;
constexpr int32_t kBadBlock = 1;
constexpr int32_t kNoEngine = 2;
constexpr int32_t kNoOutput = 3;
constexpr int32_t kNoPicture = 4;
constexpr int32_t kCancelled = 5;
constexpr int32_t kNothingRecognised = 6;

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// Tesseract's data: the plug-in's data folder when it holds the English
// model, else the engine's own default (null).
inline const char* DataPath(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "eng.traineddata", ec))
    return folder.c_str();
  return nullptr;
}

}  // namespace ocrplugin
