#include "platform/pdfl/PageCopy.h"

// Use qpdf's std::shared_ptr interface only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>

namespace pdfl {

std::unique_ptr<Document> CopyPageToNewDocument(const Document& doc, int32_t pageIndex) {
  try {
    if (!doc.IsOpen() || pageIndex < 0 || pageIndex >= doc.PageCount() || doc.IsEncrypted()) return nullptr;
    QPDF source;
    source.setSuppressWarnings(true);
    source.processFile(doc.path().c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    if (pageIndex >= static_cast<int32_t>(pages.size())) return nullptr;
    QPDFPageObjectHelper page = pages[static_cast<size_t>(pageIndex)];
    // Inherited attributes become the page's own before it is copied.
    QPDFPageDocumentHelper(source).pushInheritedAttributesToPage();
    QPDFObjectHandle crop = page.getCropBox(false);

    QPDF copy;
    copy.emptyPDF();
    QPDFObjectHandle added = copy.copyForeignObject(page.getObjectHandle());
    if (crop.isRectangle()) added.replaceKey("/MediaBox", copy.makeIndirectObject(crop.shallowCopy()));
    added.removeKey("/CropBox");
    added.removeKey("/Annots");
    QPDFPageDocumentHelper(copy).addPage(QPDFPageObjectHelper(added), false);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnel-page-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    ::close(fd);
    {
      QPDFWriter writer(copy, pattern.c_str());
      writer.write();
    }
    std::unique_ptr<Document> result;
    try {
      result = Document::Open(pattern);
    } catch (const std::exception&) {
      result = nullptr;
    }
    // The parser keeps the file open: its name can go now.
    ::unlink(pattern.c_str());
    return result;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace pdfl
