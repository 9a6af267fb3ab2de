// A one-page copy of a page of an open document, as a document of its own:
// the page with everything it uses (inherited attributes included), its
// crop box as its media box and its rotation. Drawing the copy is the last
// resort when the page cannot be drawn inside its own document.
//
// The copy is written by a module of ours (libquarnel-pagecopy.so, over
// qpdf), loaded on the first copy and kept loaded, so that a run that never
// copies a page does not load qpdf. It is looked for beside the program,
// then in the build's program folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pdfl/Document.h"

namespace pdfl {

// Null when the page cannot be copied (no such page, a file that cannot be
// read again, an encrypted file, the module missing). Never throws.
std::unique_ptr<Document> CopyPageToNewDocument(const Document& doc, int32_t pageIndex);

// Empty when the page-copy module can be loaded (looking for it loads it);
// otherwise why it cannot ("cannot find ...", "cannot load ...: reason").
std::string PageCopyModuleError();

// The module at path, loaded: its entry point, or null with error set.
// CopyPageToNewDocument loads the module found once through this.
struct PageCopyModule {
  int (*write)(const char* sourcePath, int32_t pageIndex, const char* outputPath) = nullptr;
  std::string error;
};
PageCopyModule LoadPageCopyModule(const std::string& path);

}  // namespace pdfl
