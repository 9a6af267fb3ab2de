// Reading a fuzzed PDF through the converter's own reader: the glyph
// database and the PDF layer are set up once per process.
#pragma once

#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/PDFDocument.h"
#include "platform/pdfl/Session.h"

namespace fuzzsupport {

inline void StartReader() {
  static const bool started = [] {
    UseFuzzFontFolder();
    LoadGlyphDatabase();
    static pdfl::Session session;
    return true;
  }();
  (void)started;
}

// Opens the PDF and reads its first page into the page model, as the
// conversion does before its layout is written.
inline void ReadFirstPage(const std::string& path) {
  StartReader();
  // On the heap: the document embeds its writers.
  auto doc = std::make_unique<PDFDocument>();
  if (!doc->Open(path)) return;
  int32_t margins[4] = {1440, 1440, 1440, 1440};
  const int32_t defaults[4] = {1440, 1440, 1440, 1440};
  doc->ReadPage(0, nullptr, nullptr, defaults, margins);
  doc->Close();
}

}  // namespace fuzzsupport
