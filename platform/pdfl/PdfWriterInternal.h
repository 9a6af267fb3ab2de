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

namespace pdfl {

struct PdfWriterDocument::Impl {
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  std::vector<std::pair<std::string, std::string>> info;
  std::optional<PdfEncryption> encryption;
  bool staticId = false;
  std::vector<std::unique_ptr<PdfWriterFont>> fonts;
};

}  // namespace pdfl
