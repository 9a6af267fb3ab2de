/*
 * Keeps one loaded font per font dictionary and hands the same object back on later requests. A
 * page's resource names are stored with dictionaries, not font pointers, so a lookup by name goes
 * through FindFont and gives null until that dictionary's font has been loaded.
 */
#include "pdfreader/PDFFontCollection.h"

#include <new>

#include "pdfreader/PDFFont.h"

PDFFontCollection::PDFFontCollection() = default;

PDFFontCollection::~PDFFontCollection() { RemoveAll(); }

PDFFont* PDFFontCollection::FindFont(const pdfl::CosObj& fontDict) const {
  const int32_t key = fontDict.IsIndirect() ? fontDict.ObjNum() : -1;
  for (const Entry& entry : fonts_) {
    // Direct dictionaries share the key -1, so the number cannot tell them apart and IsSameFont
    // decides.
    if (entry.cosNumber == key && entry.font->IsSameFont(key, fontDict)) return entry.font.get();
  }
  return nullptr;
}

PDFFont* PDFFontCollection::GetFont(const pdfl::CosObj& fontDict, PDFDocument* document) {
  if (PDFFont* found = FindFont(fontDict)) return found;
  try {
    fonts_.reserve(fonts_.size() + 1);
    auto font = std::make_unique<PDFFont>(document);
    font->currentPage = currentPage;
    font->fontFiles = fontFiles;
    if (!font->Load(fontDict)) return nullptr;
    // Read before the move: the braces below are evaluated left to right, so font is already null
    // when the second member is set.
    const int32_t number = font->cosNumber;
    fonts_.push_back({std::move(font), number});
    return fonts_.back().font.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PDFFont* PDFFontCollection::AddResourceFont(PDFDocument* document, const std::string& name,
                                            const pdfl::CosObj& fontDict) {
  try {
    resourceNames_.push_back({name.substr(0, kMaxResourceName), fontDict});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return GetFont(fontDict, document);
}

PDFFont* PDFFontCollection::FindFontByResourceName(const std::string& name) const {
  for (const ResourceName& entry : resourceNames_) {
    if (entry.name == name) return FindFont(entry.dict);
  }
  return nullptr;
}

void PDFFontCollection::ClearResourceNames() { resourceNames_.clear(); }

void PDFFontCollection::RemoveAll() {
  fonts_.clear();
  resourceNames_.clear();
}
