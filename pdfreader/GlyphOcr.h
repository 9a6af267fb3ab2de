// The OCR plug-in's glyph recogniser as one font object uses it: the
// library is loaded for the object on its first request (the paths come
// from the document) and stays loaded; a later load by the same object
// replaces it. Every load and recognition holds the process-wide glyph-OCR
// lock from start to end (re-entrant), so the plug-in sees one call at a
// time.
#pragma once

#include <string>

#include "pdfreader/OcrParams.h"

// Gives the OCR data folder and the plug-in's path; false when there is no
// OCR (the document's GetOCRPaths).
using GlyphOcrPaths = bool (*)(std::u16string* dataFolder, std::u16string* libraryPath, void* user);

class GlyphOcr {
 public:
  // Longest data folder kept, in UTF-16 units with the terminator.
  static constexpr size_t kMaxDataFolder = 1024;

  GlyphOcr() = default;
  GlyphOcr(const GlyphOcr&) = delete;
  GlyphOcr& operator=(const GlyphOcr&) = delete;
  // The library stays loaded for the process.
  ~GlyphOcr() = default;

  // (Re)loads the plug-in from the paths given; nothing when none are given.
  void Load(GlyphOcrPaths paths, void* user);
  // Recognises the glyph of a filled block (loading the plug-in first when
  // needed); true when the recogniser succeeded, with its answer in *result.
  bool Recognize(GlyphOcrPaths paths, void* user, GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result);

  bool loaded() const { return loaded_; }

 private:
  std::u16string dataFolder_;
  void* module_ = nullptr;
  GlyphOcrEntry entry_ = nullptr;
  bool loaded_ = false;
};
