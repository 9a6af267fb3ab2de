// The OCR plug-in: asks the converter for each page's picture, recognises
// it with Tesseract, and writes the text as a .doc file, one section per
// page and one paragraph per block of text.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ocrplugin/OcrPluginSupport.h"
#include "platform/win/Unicode.h"
#include "pdfreader/OcrParams.h"
#include "writers/DocWriter.h"
#include "writers/PageMargins.h"

namespace {

namespace fs = std::filesystem;

using namespace ocrplugin;

constexpr int32_t kProgressScale = 1000;
constexpr int32_t kDefaultDpi = 300;
constexpr int32_t kTwipsPerInch = 1440;
constexpr int32_t kMargin = 720;
constexpr int32_t kTextSize = 22;  // half-points
// Pages no larger than this are accepted (twips; about 200 inches).
constexpr int64_t kMaxPageTwips = 288000;

// A zero-terminated UTF-16 string of the block as UTF-8.
std::string ToUtf8(const char16_t* text) { return text ? win::Utf16ToUtf8(text) : std::string(); }

// Blocks of text separated by blank lines, each with its lines joined.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> result;
  std::string current;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\f')) line.pop_back();
    if (line.empty()) {
      if (!current.empty()) result.push_back(current);
      current.clear();
    } else {
      if (!current.empty()) current += ' ';
      current += line;
    }
    start = end + 1;
  }
  if (!current.empty()) result.push_back(current);
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t QuarnelOcrDocument(OCR_PARAMS* params) {
  if (!params || !params->outputPath || !params->renderPage || params->pageCount < 1) return kBadBlock;
  const std::string dataFolder = ToUtf8(params->dataFolder);
  tesseract::TessBaseAPI engine;
  if (engine.Init(DataPath(dataFolder), "eng") != 0) {
    params->failedFirst = 1;
    return kNoEngine;
  }
  params->languageIndex = 0;

  auto progress = [&](int32_t position) {
    return !params->progress || params->progress(position, params->document);
  };

  DocWriter writer;
  if (!writer.Open(ToUtf8(params->outputPath))) return kNoOutput;
  if (params->title) writer.SetTitle(params->title);
  if (params->subject) writer.SetSubject(params->subject);
  if (params->author) writer.SetAuthor(params->author);
  if (params->keywords) writer.SetKeywords(params->keywords);
  if (params->creator) writer.SetCreator(params->creator);
  // Pages in which nothing was recognised; when that is every page, the
  // output would lose what the converter made of them: no output.
  int32_t blankPages = 0;
  int32_t result = kOk;
  if (!progress(0)) result = kCancelled;

  for (int32_t page = 0; result == kOk && page < params->pageCount; ++page) {
    char16_t buffer[kOcrPathBufferUnits] = {};
    const bool rendered = params->renderPage(params->document, buffer, 0, page, 0);
    buffer[kOcrPathBufferUnits - 1] = 0;
    const std::string picture = ToUtf8(buffer);
    std::unique_ptr<Pix, PixDeleter> pix(rendered && !picture.empty() ? pixRead(picture.c_str()) : nullptr);
    std::error_code ec;
    if (!picture.empty()) fs::remove(picture, ec);
    if (!pix) {
      params->failedSecond = 1;
      result = kNoPicture;
      break;
    }

    int32_t dpi = pixGetXRes(pix.get());
    if (dpi <= 0) dpi = kDefaultDpi;
    engine.SetImage(pix.get());
    engine.SetSourceResolution(dpi);
    std::unique_ptr<char[]> text(engine.GetUTF8Text());
    ++params->results[0];

    const int64_t width = int64_t{pixGetWidth(pix.get())} * kTwipsPerInch / dpi;
    const int64_t height = int64_t{pixGetHeight(pix.get())} * kTwipsPerInch / dpi;
    int32_t pageWidth = static_cast<int32_t>(std::clamp<int64_t>(width, 3 * kMargin, kMaxPageTwips));
    int32_t pageHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 3 * kMargin, kMaxPageTwips));
    // The converter's own page size, when it gives one.
    if (params->pageSizes != nullptr && params->pageSizes[2 * page] > 0 && params->pageSizes[2 * page + 1] > 0) {
      pageWidth = params->pageSizes[2 * page];
      pageHeight = params->pageSizes[2 * page + 1];
    }
    int32_t margins[4] = {kMargin, kMargin, kMargin, kMargin};
    FitMarginsToPage(pageWidth, pageHeight, margins);
    writer.BeginPage(pageWidth, pageHeight, margins[0], margins[1], margins[2], margins[3]);
    const std::vector<std::string> paragraphs = Paragraphs(text ? std::string(text.get()) : std::string());
    if (paragraphs.empty()) ++blankPages;
    for (const std::string& paragraph : paragraphs) {
      MSWordParaFormat format;
      format.left = margins[0];
      format.top = margins[1];
      format.right = pageWidth - margins[2];
      format.bottom = pageHeight - margins[3];
      if (!writer.BeginParagraph(&format)) continue;
      MSWordCharFormat chars;
      chars.size = kTextSize;
      std::snprintf(chars.faceName, sizeof chars.faceName, "Times New Roman");
      chars.scale = 100;
      writer.SetCharFormat(&chars);
      const std::u16string words = win::Utf8ToUtf16(paragraph);
      writer.WriteText(words.c_str());
      writer.EndParagraph(false);
    }
    const bool last = page == params->pageCount - 1;
    writer.EndPage(last);
    if (!progress(static_cast<int32_t>(int64_t{page + 1} * kProgressScale / params->pageCount))) result = kCancelled;
  }
  engine.End();
  writer.Close();
  if (result == kOk && blankPages == params->pageCount) result = kNothingRecognised;
  if (result != kOk) {
    std::error_code ec;
    fs::remove(ToUtf8(params->outputPath), ec);
  }
  return result;
}
