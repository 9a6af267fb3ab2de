/*
 * Loads an existing PDF into qpdf, merges information entries into its trailer and writes
 * everything to a second file, optionally under new encryption; a separate probe opens a file
 * without a password to classify it. Both turn qpdf's exceptions into results.
 */
#include "platform/pdfl/PdfRewrite.h"

#include "platform/pdfl/PdfWriterInternal.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pdfl {

bool RewritePdfFile(const std::string& input, const std::string& password, const std::string& output,
                    const PdfFileChanges& changes, std::string* error) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str(), password.empty() ? nullptr : password.c_str());
    if (!changes.info.empty()) {
      QPDFObjectHandle trailer = pdf.getTrailer();
      QPDFObjectHandle info = trailer.getKey("/Info");
      // A new dictionary must also be hooked into the trailer, or the entries would not belong to
      // the file.
      if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
      }
      for (const auto& [key, bytes] : changes.info) info.replaceKey("/" + key, QPDFObjectHandle::newString(bytes));
    }
    QPDFWriter w(pdf, output.c_str());
    if (changes.encryption) {
      // Keeps the source's own encryption from being carried over beside the new settings.
      w.setPreserveEncryption(false);
      ApplyEncryption(w, *changes.encryption);
    }
    w.write();
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

PdfFileSecurity ProbePdfSecurity(const std::string& path) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    return pdf.isEncrypted() ? PdfFileSecurity::kEncrypted : PdfFileSecurity::kNone;
  } catch (const QPDFExc& e) {
    // A password error still proves encryption; files that open with an empty password are caught
    // by isEncrypted above.
    return e.getErrorCode() == qpdf_e_password ? PdfFileSecurity::kEncrypted : PdfFileSecurity::kUnreadable;
  } catch (const std::exception&) {
    return PdfFileSecurity::kUnreadable;
  }
}

}  // namespace pdfl
