/*
 * Builds small image PDFs and reads their pictures back in two ways, so that a test can compare
 * them. Samples go through Pack, ImageObject and WritePdf to become a file. From there ReadImages
 * walks the page into a PDFDocument, whose image data Pixels decodes, while Render gets an outside
 * view of the same file from pdftoppm. Failures come back as false or an empty optional, so
 * callers must check before using a result.
 */
#include "tests/pdfreader/ImageTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdfreader/ContentWalk.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/PDFColorConverter.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Page.h"
#include "tests/support/TestPdf.h"

namespace imagetest {

// perRow is the loop's step and must be positive. Below 16 bits, bpc must divide 8, because a byte
// is written out only when exactly 8 bits have gathered.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& samples, int32_t perRow, int32_t bpc) {
  std::vector<uint8_t> out;
  for (size_t start = 0; start < samples.size(); start += static_cast<size_t>(perRow)) {
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = start; i < start + static_cast<size_t>(perRow) && i < samples.size(); ++i) {
      if (bpc == 16) {
        out.push_back(static_cast<uint8_t>(samples[i] >> 8));
        out.push_back(static_cast<uint8_t>(samples[i]));
        continue;
      }
      // The mask keeps a sample that is too large from spilling into the bits of its neighbours.
      acc = (acc << bpc) | (samples[i] & ((1u << bpc) - 1));
      bits += bpc;
      if (bits == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
    // A short row is padded with zero bits at its low end: samples 1, 0, 1 at 1 bit gather as 5 in
    // 3 bits and are written as 5 << 5 = 0xA0.
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  // The > is the end-of-data mark of ASCIIHexDecode, and ImageObject counts it in /Length.
  return s + ">";
}

std::string ImageObject(const std::string& dict, const std::vector<uint8_t>& bytes, const std::string& extraFilters) {
  const std::string data = Hex(bytes);
  return "<< /Type /XObject /Subtype /Image " + dict + " /Filter [/ASCIIHexDecode " + extraFilters +
         "] /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string WritePdf(const std::string& name, double width, double height, const std::string& content,
                     const std::vector<std::string>& extra, const std::string& xobjects) {
  // The references rely on the objects being numbered from 1 in list order, so these four must
  // stay ahead of the extra ones.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Resources << /XObject << " + xobjects + " >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objs.insert(objs.end(), extra.begin(), extra.end());
  return testsupport::WriteTempFile("quarnel-image-tests", name, testsupport::BuildPdf(objs));
}

namespace {

class ImageOnly : public ContentWalkReaders {
 public:
  explicit ImageOnly(PDFDocument& doc) : doc_(doc) {}
  void ReadImageElement(const pdfl::ImageElement& element, const pdfl::ASFixedMatrix& matrix,
                        const PDFGraphicState& state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                        PDFClipContainer* clip, bool mayCover) override {
    doc_.ReadImageElement(element, matrix, &state, fillFactor, strokeFactor, clip, mayCover);
  }

 private:
  PDFDocument& doc_;
};

}  // namespace

bool ReadImages(PDFDocument& doc, const std::string& path, pdfl::ASFixed fillFactor) {
  // A document that is already open is walked again as it is, and path is then ignored.
  if (!doc.IsOpen() && !doc.Open(path)) return false;
  try {
    std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc.pdDoc, 0);
    std::unique_ptr<pdfl::Content> content = page->AcquireContent();
    if (!content) return false;
    ImageOnly readers(doc);
    PDFColorConverter colors(&doc.colorTransforms);
    ContentWalkOptions options;
    options.colors = &colors;
    ContentWalk walk(readers, options);
    walk.WalkContent(*content, pdfl::ASFixedMatrix::Identity(), fillFactor, pdfl::kFixedOne, nullptr, true, 1);
    // Reached only when the walk finishes; after an error the document keeps its earlier counters.
    doc.walkCounters = walk.counters();
  } catch (const pdfl::Error&) {
    return false;
  }
  return true;
}

std::optional<imaging::Image> Pixels(const PDF_IMAGE_DATA& data) { return DecodeImageData(data.kind, data.encoded); }

std::optional<imaging::Image> Render(const std::string& path) {
  const std::string out = path + "-render";
  // Rendered ten times larger and read at the centre of each 10 x 10 block,
  // away from the smoothing at pixel edges.
  const std::string cmd = "pdftoppm -r 720 -png -singlefile '" + path + "' '" + out + "' 2>/dev/null";
  // A missing tool and a failed rendering both end here, with no image.
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::ifstream in(out + ".png", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<imaging::Image> big = imaging::Image::Decode(bytes, imaging::Format::kPng);
  if (!big) return std::nullopt;
  // The division drops an incomplete block at the right or bottom edge, so each centre read below
  // lies inside the big picture: pixel (2, 3) comes from (25, 34).
  std::optional<imaging::Image> small = imaging::Image::Create(big->GetWidth() / 10, big->GetHeight() / 10, 24);
  if (!small) return std::nullopt;
  for (int32_t y = 0; y < small->GetHeight(); ++y)
    for (int32_t x = 0; x < small->GetWidth(); ++x) small->SetPixelColor(x, y, big->GetPixelColor(10 * x + 5, 10 * y + 4));
  return small;
}

}  // namespace imagetest
