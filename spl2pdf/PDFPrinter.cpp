/*
 * Carries a conversion from an empty document to the saved PDF. BeginPage sets up a fresh
 * device-context state, clip, matrix and content stream, the record handlers fill them, and
 * EndPage hands the finished stream to the document. SaveDocument finishes the fonts, adds the
 * document information and encryption and writes the file. A failed page creation closes the
 * document, and the null document_ then makes later BeginPage and SaveDocument calls return false.
 */
#include "spl2pdf/PDFPrinter.h"

#include <chrono>
#include <thread>

#include "platform/pdfl/PdfWriter.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"

#ifndef QUARNEL_PRODUCT_VERSION
// Used when the build defines no version; the producer text then ends in "0".
#define QUARNEL_PRODUCT_VERSION "0"
#endif

namespace spl2pdf {

std::string ProducerText() { return std::string("Velmora PDF Printer ") + QUARNEL_PRODUCT_VERSION; }

// Turns the settings' switches into permission bits, passwords and a cipher. The caller gets
// ownership of the result.
std::unique_ptr<pdfl::PdfEncryption> SecurityFromSettings(const PrintPdfSettings& s) {
  if (s.EncryptLevel == 0) return nullptr;
  auto e = std::make_unique<pdfl::PdfEncryption>();
  std::uint32_t word = 0;
  if (s.Printing) word |= pdfl::kPermPrint | pdfl::kPermPrintHighQuality;
  if (s.ModifyDoc) word |= pdfl::kPermModify;
  if (s.ContentCopyingOrExtraction) word |= pdfl::kPermCopy;
  if (s.Commenting) word |= pdfl::kPermAnnotate;
  if (s.FormFieldFillInOrSigning) word |= pdfl::kPermFillForms;
  if (s.DocumentAssembly) word |= pdfl::kPermAssemble;
  if (s.ReqPasswd2 && !s.Passwd2.empty()) {
    // The permission flags take effect only together with a permissions
    // password.
    e->ownerPassword = s.Passwd2;
    e->permissions = word;
  } else {
    // A new security record allows everything.
    e->permissions = pdfl::kPermAll;
  }
  // Independent of the permissions password: either one, both or neither may be set.
  if (s.ReqPasswd1 && !s.Passwd1.empty()) e->userPassword = s.Passwd1;
  e->encryptMetadata = true;
  // Level 1 and any value not listed get 40-bit RC4.
  switch (s.EncryptLevel) {
    case 2:
      e->cipher = pdfl::PdfCipher::kRc4_128;
      break;
    case 3:
      e->cipher = pdfl::PdfCipher::kAes128;
      break;
    default:
      e->cipher = pdfl::PdfCipher::kRc4_40;
      break;
  }
  return e;
}

PDFPrinter::PDFPrinter() = default;

PDFPrinter::~PDFPrinter() { CloseDocument(); }

bool PDFPrinter::CreateDocument() {
  // Pages choose fonts from this list, so it is built before the first one. Build keeps a list it
  // already has, so a second document reuses it.
  fontEnumerator_.Build();
  document_ = std::make_unique<pdfl::PdfWriterDocument>();
  if (staticId_) document_->SetStaticId(true);
  return document_ != nullptr;
}

// current_ is a plain pointer into the stack. The states are held by unique_ptr, so they keep
// their addresses when the vector grows.
void PDFPrinter::PushDefaultState() {
  stack_.push_back(std::make_unique<DCState>());
  current_ = stack_.back().get();
}

bool PDFPrinter::BeginPage(int width, int height) {
  if (!document_) return false;
  // Clearing destroys the state that current_ points to; PushDefaultState must follow at once, and
  // RebuildClip needs the new state on the stack.
  stack_.clear();
  PushDefaultState();
  RebuildClip(true);
  pending_.clear();
  activeClip_.reset();
  // Turns the y axis over: on a page 792 points high, y = 0 maps to 792 and y = 792 maps to 0.
  pageMatrix_ = PageMatrix{1, 0, 0, -1, 0, static_cast<float>(height / 65536.0)};
  pathBracket_ = false;
  content_.clear();
  page_ = document_->AddPage(width / 65536.0, height / 65536.0);
  if (page_ < 0) {
    // The error text belongs to the document, so it is logged before CloseDocument destroys it.
    LogSpl2Pdf("Exception (%s) raised\n  while creating a page; halting.\n", document_->error().c_str());
    CloseDocument();
    return false;
  }
  return true;
}

void PDFPrinter::ResetObjects() { objects_.clear(); }

bool PDFPrinter::EndPage() {
  header_ = EmfHeader{};
  ResetObjects();
  // Bitmaps still queued here are dropped undrawn; those that must appear have to be flushed
  // before EndPage.
  pending_.clear();
  // Must come before content_.str(), so that the page's stream ends with its clip group closed.
  CloseClipGroup();
  bool ok = true;
  if (document_ && page_ >= 0 && !document_->SetPageContent(page_, content_.str())) {
    LogSpl2Pdf("Exception %x (%s) raised\n  while processing document; halting.\n", 0u,
               document_->error().c_str());
    // A rejected stream fails this page alone: the document stays open and the page state is still
    // cleared below.
    ok = false;
  }
  content_.clear();
  page_ = -1;
  stack_.clear();
  current_ = nullptr;
  return ok;
}

bool PDFPrinter::SaveDocument(const char* outputPdf, const PrintPdfSettings* settings,
                              const char16_t* creator) {
  stack_.clear();
  current_ = nullptr;
  // Embeds the fonts while the document still exists, and has to come before Save so that they
  // reach the file.
  FinishFonts();
  if (!document_ || !outputPdf) return false;
  if (settings) {
    const std::pair<const char*, const std::string*> entries[] = {{"Author", &settings->Author},
                                                                  {"Keywords", &settings->Keywords},
                                                                  {"Subject", &settings->Subject},
                                                                  {"Title", &settings->Title}};
    for (const auto& [key, value] : entries)
      if (!value->empty()) document_->SetInfo(key, *value);
  }
  if (creator && *creator) {
    // A text string in UTF-16BE; the name carries its byte-order mark.
    std::string bytes;
    for (const char16_t* p = creator; *p; ++p) {
      // High byte first: U+0041 becomes 00 41.
      bytes += static_cast<char>(*p >> 8);
      bytes += static_cast<char>(*p & 0xFF);
    }
    document_->SetInfo("Creator", bytes);
  }
  document_->SetInfo("Producer", ProducerText());
  if (settings) {
    // Set before Save, which writes the file with it; level 0 yields null and leaves the document
    // unencrypted.
    if (auto security = SecurityFromSettings(*settings)) document_->SetEncryption(*security);
  }
  if (!document_->Save(outputPdf)) {
    LogSpl2Pdf("Exception (%s) raised\n  while saving document.\n", document_->error().c_str());
    return false;
  }
  return true;
}

// May run more than once, since the destructor calls it again after an explicit close or a failed
// page.
void PDFPrinter::CloseDocument() {
  header_ = EmfHeader{};
  ResetObjects();
  ReleaseFonts();
  content_.clear();
  page_ = -1;
  document_.reset();
  pending_.clear();
  activeClip_.reset();
}

}  // namespace spl2pdf
