// The call block between the converter and the OCR plug-in, and the
// plug-in's entry point. Shared by both sides; nothing else of the
// converter is needed to build a plug-in.
#pragma once

#include <cstdint>

// The call block of the OCR plug-in's entry point, zero-filled before use.
// Strings are UTF-16 and zero-terminated, owned by the caller for the call.
// The fields keep the order of the plug-in's 32-bit block; pointers have
// the platform's width.
struct OCR_PARAMS {
  const char16_t* outputPath = nullptr;     // the document the plug-in writes
  int32_t reserved0 = 0;
  int32_t pageCount = 0;
  int32_t mode = 0;                         // 2 for output type 0, else 0
  void* document = nullptr;                 // handed back to the callbacks
  bool (*progress)(int32_t position, void* document) = nullptr;
  bool (*renderPage)(void* document, char16_t* pathBuffer, int32_t ignored, int32_t pageIndex,
                     int32_t option) = nullptr;
  const char16_t* dataFolder = nullptr;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  uint8_t failedFirst = 0;                  // out
  uint8_t failedSecond = 0;                 // out
  const char16_t* inputPath = nullptr;
  int32_t languageIndex = 0;                // out
  int32_t results[4] = {};                  // out
  uint8_t autoRotate = 0;
  uint8_t reserved3[3] = {};
  int32_t moreResults[8] = {};              // out
  uint8_t allPagesScanned = 0;
  uint8_t readImages = 0;
  uint8_t plainLayout = 0;                  // layoutMode 1
  uint8_t reserved4 = 0;
  // The PDF's document information for the output's summary, Windows-1252
  // and zero-terminated; null when absent. The creator names the converter.
  const char* title = nullptr;
  const char* subject = nullptr;
  const char* author = nullptr;
  const char* keywords = nullptr;
  const char* creator = nullptr;
  // Width and height in twips of each page as the converter would write it
  // (pageCount pairs), so that the recognised document keeps the pages'
  // sizes; null when not known.
  const int32_t* pageSizes = nullptr;
};
// The size in UTF-16 units, terminator included, of the buffer that the
// render callback's path argument points to.
inline constexpr int32_t kOcrPathBufferUnits = 1024;
// The plug-in's page-OCR entry point, found by this name; 0 on success.
inline constexpr const char* kOcrEntryPointName = "QuarnelOcrDocument";
using OcrEntryPoint = int32_t (*)(OCR_PARAMS* params);
