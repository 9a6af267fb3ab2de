// Tiny TrueType programs built at test time: a few glyphs (empty or one
// rectangle), chosen character maps, glyph names and name records, so that
// tests can give the font-program reader exactly the tables a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct TrueTypeFixture {
  struct CharMap {
    uint16_t platformId;
    uint16_t encodingId;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;  // code, glyph (codes ascending)
  };
  struct NameRecord {
    uint16_t platformId, encodingId, languageId, nameId;
    std::string bytes;  // as stored (UTF-16BE for Windows records)
  };

  uint16_t glyphCount = 4;
  uint16_t unitsPerEm = 1000;
  std::vector<uint16_t> advances;       // per glyph; 500 when missing
  std::vector<bool> rectangles;         // glyphs drawn as a rectangle; empty otherwise
  std::vector<CharMap> charMaps;
  std::vector<std::string> glyphNames;  // empty: no glyph names (post format 3)
  std::vector<NameRecord> names;

  // The program's bytes; base is where they start in the file (the table
  // offsets count from the file's start).
  std::string Build(uint32_t base = 0) const;
};

// A TrueType collection file of the given faces.
std::string BuildTrueTypeCollection(const std::vector<TrueTypeFixture>& faces);

// UTF-16BE bytes of an ASCII or Latin-1 string.
std::string Utf16Be(const std::u16string& text);

}  // namespace testsupport
