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

#include "pdfreader/OcrParams.h"
#include "writers/DocWriter.h"

namespace {

namespace fs = std::filesystem;

// Results of the entry point.
constexpr int32_t kOk = 0;
constexpr int32_t kBadBlock = 1;
constexpr int32_t kNoEngine = 2;
constexpr int32_t kNoOutput = 3;
constexpr int32_t kNoPicture = 4;
constexpr int32_t kCancelled = 5;
constexpr int32_t kNothingRecognised = 6;

constexpr int32_t kProgressScale = 1000;
constexpr int32_t kDefaultDpi = 300;
constexpr int32_t kTwipsPerInch = 1440;
constexpr int32_t kMargin = 720;
constexpr int32_t kTextSize = 22;  // half-points
// Pages no larger than this are accepted (twips; about 200 inches).
constexpr int64_t kMaxPageTwips = 288000;

std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-8 from Tesseract to UTF-16 for the writer; bad bytes become U+FFFD.
std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool bad = extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; !bad && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) bad = true;
      c = (c << 6) | (n & 0x3F);
    }
    if (bad || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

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

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// Tesseract's data: the plug-in's data folder when it holds the English
// model, else the engine's own default.
const char* DataPath(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty() && fs::exists(fs::path(folder) / "eng.traineddata", ec)) return folder.c_str();
  return nullptr;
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
    const int32_t pageWidth = static_cast<int32_t>(std::clamp<int64_t>(width, 3 * kMargin, kMaxPageTwips));
    const int32_t pageHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 3 * kMargin, kMaxPageTwips));
    writer.BeginPage(pageWidth, pageHeight, kMargin, kMargin, kMargin, kMargin);
    const std::vector<std::string> paragraphs = Paragraphs(text ? std::string(text.get()) : std::string());
    if (paragraphs.empty()) ++blankPages;
    for (const std::string& paragraph : paragraphs) {
      MSWordParaFormat format;
      format.left = kMargin;
      format.top = kMargin;
      format.right = pageWidth - kMargin;
      format.bottom = pageHeight - kMargin;
      if (!writer.BeginParagraph(&format)) continue;
      MSWordCharFormat chars;
      chars.size = kTextSize;
      std::snprintf(chars.faceName, sizeof chars.faceName, "Times New Roman");
      chars.scale = 100;
      writer.SetCharFormat(&chars);
      const std::u16string words = ToUtf16(paragraph);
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
