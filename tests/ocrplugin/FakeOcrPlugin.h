// What the stand-in OCR plug-in records and how it answers; the test reaches
// it through the plug-in's FakeOcrState export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfreader/OcrParams.h"

struct FakeState {
  OCR_PARAMS last{};
  int32_t calls = 0;
  int32_t result = 0;
  // A progress position to report before rendering (-1: none).
  int32_t progressBefore = -1;
  bool renderFirstPage = false;
  bool renderResult = false;
  bool progressAnswer = true;
  std::u16string picturePath;
  std::vector<int32_t> pageSizes;  // copied from the block during the call

  // The glyph recogniser: calls, the last block's geometry and bits, and
  // the answer (a character; 0 answers with no candidate).
  int32_t glyphInits = 0;
  int32_t glyphCalls = 0;
  int32_t glyphResult = 0;
  char16_t glyphCharacter = 0;
  GLYPH_OCR_BLOCK lastGlyph{};
  std::vector<uint8_t> lastGlyphBits;
};

using FakeOcrStateFn = FakeState* (*)();
