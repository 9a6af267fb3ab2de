// The fonts of a document: one loaded PDFFont per font dictionary for the
// whole conversion, and the resource names of the current page's fonts.
// Owns its fonts; used by the document's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdfl/Cos.h"

class PDFDocument;
class PDFFont;
class PDFFontFileCollection;
namespace pdfl {
class Page;
}

class PDFFontCollection {
 public:
  // Longest resource name kept.
  static constexpr size_t kMaxResourceName = 127;

  PDFFontCollection();
  virtual ~PDFFontCollection();
  PDFFontCollection(const PDFFontCollection&) = delete;
  PDFFontCollection& operator=(const PDFFontCollection&) = delete;

  // The font of a dictionary, loaded on first use; null when it cannot be
  // loaded (the next call tries again). The collection keeps the font.
  PDFFont* GetFont(const pdfl::CosObj& fontDict, PDFDocument* document);
  // The loaded font of a dictionary, or null.
  PDFFont* FindFont(const pdfl::CosObj& fontDict) const;

  // Records a font resource of the page under its name and gets its font.
  PDFFont* AddResourceFont(PDFDocument* document, const std::string& name, const pdfl::CosObj& fontDict);
  // The loaded font recorded under name (exact comparison), or null; loads
  // nothing.
  PDFFont* FindFontByResourceName(const std::string& name) const;
  void ClearResourceNames();

  // Deletes every font and empties both lists.
  void RemoveAll();

  size_t size() const { return fonts_.size(); }

  // Set by the document: handed to every new font. Not owned.
  PDFFontFileCollection* fontFiles = nullptr;
  const pdfl::Page* currentPage = nullptr;

 private:
  struct Entry {
    std::unique_ptr<PDFFont> font;
    int32_t cosNumber;
  };
  struct ResourceName {
    std::string name;
    pdfl::CosObj dict;
  };
  std::vector<Entry> fonts_;
  std::vector<ResourceName> resourceNames_;
};
