// The default appearance string of a form field ("/Helv 12 Tf 0 g"): its
// font resource name, size and text colour. Only the plain shapes with a
// font, a size and one colour operator are accepted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdfreader/PDFColorCollector.h"
#include "pdfreader/PDFDocument.h"

namespace {

constexpr size_t kMaxTokens = 31;
constexpr size_t kMaxTokenLength = 126;

bool IsNumberToken(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
  return true;
}

}  // namespace

bool PDFDocument::ParseDefaultAppearance(char* text, int32_t length, char* fontName, pdfl::ASFixed* fontSize,
                                         int32_t* color) {
  if (fontSize) *fontSize = 0;
  if (color) *color = -1;
  if (text == nullptr || length <= 0 || fontName == nullptr) return false;

  // Control characters of the white-space kind become spaces; anything
  // outside printable ASCII fails.
  for (int32_t i = 0; i < length; ++i) {
    char& c = text[i];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r') c = ' ';
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7F) return false;
  }
  // Collapse the spaces in place.
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == ' ' && (out == 0 || text[out - 1] == ' ')) continue;
    text[out++] = text[i];
  }
  if (out > 0 && text[out - 1] == ' ') --out;
  text[out] = '\0';

  std::vector<std::string> tokens;
  for (const char* p = text; *p;) {
    const char* end = std::strchr(p, ' ');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > kMaxTokenLength || tokens.size() >= kMaxTokens) return false;
    tokens.emplace_back(p, n);
    p += n;
    if (*p == ' ') ++p;
  }
  if (tokens.size() < 3) return false;
  if (tokens[0].empty() || tokens[0][0] != '/' || tokens[2] != "Tf") return false;
  std::strcpy(fontName, tokens[0].c_str() + 1);

  int32_t family = 0;
  size_t first = 0, count = 0;
  switch (tokens.size()) {
    case 5:
      if (tokens[4] != "g") return false;
      family = 1, first = 3, count = 1;
      break;
    case 7:
      if (tokens[6] != "rg") return false;
      family = 2, first = 3, count = 3;
      break;
    case 8:
      if (tokens[7] != "k") return false;
      family = 3, first = 3, count = 4;
      break;
    case 10:
      // A grey and a CMYK colour: the CMYK one is used.
      if (tokens[4] != "g" || tokens[9] != "k") return false;
      family = 3, first = 5, count = 4;
      break;
    default:
      return false;
  }
  if (!IsNumberToken(tokens[1])) return false;
  std::vector<pdfl::ASFixed> values;
  for (size_t i = first; i < first + count; ++i) {
    if (!IsNumberToken(tokens[i])) return false;
    values.push_back(pdfl::FloatToFixed(std::strtod(tokens[i].c_str(), nullptr)));
  }
  const pdfl::ASFixed size = pdfl::FloatToFixed(std::strtod(tokens[1].c_str(), nullptr));

  PDFColorCollector collector(&colorTransforms);
  int32_t rgb = -1;
  if (!collector.SetDeviceFamily(family) || !collector.ValuesToRGB(values, &rgb)) return false;
  if (fontSize) *fontSize = size;
  if (color) *color = rgb;
  return true;
}
