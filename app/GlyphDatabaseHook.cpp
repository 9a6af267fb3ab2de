#include "app/GlyphDatabaseHook.h"

#include <atomic>

void LoadGlyphDatabaseOnce() {
  // The flag is set before the load starts, so a second job never loads again.
  static std::atomic<bool> loaded{false};
  if (loaded.exchange(true)) return;
  // HOOK: the glyph database of the PDF reader is not built yet. When it is,
  // call LoadGlyphDatabase() here (its result does not matter: conversion
  // goes on without it) and register FreeGlyphDatabase with std::atexit.
}
