/*
 * Builds a PDF in memory with qpdf and writes it out in one go. Pages are appended first and then
 * addressed by the index AddPage returned, for their content and for the resources they use.
 * Information entries, encryption and the static identifier are merely remembered until Save,
 * which applies them to the writer just before the file is written. Most failures inside qpdf are
 * caught and kept as text in error_.
 */
#include "platform/pdfl/PdfWriter.h"

#include "platform/pdfl/PdfWriterInternal.h"

#include <qpdf/Constants.h>

#include <exception>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <utility>
#include <vector>

namespace pdfl {

PdfWriterDocument::PdfWriterDocument() : impl_(std::make_unique<Impl>()) {
  impl_->pdf.setSuppressWarnings(true);
  // Gives the document its catalog and empty page tree, which adding pages requires.
  impl_->pdf.emptyPDF();
}

PdfWriterDocument::~PdfWriterDocument() = default;

int PdfWriterDocument::AddPage(double width, double height) {
  try {
    QPDF& pdf = impl_->pdf;
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newReal(width, 4));
    box.appendItem(QPDFObjectHandle::newReal(height, 4));
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", box);
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // An empty stream stands in until SetPageContent replaces it, so a page without content is
    // still valid.
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
    QPDFPageObjectHelper helper(pdf.makeIndirectObject(page));
    // The false argument appends the page at the end, which keeps the order in the file equal to
    // the indices in pages.
    QPDFPageDocumentHelper(pdf).addPage(helper, false);
    impl_->pages.push_back(helper.getObjectHandle());
    return static_cast<int>(impl_->pages.size()) - 1;
  } catch (const std::exception& e) {
    error_ = e.what();
    return -1;
  }
}

int PdfWriterDocument::PageCount() const { return static_cast<int>(impl_->pages.size()); }

bool PdfWriterDocument::SetPageContent(int page, const std::string& content) {
  if (page < 0 || page >= PageCount()) return false;
  try {
    // Replaces the whole content, so a second call for the same page discards the first.
    impl_->pages[page].replaceKey("/Contents", QPDFObjectHandle::newStream(&impl_->pdf, content));
    return true;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
}

void PdfWriterDocument::SetInfo(const std::string& key, const std::string& bytes) {
  for (auto& entry : impl_->info) {
    // Setting a key again overwrites its value and keeps its place, so each key occurs once.
    if (entry.first == key) {
      entry.second = bytes;
      return;
    }
  }
  impl_->info.emplace_back(key, bytes);
}

void PdfWriterDocument::SetEncryption(const PdfEncryption& encryption) { impl_->encryption = encryption; }

void PdfWriterDocument::SetStaticId(bool on) { impl_->staticId = on; }

// Translates the permission bits into the arguments of the chosen cipher's setup. Must be called
// before the writer's write().
void ApplyEncryption(QPDFWriter& w, const PdfEncryption& e) {
  const std::uint32_t p = e.permissions;
  const char* user = e.userPassword.c_str();
  const char* owner = e.ownerPassword.c_str();
  // High quality counts only together with the print bit: without kPermPrint the result is no
  // printing, whatever the other bit says.
  const qpdf_r3_print_e print = (p & kPermPrint) == 0              ? qpdf_r3p_none
                                : (p & kPermPrintHighQuality) != 0 ? qpdf_r3p_full
                                                                   : qpdf_r3p_low;
  switch (e.cipher) {
    case PdfCipher::kRc4_40:
      // This oldest scheme knows just four permissions, so the finer ones, print quality included,
      // have no effect here.
      w.setR2EncryptionParametersInsecure(user, owner, p & kPermPrint, p & kPermModify, p & kPermCopy,
                                          p & kPermAnnotate);
      break;
    case PdfCipher::kRc4_128:
      w.setR3EncryptionParametersInsecure(user, owner, p & kPermAccessibility, p & kPermCopy,
                                          p & kPermAssemble, p & kPermAnnotate, p & kPermFillForms,
                                          p & kPermModify, print);
      break;
    case PdfCipher::kAes128:
      // The final true selects AES; the same revision could otherwise use RC4.
      w.setR4EncryptionParametersInsecure(user, owner, p & kPermAccessibility, p & kPermCopy,
                                          p & kPermAssemble, p & kPermAnnotate, p & kPermFillForms,
                                          p & kPermModify, print, e.encryptMetadata, true);
      break;
  }
}

bool PdfWriterDocument::Save(const std::string& path) {
  try {
    QPDF& pdf = impl_->pdf;
    if (!impl_->info.empty()) {
      QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
      for (const auto& [key, bytes] : impl_->info)
        info.replaceKey("/" + key, QPDFObjectHandle::newString(bytes));
      pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    }
    QPDFWriter w(pdf, path.c_str());
    w.setCompressStreams(true);
    w.setObjectStreamMode(qpdf_o_disable);
    if (impl_->staticId) w.setStaticID(true);
    // OpenType font programs came with PDF 1.6.
    for (const auto& font : impl_->fonts)
      if (font->cffOutlines() && font->embedded()) w.setMinimumPDFVersion("1.6");
    if (impl_->encryption) ApplyEncryption(w, *impl_->encryption);
    w.write();
    return true;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
}

// Files an object under the page's resources and returns the name for use in its content, without
// the slash. The counter is shared by all pages and categories, so no number repeats: prefix "F"
// at 3 gives "F3", and the next resource gets 4. An invalid page index throws.
std::string PdfWriterDocument::Impl::AddResource(int page, const char* category, const char* prefix,
                                                 QPDFObjectHandle object) {
  QPDFObjectHandle resources = pages.at(static_cast<size_t>(page)).getKey("/Resources");
  QPDFObjectHandle group = resources.getKey(category);
  // The category's dictionary is made on first use; handles refer to shared objects, so later
  // additions to group show up in the page.
  if (!group.isDictionary()) {
    group = QPDFObjectHandle::newDictionary();
    resources.replaceKey(category, group);
  }
  const std::string name = prefix + std::to_string(nextResource++);
  group.replaceKey("/" + name, object);
  return name;
}

}  // namespace pdfl
