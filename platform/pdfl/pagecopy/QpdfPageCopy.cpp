// The page-copy module: writes one page of a PDF file as a PDF file of its
// own with qpdf. It is a library of its own, loaded by PageCopy.cpp when a
// page is first copied, so that programs that never copy a page do not load
// qpdf and the libraries it brings (its start-up alone costs a conversion
// run several milliseconds).
#include "platform/pdfl/pagecopy/PageCopyModule.h"

// Use qpdf's std::shared_ptr interface only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <vector>

extern "C" __attribute__((visibility("default"))) int QuarnelWritePageCopy(const char* sourcePath,
                                                                           int32_t pageIndex,
                                                                           const char* outputPath) {
  try {
    QPDF source;
    source.setSuppressWarnings(true);
    source.processFile(sourcePath);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    if (pageIndex < 0 || pageIndex >= static_cast<int32_t>(pages.size())) return kPageCopyNoSuchPage;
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

    QPDFWriter writer(copy, outputPath);
    writer.write();
    return kPageCopyWritten;
  } catch (const std::exception&) {
    return kPageCopyFailed;
  } catch (...) {
    return kPageCopyFailed;
  }
}
