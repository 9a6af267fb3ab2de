// A one-page copy of a page of an open document, as a document of its own:
// the page with everything it uses (inherited attributes included), its
// crop box as its media box and its rotation. Drawing the copy is the last
// resort when the page cannot be drawn inside its own document.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pdfl/Document.h"

namespace pdfl {

// Null when the page cannot be copied (no such page, a file that cannot be
// read again, an encrypted file). Never throws.
std::unique_ptr<Document> CopyPageToNewDocument(const Document& doc, int32_t pageIndex);

}  // namespace pdfl
