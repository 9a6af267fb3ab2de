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
};

using FakeOcrStateFn = FakeState* (*)();
