#include "app/GlyphDatabaseHook.h"

#include <cstdlib>
#include <mutex>

#include "pdfreader/GlyphDatabase.h"

void PrepareGlyphDatabaseOnce() {
  static std::once_flag once;
  // Every lookup loads the database when it is not loaded (and tries again
  // after a failed load), so nothing is read here.
  std::call_once(once, [] { std::atexit(FreeGlyphDatabase); });
}
