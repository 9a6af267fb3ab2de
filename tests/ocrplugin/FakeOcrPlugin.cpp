// A stand-in OCR plug-in for the bridge's tests. It copies the block it is
// given, calls the callbacks as the test set up, writes a small output file
// and returns the result the test chose.
#include "tests/ocrplugin/FakeOcrPlugin.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Shared by all the exports below and not reset between calls, so counts and chosen answers carry
// over until the test changes them.
FakeState state;

// Units from 0x80 up each become '?', and a null pointer gives an empty string.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (size_t i = 0; text && text[i]; ++i) out += static_cast<char>(text[i] < 0x80 ? text[i] : '?');
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) FakeState* FakeOcrState() { return &state; }

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrDocument(OCR_PARAMS* params) {
  ++state.calls;
  // This copies pointers, not what they point to, so the page sizes are copied out separately.
  state.last = *params;
  state.pageSizes.clear();
  // Two values per page: a pageCount of 3 copies six.
  if (params->pageSizes)
    state.pageSizes.assign(params->pageSizes, params->pageSizes + 2 * static_cast<size_t>(params->pageCount));
  if (state.progressBefore >= 0 && params->progress)
    state.progressAnswer = params->progress(state.progressBefore, params->document);
  if (state.renderFirstPage && params->renderPage) {
    // Zeroed so that picturePath comes out empty if the callback writes nothing.
    char16_t buffer[kOcrPathBufferUnits] = {};
    state.renderResult = params->renderPage(params->document, buffer, 0, 0, 0);
    state.picturePath = buffer;
  }
  if (state.result == 0 && params->outputPath) {
    if (std::FILE* f = std::fopen(Narrow(params->outputPath).c_str(), "wb")) {
      std::fputs("fake ocr output", f);
      std::fclose(f);
    }
  }
  return state.result;
}

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrGlyphInit() {
  ++state.glyphInits;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrGlyph(GLYPH_OCR_BLOCK* block) {
  ++state.glyphCalls;
  state.lastGlyph = *block;
  // The caller owns the bitmap, so the record drops the pointer and keeps its own copy of the
  // bits, bytesPerRow times height bytes.
  state.lastGlyph.bitmap = nullptr;
  state.lastGlyphBits.assign(block->bitmap,
                             block->bitmap + static_cast<size_t>(block->bytesPerRow) * block->height);
  // A nonzero answer returns before block->result is touched.
  if (state.glyphResult != 0) return state.glyphResult;
  block->result = GLYPH_OCR_RESULT();
  if (state.glyphCharacter) {
    block->result.candidates[0].character = state.glyphCharacter;
    block->result.candidates[0].score = 0.1;
    block->result.count = 1;
  }
  return 0;
}
