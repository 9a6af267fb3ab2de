// TrueType programs taken apart into their tables and put together again,
// for fixtures that need an installed font with tables taken out or
// replaced (glyph recognition's tests and benchmark).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Reads a font file into a map from table tag to table bytes, which callers can edit freely
// because offsets and lengths are not kept. Writing the map back lays out a new directory and body
// from whatever tables remain. StrippedTrueType runs that whole path, dropping the character map
// and rebuilding the glyph names in between.
inline std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace sfnt {

inline uint32_t Be32(const uint8_t* p) {
  // Each byte is widened before its shift, since a promoted int would overflow for a top byte of
  // 0x80 or more.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// The font's tables by tag, then written back as one program.
using Tables = std::map<std::string, std::vector<uint8_t>>;
// Trusts the directory: font must hold the 12-byte header, every 16-byte entry and the ranges they
// name.
inline Tables ReadTables(const std::vector<uint8_t>& font) {
  Tables tables;
  const uint32_t count = (uint32_t{font[4]} << 8) | font[5];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = font.data() + 12 + 16 * i;
    const uint32_t offset = Be32(entry + 8), length = Be32(entry + 12);
    tables[std::string(reinterpret_cast<const char*>(entry), 4)].assign(font.begin() + offset,
                                                                        font.begin() + offset + length);
  }
  return tables;
}
inline std::vector<uint8_t> WriteTables(const Tables& tables) {
  std::vector<uint8_t> out;
  Put32(out, 0x00010000);
  Put16(out, static_cast<uint32_t>(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // Offsets count from the start of the file, so the directory's size comes first: 10 tables put
  // the first one at 172.
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  std::vector<uint8_t> body;
  // The map iterates in ascending tag order, which the table directory requires.
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    Put32(out, 0);
    Put32(out, offset + static_cast<uint32_t>(body.size()));
    // The length leaves out the zero padding that keeps the next table on a 4-byte boundary.
    Put32(out, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    while (body.size() % 4) body.push_back(0);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Throws std::out_of_range when there is no maxp table.
inline uint32_t GlyphCount(const Tables& t) { return (uint32_t{t.at("maxp")[4]} << 8) | t.at("maxp")[5]; }

}  // namespace sfnt

// The program without character maps; names none (post format 3), or "G"
// and the glyph number.
inline std::vector<uint8_t> StrippedTrueType(const char* path, bool numberedNames) {
  using namespace sfnt;
  Tables tables = ReadTables(ReadBytes(path));
  tables.erase("cmap");
  // Keeps just the 32-byte header that all post formats share; the old names go.
  std::vector<uint8_t> post(tables["post"].begin(), tables["post"].begin() + 32);
  post[0] = 0;
  post[1] = numberedNames ? 2 : 3;
  post[2] = post[3] = 0;
  if (numberedNames) {
    const uint32_t glyphs = GlyphCount(tables);
    Put16(post, glyphs);
    Put16(post, 0);
    // Indices below 258 mean the standard Macintosh names, so glyph 1 gets 258, the first string
    // stored below, and glyph 0 keeps .notdef.
    for (uint32_t g = 1; g < glyphs; ++g) Put16(post, 258 + g - 1);
    for (uint32_t g = 1; g < glyphs; ++g) {
      const std::string name = "G" + std::to_string(g);
      post.push_back(static_cast<uint8_t>(name.size()));
      post.insert(post.end(), name.begin(), name.end());
    }
  }
  tables["post"] = post;
  return WriteTables(tables);
}

}  // namespace testsupport
