/*
 * Finds the glyph name of a character code in the built-in encodings, and the value of certain
 * glyph names. The Latin names sit in one table, built on first use from three name columns, the
 * PDFDocEncoding characters and the glyph list, and only read afterwards. The Symbol, ZapfDingbats
 * and special name lookups go straight to constant arrays. A code out of range gives null, while
 * the name-to-value lookups report a miss with a negative number.
 */
#include "pdfreader/FontEncodingTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pdfreader/GlyphList.h"
#include "platform/pdfl/Font.h"

namespace {

// The Latin character set by encoding: the glyph names of the four standard
// text encodings. PDFDocEncoding is defined by Unicode values; its codes take
// the name that the other three give the same character, else the glyph
// list's.
struct LatinTable {
  // The first index is the encoding kind, 0 to 3, the second the code; null marks a code without a
  // name. The pointers are borrowed, so the strings behind them must live as long as the program.
  std::array<std::array<const char*, 256>, 4> names{};
  // Holds strings, not pointers, so that a lookup compares text and not addresses.
  std::unordered_set<std::string> all;
};

// The lambda fills the static at the first call, and C++ makes other threads wait until it is
// done.
const LatinTable& Latin() {
  static const LatinTable table = [] {
    LatinTable t;
    const char* const* columns[3] = {fontencoding::kStandardNames, fontencoding::kMacRomanNames,
                                     fontencoding::kWinAnsiNames};
    std::unordered_map<int32_t, const char*> byUnicode;
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 256; ++c) {
        const char* name = columns[k][c];
        if (!name) continue;
        t.names[k][c] = name;
        t.all.insert(name);
        const int32_t u = LookupGlyphList(name);
        // emplace keeps the first name stored for a character, so Standard wins over MacRoman, and
        // MacRoman over WinAnsi. A name with a negative value stays in the table but is not
        // offered to PDFDocEncoding.
        if (u >= 0) byUnicode.emplace(u, name);
      }
    }
    const uint32_t* pdfDoc = pdfl::PDFDocEncodingUnicode();
    for (int c = 0; c < 256; ++c) {
      // Codes 0x7F to 0x9F that map to themselves are control characters and get no name. A code
      // in that range with another character, such as 0x80 with the bullet U+2022, is kept.
      if (pdfDoc[c] == 0 || (c >= 0x7F && c <= 0x9F && pdfDoc[c] == static_cast<uint32_t>(c))) continue;
      auto it = byUnicode.find(static_cast<int32_t>(pdfDoc[c]));
      const char* name = it != byUnicode.end() ? it->second : UnicodeToGlyphName(static_cast<int32_t>(pdfDoc[c]));
      if (name) {
        t.names[3][c] = name;
        t.all.insert(name);
      }
    }
    return t;
  }();
  return table;
}

struct SpecialName {
  const char* name;
  int32_t value;
};

constexpr SpecialName kSpecialNames[] = {
    {".notdef", -1},
    {"T_h", -10},
    {"f_i", 0xFB01},
    {"f_l", 0xFB02},
    {"f_j", -11},
    {"f_f", 0xFB00},
    {"f_t", -12},
    {"f_f_i", 0xFB03},
    {"f_f_l", 0xFB04},
    {"circlecopyrt", 0x00A9},
    {"A_acute", 0x00C1},
    {"A_circumflex", 0x00C2},
    {"A_dieresis", 0x00C4},
    {"A_E", 0x00C6},
    {"A_grave", 0x00C0},
    {"A_ring", 0x00C5},
    {"A_tilde", 0x00C3},
    {"E_acute", 0x00C9},
    {"E_circumflex", 0x00CA},
    {"E_dieresis", 0x00CB},
    {"E_grave", 0x00C8},
    {"O_acute", 0x00D3},
    {"O_circumflex", 0x00D4},
    {"O_dieresis", 0x00D6},
    {"O_grave", 0x00D2},
    {"O_slash", 0x00D8},
    {"O_tilde", 0x00D5},
    {"Y_acute", 0x00DD},
    {"I_acute", 0x00CD},
    {"I_circumflex", 0x00CE},
    {"I_dieresis", 0x00CF},
    {"I_grave", 0x00CC},
    {"C_cedilla", 0x00C7},
    {"U_acute", 0x00DA},
    {"U_circumflex", 0x00DB},
    {"U_dieresis", 0x00DC},
    {"U_grave", 0x00D9},
    {"y_dieresis", 0x00FF},
    {"Acyr", 0x0410},
    {"Bcyr", 0x0411},
    {"Vcyr", 0x0412},
    {"Gcyr", 0x0413},
    {"Dcyr", 0x0414},
    {"Ecyr", 0x0415},
    {"Zhcyr", 0x0416},
    {"Zcyr", 0x0417},
    {"Icyr", 0x0418},
    {"Jcyr", 0x0419},
    {"Kcyr", 0x041A},
    {"Lcyr", 0x041B},
    {"Mcyr", 0x041C},
    {"Ncyr", 0x041D},
    {"Ocyr", 0x041E},
    {"Pcyr", 0x041F},
    {"Rcyr", 0x0420},
    {"Scyr", 0x0421},
    {"Tcyr", 0x0422},
    {"Ucyr", 0x0423},
    {"Fcyr", 0x0424},
    {"Hcyr", 0x0425},
    {"Ccyr", 0x0426},
    {"Chcyr", 0x0427},
    {"Shcyr", 0x0428},
    {"Shtcyr", 0x0429},
    {"Ergcyr", 0x042A},
    {"Ermcyr", 0x042C},
    {"Yucyr", 0x042E},
    {"Yacyr", 0x042F},
    {"acyr", 0x0430},
    {"bcyr", 0x0431},
    {"vcyr", 0x0432},
    {"gcyr", 0x0433},
    {"dcyr", 0x0434},
    {"ecyr", 0x0435},
    {"zhcyr", 0x0436},
    {"zcyr", 0x0437},
    {"icyr", 0x0438},
    {"jcyr", 0x0439},
    {"kcyr", 0x043A},
    {"lcyr", 0x043B},
    {"mcyr", 0x043C},
    {"ncyr", 0x043D},
    {"ocyr", 0x043E},
    {"pcyr", 0x043F},
    {"rcyr", 0x0440},
    {"scyr", 0x0441},
    {"tcyr", 0x0442},
    {"ucyr", 0x0443},
    {"fcyr", 0x0444},
    {"hcyr", 0x0445},
    {"ccyr", 0x0446},
    {"chcyr", 0x0447},
    {"shcyr", 0x0448},
    {"shtcyr", 0x0449},
    {"ergcyr", 0x044A},
    {"ermcyr", 0x044C},
    {"yucyr", 0x044E},
    {"yacyr", 0x044F},
    {"equal1", '='},
};
static_assert(std::size(kSpecialNames) == 99);

}  // namespace

// Code 0x80, for example, is U+00C4 in Mac Roman and U+0410 in Mac OS Cyrillic, which gives the
// first row. The rows are not sorted by their first value, so a binary search on it would not
// work.
const MacCyrillicPair kMacCyrillicRepair[63] = {
    {0x00C4, 0x0410},
    {0x00C5, 0x0411},
    {0x00C7, 0x0412},
    {0x00C9, 0x0413},
    {0x00D1, 0x0414},
    {0x00D6, 0x0415},
    {0x00DC, 0x0416},
    {0x00E1, 0x0417},
    {0x00E0, 0x0418},
    {0x00E2, 0x0419},
    {0x00E4, 0x041A},
    {0x00E3, 0x041B},
    {0x00E5, 0x041C},
    {0x00E7, 0x041D},
    {0x00E9, 0x041E},
    {0x00E8, 0x041F},
    {0x00EA, 0x0420},
    {0x00EB, 0x0421},
    {0x00ED, 0x0422},
    {0x00EC, 0x0423},
    {0x00EE, 0x0424},
    {0x00EF, 0x0425},
    {0x00F1, 0x0426},
    {0x00F3, 0x0427},
    {0x00F2, 0x0428},
    {0x00F4, 0x0429},
    {0x00F5, 0x042B},
    {0x00FA, 0x042C},
    {0x00F9, 0x042D},
    {0x00FB, 0x042E},
    {0x00FC, 0x042F},
    {0xFB02, 0x044F},
    {0x2021, 0x0430},
    {0x00B7, 0x0431},
    {0x201A, 0x0432},
    {0x201E, 0x0433},
    {0x2030, 0x0434},
    {0x00C2, 0x0435},
    {0x00CA, 0x0436},
    {0x00C1, 0x0437},
    {0x00CB, 0x0438},
    {0x00C8, 0x0439},
    {0x00CD, 0x043A},
    {0x00CE, 0x043B},
    {0x00CF, 0x043C},
    {0x00CC, 0x043D},
    {0x00D3, 0x043E},
    {0x00D4, 0x043F},
    {0xF8FF, 0x0440},
    {0x00D2, 0x0441},
    {0x00DA, 0x0442},
    {0x00DB, 0x0443},
    {0x00D9, 0x0444},
    {0x0131, 0x0445},
    {0x02C6, 0x0446},
    {0x02DC, 0x0447},
    {0x00AF, 0x0448},
    {0x02D8, 0x0449},
    {0x02D9, 0x044A},
    {0x02DA, 0x044B},
    {0x00B8, 0x044C},
    {0x02DD, 0x044D},
    {0x02DB, 0x044E}
};

const char* LatinGlyphName(int32_t kind, int32_t code) {
  // Kinds 4 to 7 also end here, before the table is built or indexed.
  if (kind < 0 || kind > 3 || code < 0 || code > 255) return nullptr;
  return Latin().names[kind][code];
}

const char* GetWinAnsiGlyphName(int32_t code) { return LatinGlyphName(kEncodingWinAnsi, code); }

bool IsLatinGlyphName(const char* name) { return name && Latin().all.count(name) > 0; }

const char* SymbolEncodingGlyphName(int32_t code) {
  if (code < 0 || code > 255) return nullptr;
  return fontencoding::kSymbolNames[code];
}

const char* ZapfDingbatsEncodingGlyphName(int32_t code) {
  if (code < 0 || code > 255) return nullptr;
  return fontencoding::kZapfDingbatsNames[code];
}

int32_t LookupZapfDingbatsGlyph(const char* name) {
  if (!name) return -1;
  const auto* begin = std::begin(fontencoding::kZapfDingbatsGlyphs);
  const auto* end = std::end(fontencoding::kZapfDingbatsGlyphs);
  // The binary search needs the rows in strcmp order. It yields the first name not less than the
  // one asked for, so the strcmp below must still tell a match from a mere neighbour.
  const auto* it = std::lower_bound(begin, end, name, [](const fontencoding::ZapfDingbatsGlyph& row, const char* n) {
    return std::strcmp(row.name, n) < 0;
  });
  return it != end && std::strcmp(it->name, name) == 0 ? it->unicode : -1;
}

// A miss gives -2 because -1 is already the value of ".notdef". The comparison is exact, since
// only case tells "Acyr" (0x0410) from "acyr" (0x0430).
int32_t SpecialGlyphNameValue(const char* name) {
  if (!name) return -2;
  for (const SpecialName& row : kSpecialNames) {
    if (std::strcmp(row.name, name) == 0) return row.value;
  }
  return -2;
}
