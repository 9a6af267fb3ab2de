/*
 * Writes TrueType files byte by byte from a short description. U16 and U32 append big-endian
 * numbers, from which the tables are built. Build fills one byte string per table, then writes a
 * directory whose offsets and lengths point into the padded bodies. The tables depend on each
 * other: hhea, maxp, hmtx and loca must agree on glyphCount, and loca follows the size of glyf as
 * it grows. A collection is a header of face offsets followed by the faces, each built with its
 * own offset as base.
 */
#include "tests/pdfreader/TrueTypeFixtureSupport.h"

#include <map>

namespace testsupport {
namespace {

// Keeps the low 16 bits only, so negative values arrive as two's complement: -200 is written FF
// 38.
void U16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
void U32(std::string& out, uint32_t v) {
  U16(out, v >> 16);
  U16(out, v & 0xFFFF);
}

std::string Head(uint16_t unitsPerEm) {
  std::string t;
  U32(t, 0x00010000);  // version
  U32(t, 0x00010000);  // font revision
  U32(t, 0);           // checksum adjustment
  U32(t, 0x5F0F3CF5);  // magic
  U16(t, 0);           // flags
  U16(t, unitsPerEm);
  t.append(16, '\0');  // created, modified
  U16(t, 0), U16(t, 0), U16(t, unitsPerEm), U16(t, unitsPerEm);  // box
  U16(t, 0);  // mac style
  U16(t, 8);  // lowest ppem
  U16(t, 2);  // direction hint
  U16(t, 0);  // short loca
  U16(t, 0);  // glyph data format
  return t;
}

}  // namespace

std::string Utf16Be(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) U16(out, c);
  return out;
}

std::string TrueTypeFixture::Build(uint32_t base) const {
  // The map keeps the tags in ascending order, as the table directory needs, and its references
  // stay valid while further tables are added.
  std::map<std::string, std::string> tables;
  tables["head"] = Head(unitsPerEm);

  std::string& hhea = tables["hhea"];
  U32(hhea, 0x00010000);
  U16(hhea, 800), U16(hhea, static_cast<uint16_t>(-200)), U16(hhea, 0);
  U16(hhea, 1000), U16(hhea, 0), U16(hhea, 0), U16(hhea, 1000);
  U16(hhea, 1), U16(hhea, 0), U16(hhea, 0);
  hhea.append(8, '\0');
  U16(hhea, 0);
  // Number of full metrics in hmtx: equal to glyphCount, so the hmtx loop must write an advance
  // and a bearing for each glyph.
  U16(hhea, glyphCount);

  std::string& maxp = tables["maxp"];
  U32(maxp, 0x00010000);
  U16(maxp, glyphCount);
  U16(maxp, 16), U16(maxp, 4), U16(maxp, 0), U16(maxp, 0), U16(maxp, 2);
  for (int i = 0; i < 8; ++i) U16(maxp, 0);

  std::string& hmtx = tables["hmtx"];
  for (uint16_t g = 0; g < glyphCount; ++g) {
    U16(hmtx, g < advances.size() ? advances[g] : 500);
    U16(hmtx, g < rectangles.size() && rectangles[g] ? 100 : 0);
  }

  // One rectangle outline shared by every glyph that has one.
  std::string rectangle;
  U16(rectangle, 1);
  U16(rectangle, 100), U16(rectangle, 0), U16(rectangle, 500), U16(rectangle, 700);
  U16(rectangle, 3);  // end point of the contour
  U16(rectangle, 0);  // no instructions
  rectangle.append(4, '\x01');  // on-curve, 16-bit deltas
  // Deltas from point to point: (100,0), (100,700), (500,700), (500,0), which matches the box
  // above.
  for (int dx : {100, 0, 400, 0}) U16(rectangle, static_cast<uint16_t>(dx));
  for (int dy : {0, 700, 0, -700}) U16(rectangle, static_cast<uint16_t>(dy));
  std::string& glyf = tables["glyf"];
  std::string& loca = tables["loca"];
  for (uint16_t g = 0; g < glyphCount; ++g) {
    // Short loca stores half offsets, which works because the outline is 34 bytes, an even number.
    // Equal neighbours mean an empty glyph: with only glyph 1 of 4 drawn the entries are 0, 0, 17,
    // 17, 17.
    U16(loca, static_cast<uint16_t>(glyf.size() / 2));
    if (g < rectangles.size() && rectangles[g]) glyf += rectangle;
  }
  U16(loca, static_cast<uint16_t>(glyf.size() / 2));

  std::string& cmap = tables["cmap"];
  U16(cmap, 0);
  U16(cmap, static_cast<uint16_t>(charMaps.size()));
  std::string subtables;
  const uint32_t subtableBase = 4 + 8 * static_cast<uint32_t>(charMaps.size());
  for (const CharMap& map : charMaps) {
    U16(cmap, map.platformId), U16(cmap, map.encodingId);
    U32(cmap, subtableBase + static_cast<uint32_t>(subtables.size()));
    // Format 4 with one segment per code and the closing 0xFFFF segment.
    const uint16_t segments = static_cast<uint16_t>(map.pairs.size() + 1);
    std::string s;
    U16(s, 4), U16(s, 16 + 8 * segments), U16(s, 0);
    U16(s, 2 * segments), U16(s, 2), U16(s, 0), U16(s, 0);
    for (const auto& p : map.pairs) U16(s, p.first);
    U16(s, 0xFFFF);
    U16(s, 0);
    for (const auto& p : map.pairs) U16(s, p.first);
    U16(s, 0xFFFF);
    // Added modulo 65536: code 65 for glyph 1 stores -64, or 0xFFC0. The closing segment's 1 takes
    // 0xFFFF to glyph 0.
    for (const auto& p : map.pairs) U16(s, static_cast<uint16_t>(p.second - p.first));
    U16(s, 1);
    for (size_t i = 0; i < segments; ++i) U16(s, 0);
    subtables += s;
  }
  cmap += subtables;

  std::string& post = tables["post"];
  U32(post, glyphNames.empty() ? 0x00030000 : 0x00020000);
  U32(post, 0), U16(post, 0), U16(post, 0);
  U32(post, 0), U32(post, 0), U32(post, 0), U32(post, 0), U32(post, 0);
  if (!glyphNames.empty()) {
    U16(post, glyphCount);
    std::string strings;
    uint16_t custom = 0;
    for (uint16_t g = 0; g < glyphCount; ++g) {
      const std::string name = g < glyphNames.size() ? glyphNames[g] : ".notdef";
      if (name == ".notdef") {
        U16(post, 0);
        continue;
      }
      // Indexes below 258 are the standard Macintosh names, so stored names count from there: the
      // first is 258, the next 259.
      U16(post, 258 + custom++);
      strings.push_back(static_cast<char>(name.size()));
      strings += name;
    }
    post += strings;
  }

  if (!names.empty()) {
    std::string& name = tables["name"];
    U16(name, 0);
    U16(name, static_cast<uint16_t>(names.size()));
    // Storage begins after the 6-byte header and 12 bytes per record, at 30 for two; the offsets
    // in the records count from there.
    U16(name, static_cast<uint16_t>(6 + 12 * names.size()));
    std::string storage;
    for (const NameRecord& r : names) {
      U16(name, r.platformId), U16(name, r.encodingId), U16(name, r.languageId), U16(name, r.nameId);
      U16(name, static_cast<uint16_t>(r.bytes.size())), U16(name, static_cast<uint16_t>(storage.size()));
      storage += r.bytes;
    }
    name += storage;
  }

  std::string font;
  U32(font, 0x00010000);
  U16(font, static_cast<uint16_t>(tables.size()));
  U16(font, 0), U16(font, 0), U16(font, 0);
  uint32_t offset = base + 12 + 16 * static_cast<uint32_t>(tables.size());
  std::string body;
  for (const auto& [tag, data] : tables) {
    font += tag;
    U32(font, 0);  // checksum, not checked by readers
    U32(font, offset + static_cast<uint32_t>(body.size()));
    U32(font, static_cast<uint32_t>(data.size()));
    body += data;
    // Tables start on four-byte boundaries: the 54 bytes of head get two zeros, while the length
    // above stays 54.
    body.append((4 - body.size() % 4) % 4, '\0');
  }
  return font + body;
}

std::string BuildTrueTypeCollection(const std::vector<TrueTypeFixture>& faces) {
  std::string header = "ttcf";
  U32(header, 0x00010000);
  U32(header, static_cast<uint32_t>(faces.size()));
  std::string body;
  // With two faces the first starts at 12 + 4 x 2 = 20.
  const uint32_t start = 12 + 4 * static_cast<uint32_t>(faces.size());
  for (const TrueTypeFixture& face : faces) {
    const uint32_t offset = start + static_cast<uint32_t>(body.size());
    U32(header, offset);
    body += face.Build(offset);
  }
  return header + body;
}

}  // namespace testsupport
