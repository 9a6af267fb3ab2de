// Link annotations of the writer: a border-less area on a page that opens an
// address or goes to a place in the document.
#include <exception>

#include "platform/pdfl/PdfWriterInternal.h"

namespace pdfl {

// Rejects an unknown page before the library is touched, then builds the annotation and hangs it
// on the page. The id it returns is the position in impl_->links, so entries there must keep their
// order: the first link is 0, the next 1.
int PdfWriterDocument::AddLink(int page, double left, double bottom, double right, double top) {
  if (page < 0 || page >= PageCount()) return -1;
  try {
    QPDF& pdf = impl_->pdf;
    QPDFObjectHandle rect = QPDFObjectHandle::newArray();
    for (double v : {left, bottom, right, top}) rect.appendItem(QPDFObjectHandle::newReal(v, 4));
    QPDFObjectHandle border = QPDFObjectHandle::newDictionary();
    border.replaceKey("/W", QPDFObjectHandle::newInteger(0));
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    annot.replaceKey("/Rect", rect);
    annot.replaceKey("/BS", border);
    // Made indirect so that the page's array and impl_->links refer to one object; an action or
    // destination set later through the id then shows up on the page.
    annot = pdf.makeIndirectObject(annot);
    QPDFObjectHandle pageObject = impl_->pages[static_cast<size_t>(page)];
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    // The first link of a page finds no array and makes one; later links append to it.
    if (!annots.isArray()) {
      annots = QPDFObjectHandle::newArray();
      pageObject.replaceKey("/Annots", annots);
    }
    annots.appendItem(annot);
    impl_->links.push_back(annot);
    return static_cast<int>(impl_->links.size()) - 1;
  } catch (const std::exception& e) {
    error_ = e.what();
    return -1;
  }
}

// Stores a URI action under /A of the annotation that AddLink kept. Calling it again replaces the
// earlier action.
bool PdfWriterDocument::SetLinkUri(int link, const std::string& uri) {
  if (link < 0 || static_cast<size_t>(link) >= impl_->links.size()) return false;
  try {
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
    action.replaceKey("/Type", QPDFObjectHandle::newName("/Action"));
    action.replaceKey("/URI", QPDFObjectHandle::newString(uri));
    impl_->links[static_cast<size_t>(link)].replaceKey("/A", action);
    return true;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
}

// Checks both the link and the target page, since each is used as an index below. For left 72 and
// top 720 the destination reads [page /XYZ 72 720 0].
bool PdfWriterDocument::SetLinkDestination(int link, int targetPage, int left, int top) {
  if (link < 0 || static_cast<size_t>(link) >= impl_->links.size()) return false;
  if (targetPage < 0 || targetPage >= PageCount()) return false;
  try {
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(impl_->pages[static_cast<size_t>(targetPage)]);
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    dest.appendItem(QPDFObjectHandle::newInteger(left));
    dest.appendItem(QPDFObjectHandle::newInteger(top));
    // A zoom of 0 tells the viewer to keep its current magnification.
    dest.appendItem(QPDFObjectHandle::newInteger(0));
    impl_->links[static_cast<size_t>(link)].replaceKey("/Dest", dest);
    return true;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
}

}  // namespace pdfl
