// The call block between the converter and the OCR plug-in, and the
// plug-in's entry point. Shared by both sides; nothing else of the
// converter is needed to build a plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives a page's picture from the draw callback: a packed DIB (40-byte
// header, palette, rows bottom-up; the resolution in pixels per metre),
// valid for the length of the call.
using OcrPictureSink = void (*)(void* sink, const uint8_t* dib, size_t size);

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
  // The page's picture in memory, as renderPage would write it but without
  // the PNG file: handed to take with sink. False when the page cannot be
  // drawn. Null: the plug-in asks renderPage for the file.
  bool (*drawPage)(void* document, int32_t pageIndex, void* sink, OcrPictureSink take) = nullptr;
};
// The size in UTF-16 units, terminator included, of the buffer that the
// render callback's path argument points to.
inline constexpr int32_t kOcrPathBufferUnits = 1024;
// The plug-in's page-OCR entry point, found by this name; 0 on success.
inline constexpr const char* kOcrEntryPointName = "QuarnelOcrDocument";
using OcrEntryPoint = int32_t (*)(OCR_PARAMS* params);

// ---- glyph recognition ----

// One candidate of the glyph recogniser's answer, 120 bytes.
struct GLYPH_OCR_CANDIDATE {
  double score = 0;  // lower is better; the converter uses score x 1000 as a distance
  uint8_t reserved0[80] = {};
  char16_t character = 0;  // offset 88
  uint8_t reserved1[6] = {};
  uint8_t flag = 0;  // offset 96
  uint8_t reserved2[23] = {};
};
static_assert(sizeof(GLYPH_OCR_CANDIDATE) == 120);

// The recogniser's answer: candidates in its order of preference.
inline constexpr int32_t kGlyphOcrCandidates = 30;
struct GLYPH_OCR_RESULT {
  GLYPH_OCR_CANDIDATE candidates[kGlyphOcrCandidates];
  int32_t count = 0;  // valid candidates
  uint8_t reserved[12] = {};
};
static_assert(sizeof(GLYPH_OCR_RESULT) == 3616);

// The glyph recogniser's call block, zero-filled by the caller. The bitmap
// is 1 bit per pixel, most significant bit first, 1 is ink.
struct GLYPH_OCR_BLOCK {
  const char16_t* dataFolder = nullptr;  // zero-terminated
  const uint8_t* bitmap = nullptr;
  int32_t width = 0;        // pixels
  int32_t height = 0;       // rows
  int32_t bytesPerRow = 0;
  int32_t padding = 0;      // 2: rows padded to 16 bits (FreeType), 1: to 8 bits (image masks)
  int32_t one = 1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the glyph box: 0, 0, width - 1, height - 1
  int32_t baselineTop = 0;  // the top row's height above the baseline (0 when unknown)
  int32_t zero = 0;
  uint8_t reserved[12] = {};
  GLYPH_OCR_RESULT result;  // written by the recogniser
};

// The plug-in's glyph-recogniser entry points, found by these names: the
// initialisation (its result is not read) and the recognition (0 on
// success, the result filled).
inline constexpr const char* kGlyphOcrInitName = "QuarnelOcrGlyphInit";
inline constexpr const char* kGlyphOcrEntryName = "QuarnelOcrGlyph";
using GlyphOcrInit = int32_t (*)();
using GlyphOcrEntry = int32_t (*)(GLYPH_OCR_BLOCK* block);
