/*
 * Loads a recognition library at run time and passes glyph blocks to its entry function. Recognize
 * loads on demand, so a failed load is tried again on the next call; one lock serves all GlyphOcr
 * objects.
 */
#include "pdfreader/GlyphOcr.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/win/Unicode.h"

namespace {

constexpr size_t kMaxLibraryPath = 1024;

std::recursive_mutex& GlyphOcrLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

void GlyphOcr::Load(GlyphOcrPaths paths, void* user) {
  std::lock_guard<std::recursive_mutex> guard(GlyphOcrLock());
  std::u16string folder, library;
  // Without a usable path the library already loaded stays in use.
  if (!paths || !paths(&folder, &library, user) || library.empty()) return;
  if (folder.size() >= kMaxDataFolder) folder.resize(kMaxDataFolder - 1);
  if (library.size() >= kMaxLibraryPath) library.resize(kMaxLibraryPath - 1);
  dataFolder_ = folder;
  if (module_) {
    ::dlclose(module_);
    module_ = nullptr;
    entry_ = nullptr;
    loaded_ = false;
  }
  void* module = ::dlopen(win::Utf16ToUtf8(library).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return;
  auto entry = reinterpret_cast<GlyphOcrEntry>(::dlsym(module, kGlyphOcrEntryName));
  auto init = reinterpret_cast<GlyphOcrInit>(::dlsym(module, kGlyphOcrInitName));
  if (!entry) {
    ::dlclose(module);
    return;
  }
  module_ = module;
  entry_ = entry;
  loaded_ = true;
  // The init function is optional and runs only once the entry function is known.
  if (init) init();
}

bool GlyphOcr::Recognize(GlyphOcrPaths paths, void* user, GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result) {
  std::lock_guard<std::recursive_mutex> guard(GlyphOcrLock());
  if (!loaded_) Load(paths, user);
  if (!loaded_ || !entry_) return false;
  // The pointer refers to dataFolder_ and holds only until the next Load changes it.
  block.dataFolder = dataFolder_.c_str();
  // Edges are inclusive: left 10 and width 5 give right 14.
  block.right = block.left + block.width - 1;
  block.bottom = block.top + block.height - 1;
  if (entry_(&block) != 0) return false;
  if (result) *result = block.result;
  return true;
}
