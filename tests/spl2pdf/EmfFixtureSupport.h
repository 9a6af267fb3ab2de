// Small EMF pages and EMF spool files built record by record from the
// published layouts, for the converter's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace emffixture {

using Bytes = std::string;

void PutU32(Bytes& b, std::uint32_t v);
void PutU16(Bytes& b, std::uint16_t v);
void PutF32(Bytes& b, float v);

// One EMF record: type, size (8 + data, rounded up to 4) and the data.
Bytes Record(std::uint32_t type, const Bytes& data);
// A record whose data is the given 32-bit words.
Bytes Words(std::uint32_t type, std::initializer_list<std::int32_t> words);

struct Pt {
  std::int32_t x, y;
};

// A poly record (bounds, point count, points of 16 or 32 bits).
Bytes PolyRecord(std::uint32_t type, const std::vector<Pt>& points, bool points16 = false);

// A logical font for EMR_EXTCREATEFONTINDIRECTW.
struct Font {
  std::u16string face = u"Arial";
  std::int32_t height = -100;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::uint8_t charSet = 0;
  std::uint8_t pitchAndFamily = 0;
};
Bytes ExtCreateFont(std::uint32_t index, const Font& font);

// EMR_EXTTEXTOUTW: the string, the Dx array (none when empty; with ETO_PDY
// give two values per character), the options and the rectangle.
struct TextOut {
  std::int32_t x = 0, y = 0;
  std::u16string text;
  std::vector<std::int32_t> dx;
  std::uint32_t options = 0;
  std::uint32_t graphicsMode = 1;
  std::int32_t rect[4] = {0, 0, 0, 0};
};
Bytes ExtTextOutW(const TextOut& t);

// An EMF page: a header record, then the records added, then EMR_EOF.
class EmfPage {
 public:
  // frame in 0.01 mm (right, bottom; left and top 0), reference device in
  // pixels and millimetres.
  EmfPage(std::int32_t frameRight, std::int32_t frameBottom, std::int32_t deviceCx, std::int32_t deviceCy,
          std::int32_t mmCx, std::int32_t mmCy);
  // A Letter page at 600 dpi: frame 21590 x 27940, device 5100 x 6600.
  static EmfPage Letter600();

  EmfPage& Add(const Bytes& record);
  EmfPage& Add(std::uint32_t type, std::initializer_list<std::int32_t> words) {
    return Add(Words(type, words));
  }
  // Polyline-style records (bounds, count, points), 32- or 16-bit points.
  EmfPage& Poly(std::uint32_t type, const std::vector<Pt>& points, bool points16 = false);
  EmfPage& Rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return Add(43, {l, t, r, b});
  }
  EmfPage& CreatePen(std::uint32_t index, std::uint32_t style, std::int32_t width, std::uint32_t color);
  EmfPage& CreateBrush(std::uint32_t index, std::uint32_t style, std::uint32_t color,
                       std::uint32_t hatch = 0);
  EmfPage& Select(std::uint32_t handle) { return Add(37, {static_cast<std::int32_t>(handle)}); }
  // Without the closing EMR_EOF.
  Bytes BytesWithoutEof() const;
  Bytes Finish() const;

  const Bytes& header() const { return header_; }

 private:
  Bytes header_;
  Bytes body_;
};

// An EMF spool file.
class SpoolFile {
 public:
  // nameOffset 0: the name follows the 16-byte header fields; otherwise the
  // given offset is written as it stands (the name is still placed at 16).
  explicit SpoolFile(const std::u16string& docName = u"Document1", std::uint32_t nameOffset = 0);
  SpoolFile& Page(const Bytes& emf);
  SpoolFile& Devmode(std::uint16_t dmSize, std::int16_t printQuality, std::int16_t yResolution);
  SpoolFile& Raw(std::uint32_t type, const Bytes& data);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace emffixture
