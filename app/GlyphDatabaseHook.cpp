#include "app/GlyphDatabaseHook.h"

#include <cstdlib>
#include <mutex>

#include "pdfreader/GlyphDatabase.h"

void LoadGlyphDatabaseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The result does not matter: without the database, recognition asks
    // the OCR plug-in, and every lookup tries the load again.
    LoadGlyphDatabase();
    std::atexit(FreeGlyphDatabase);
  });
}
