// The inside of PdfWriterDocument, shared by the writer's source files.
#pragma once

// Use qpdf's std::shared_ptr interface only.
#define POINTERHOLDER_TRANSITION 4

#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdfl/PdfWriter.h"
#include "platform/pdfl/PdfWriterFont.h"

class QPDFWriter;

namespace pdfl {

// Sets the standard security handler's parameters of encryption on w.
void ApplyEncryption(QPDFWriter& w, const PdfEncryption& encryption);

struct PdfWriterDocument::Impl {
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  std::vector<std::pair<std::string, std::string>> info;
  std::optional<PdfEncryption> encryption;
  bool staticId = false;
  std::vector<std::unique_ptr<PdfWriterFont>> fonts;
  std::vector<QPDFObjectHandle> links;  // link annotations, by the id AddLink returned
  int nextResource = 1;                 // numbers resource names document-wide

  // Enters object into the page's resource dictionary under category
  // ("/XObject", "/Font", ...) with a new name made of prefix and a number;
  // returns the name without its slash. Throws what qpdf throws.
  std::string AddResource(int page, const char* category, const char* prefix, QPDFObjectHandle object);
};

}  // namespace pdfl
