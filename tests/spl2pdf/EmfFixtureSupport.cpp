/*
 * Appends little-endian numbers to byte strings, wraps these strings into padded records and joins
 * the records into pages and spool files. The record builders fill a data string and hand it to
 * Record, which puts the type and size in front. EmfPage keeps its header apart from a growing
 * body and joins the two, with the closing record last, when the bytes are asked for. SpoolFile
 * writes its header and name first and then appends blocks in the order of the calls, a finished
 * page being the data of one block.
 */
#include "EmfFixtureSupport.h"

#include <cstring>

namespace emffixture {

// Writes the lowest byte first whatever the host's byte order: 0x464D4520 becomes 20 45 4D 46,
// which reads " EMF".
void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutU16(Bytes& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

void PutF32(Bytes& b, float v) {
  std::uint32_t u;
  // Copies the bit pattern, since a cast would convert the value: 1.0 has to go out as 0x3F800000,
  // not as 1.
  std::memcpy(&u, &v, 4);
  PutU32(b, u);
}

Bytes Record(std::uint32_t type, const Bytes& data) {
  Bytes padded = data;
  while (padded.size() % 4) padded += '\0';
  Bytes r;
  PutU32(r, type);
  // The size covers the two leading fields and the padding: 5 bytes of data are padded to 8 and
  // give a size of 16.
  PutU32(r, static_cast<std::uint32_t>(8 + padded.size()));
  return r + padded;
}

Bytes Words(std::uint32_t type, std::initializer_list<std::int32_t> words) {
  Bytes d;
  for (std::int32_t w : words) PutU32(d, static_cast<std::uint32_t>(w));
  return Record(type, d);
}

Bytes ExtCreateFont(std::uint32_t index, const Font& f) {
  Bytes d;
  PutU32(d, index);
  // The escapement is written twice because the orientation field follows it and is given the same
  // angle.
  for (std::int32_t v : {f.height, f.width, f.escapement, f.escapement, f.weight}) PutU32(d, static_cast<std::uint32_t>(v));
  for (std::uint8_t v : {f.italic, std::uint8_t{0}, std::uint8_t{0}, f.charSet, std::uint8_t{0}, std::uint8_t{0},
                         std::uint8_t{0}, f.pitchAndFamily})
    d += static_cast<char>(v);
  // The face name field always takes 32 units, filled up with zeros. A name of 32 or more units is
  // cut and has no terminating zero.
  for (std::size_t i = 0; i < 32; ++i) PutU16(d, i < f.face.size() ? f.face[i] : 0);
  return Record(82, d);
}

Bytes ExtTextOutW(const TextOut& t) {
  Bytes d;
  for (int i = 0; i < 4; ++i) PutU32(d, 0);  // rclBounds
  PutU32(d, t.graphicsMode);
  PutF32(d, 1);
  PutF32(d, 1);
  PutU32(d, static_cast<std::uint32_t>(t.x));
  PutU32(d, static_cast<std::uint32_t>(t.y));
  PutU32(d, static_cast<std::uint32_t>(t.text.size()));
  // Counted from the start of the record: 8 bytes of type and size plus 68 bytes of fixed fields.
  // A field added before the string has to raise this number.
  const std::uint32_t offString = 76;
  // Must agree with the padding loop below, or the Dx offset misses its array. Three characters
  // take 6 bytes, rounded up to 8, so Dx starts at 84.
  const std::uint32_t stringBytes = static_cast<std::uint32_t>((t.text.size() * 2 + 3) / 4 * 4);
  PutU32(d, offString);
  PutU32(d, t.options);
  for (std::int32_t v : t.rect) PutU32(d, static_cast<std::uint32_t>(v));
  PutU32(d, t.dx.empty() ? 0 : offString + stringBytes);
  for (char16_t c : t.text) PutU16(d, c);
  while (d.size() % 4) d += '\0';
  for (std::int32_t v : t.dx) PutU32(d, static_cast<std::uint32_t>(v));
  return Record(84, d);
}

EmfPage::EmfPage(std::int32_t frameRight, std::int32_t frameBottom, std::int32_t deviceCx,
                 std::int32_t deviceCy, std::int32_t mmCx, std::int32_t mmCy) {
  Bytes d;
  for (std::int32_t v : {0, 0, deviceCx, deviceCy}) PutU32(d, static_cast<std::uint32_t>(v));  // rclBounds
  for (std::int32_t v : {0, 0, frameRight, frameBottom})
    PutU32(d, static_cast<std::uint32_t>(v));  // rclFrame
  PutU32(d, 0x464D4520);                       // " EMF"
  PutU32(d, 0x10000);                          // nVersion
  // Size and record count stay zero, and Finish does not fill them in, so a reader has to walk the
  // records up to the closing one.
  PutU32(d, 0);                                // nBytes
  PutU32(d, 0);                                // nRecords
  PutU16(d, 1);                                // nHandles
  PutU16(d, 0);                                // sReserved
  PutU32(d, 0);                                // nDescription
  PutU32(d, 0);                                // offDescription
  PutU32(d, 0);                                // nPalEntries
  PutU32(d, static_cast<std::uint32_t>(deviceCx));
  PutU32(d, static_cast<std::uint32_t>(deviceCy));
  PutU32(d, static_cast<std::uint32_t>(mmCx));
  PutU32(d, static_cast<std::uint32_t>(mmCy));
  PutU32(d, 0);  // cbPixelFormat
  PutU32(d, 0);  // offPixelFormat
  PutU32(d, 0);  // bOpenGL
  // The same size again in micrometres.
  PutU32(d, static_cast<std::uint32_t>(mmCx * 1000));
  PutU32(d, static_cast<std::uint32_t>(mmCy * 1000));
  header_ = Record(1, d);
}

// 21590 hundredths of a millimetre are 8.5 inches, which at 600 dpi make 5100 pixels; the
// millimetre sizes are rounded to whole numbers.
EmfPage EmfPage::Letter600() { return EmfPage(21590, 27940, 5100, 6600, 216, 279); }

EmfPage& EmfPage::Add(const Bytes& record) {
  body_ += record;
  return *this;
}

Bytes PolyRecord(std::uint32_t type, const std::vector<Pt>& points, bool points16) {
  Bytes d;
  for (int i = 0; i < 4; ++i) PutU32(d, 0);
  PutU32(d, static_cast<std::uint32_t>(points.size()));
  for (const Pt& p : points) {
    // The type is not adjusted to the point size, so the caller must pass a record type that
    // matches. Short points keep the low 16 bits: -5 is stored as 0xFFFB.
    if (points16) {
      PutU16(d, static_cast<std::uint16_t>(p.x));
      PutU16(d, static_cast<std::uint16_t>(p.y));
    } else {
      PutU32(d, static_cast<std::uint32_t>(p.x));
      PutU32(d, static_cast<std::uint32_t>(p.y));
    }
  }
  return Record(type, d);
}

EmfPage& EmfPage::Poly(std::uint32_t type, const std::vector<Pt>& points, bool points16) {
  return Add(PolyRecord(type, points, points16));
}

EmfPage& EmfPage::CreatePen(std::uint32_t index, std::uint32_t style, std::int32_t width,
                            std::uint32_t color) {
  // The pen width is a point structure, so a zero y follows the width.
  return Add(38, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(style), width, 0,
                  static_cast<std::int32_t>(color)});
}

EmfPage& EmfPage::CreateBrush(std::uint32_t index, std::uint32_t style, std::uint32_t color,
                              std::uint32_t hatch) {
  return Add(39, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(style),
                  static_cast<std::int32_t>(color), static_cast<std::int32_t>(hatch)});
}

Bytes EmfPage::BytesWithoutEof() const { return header_ + body_; }

// The last word repeats the size of this closing record, 8 + 12 = 20. The page itself is not
// changed, so records can still be added afterwards.
Bytes EmfPage::Finish() const { return header_ + body_ + Words(14, {0, 16, 20}); }

SpoolFile::SpoolFile(const std::u16string& docName, std::uint32_t nameOffset) {
  Bytes name;
  for (char16_t c : docName) PutU16(name, static_cast<std::uint16_t>(c));
  PutU16(name, 0);
  while (name.size() % 4) name += '\0';
  // "Document1" with its terminating zero takes 20 bytes, so the size is 36.
  const std::uint32_t size = static_cast<std::uint32_t>(16 + name.size());
  PutU32(bytes_, 0x10000);  // dwVersion
  PutU32(bytes_, size);     // cjSize
  PutU32(bytes_, nameOffset ? nameOffset : 16);
  PutU32(bytes_, 0);  // dpszOutput
  bytes_ += name;
}

SpoolFile& SpoolFile::Raw(std::uint32_t type, const Bytes& data) {
  PutU32(bytes_, type);
  // Data is neither padded nor checked. Pages are already a multiple of 4 long, because each
  // record is.
  PutU32(bytes_, static_cast<std::uint32_t>(data.size()));
  bytes_ += data;
  return *this;
}

SpoolFile& SpoolFile::Page(const Bytes& emf) { return Raw(12, emf); }

SpoolFile& SpoolFile::Devmode(std::uint16_t dmSize, std::int16_t printQuality, std::int16_t yResolution) {
  // The block is 220 bytes long whatever dmSize says, so a test can declare a size that differs
  // from the data present.
  Bytes d(220, '\0');
  auto put16 = [&](size_t at, std::uint16_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
  };
  put16(68, dmSize);
  put16(90, static_cast<std::uint16_t>(printQuality));
  put16(96, static_cast<std::uint16_t>(yResolution));
  return Raw(3, d);
}

}  // namespace emffixture
