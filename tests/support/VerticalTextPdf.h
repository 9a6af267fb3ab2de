// Vertical East Asian writing: a small page written here with a CID font in
// a vertical CMap (WMode 1), and the flat OpenDocument text from which
// LibreOffice writes a page of vertical writing of its own (upright glyphs
// placed one under another in a horizontal font).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestPdf.h"

namespace testsupport {

// The vertical CMaps the page can be written with: Identity-V (codes are
// CIDs of Adobe-Japan1) or UniJIS-UTF16-V (codes are UTF-16).
enum class VerticalCMap { kIdentityV, kUniJisUtf16V };

// The columns of the page in reading order (right to left, each from the
// top): a four-column poem set with one showing operation per column, and
// a one-column label to its left set character by character.
inline const std::vector<std::u16string>& VerticalWritingColumns() {
  static const std::vector<std::u16string> columns = {u"春眠不覚暁", u"処処聞啼鳥", u"夜来風雨声", u"花落知多少",
                                                      u"山水天地人"};
  return columns;
}
// The title line above them, in Helvetica.
inline constexpr const char* kVerticalWritingTitle = "Vertical poem";

inline std::string VerticalWritingPdf(VerticalCMap cmap) {
  // Adobe-Japan1 CIDs of the characters, from the UniJIS-UTF16 CMaps.
  static const std::pair<char16_t, int> kCids[] = {
      {u'春', 2399}, {u'眠', 3774}, {u'不', 3526}, {u'覚', 1454}, {u'暁', 1727}, {u'処', 2418}, {u'聞', 3593},
      {u'啼', 4409}, {u'鳥', 3031}, {u'夜', 3831}, {u'来', 3922}, {u'風', 3561}, {u'雨', 1229}, {u'声', 2656},
      {u'花', 1366}, {u'落', 3928}, {u'知', 2956}, {u'多', 2847}, {u'少', 2455}, {u'山', 2177}, {u'水', 2603},
      {u'天', 3121}, {u'地', 2957}, {u'人', 2579}};
  auto codeOf = [&](char16_t c) {
    if (cmap == VerticalCMap::kUniJisUtf16V) return static_cast<int>(c);
    for (const auto& [ch, cid] : kCids)
      if (ch == c) return cid;
    return 0;
  };
  auto hex4 = [](int v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
    return s;
  };
  auto codes = [&](const std::u16string& text) {
    std::string s = "<";
    for (char16_t c : text) s += hex4(codeOf(c));
    return s + ">";
  };
  const std::vector<std::u16string>& columns = VerticalWritingColumns();
  std::string content = std::string("BT /F2 18 Tf 72 380 Td (") + kVerticalWritingTitle + ") Tj ET\n";
  for (size_t i = 0; i < 4; ++i)
    content += "BT /F1 24 Tf " + std::to_string(400 - 36 * static_cast<int>(i)) + " 330 Td " + codes(columns[i]) +
               " Tj ET\n";
  // The label: one character at a time, each placed by its own move.
  content += "BT /F1 18 Tf 100 330 Td";
  for (char16_t c : columns[4]) content += " " + codes(std::u16string(1, c)) + " Tj 0 -18 Td";
  content += " ET\n";

  std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange "
      "<0000> <FFFF> endcodespacerange " + std::to_string(std::size(kCids)) + " beginbfchar";
  for (const auto& [ch, cid] : kCids) toUnicode += " <" + hex4(codeOf(ch)) + "> <" + hex4(ch) + ">";
  toUnicode += " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";

  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string encoding = cmap == VerticalCMap::kIdentityV ? "/Identity-V" : "/UniJIS-UTF16-V";
  return BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 420] /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> "
      "/Contents 4 0 R >>",
      stream("", content),
      "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding " + encoding +
          " /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000 /DW2 [880 -1000] >>",
      "<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6 /FontBBox [-437 -340 1147 1317] "
      "/ItalicAngle 0 /Ascent 1317 /Descent -349 /CapHeight 742 /StemV 80 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      stream("", toUnicode),
  });
}

// A page of vertical writing (tb-rl) for LibreOffice, three paragraphs that
// each fill one column, and those columns in reading order.
inline std::string VerticalWritingFodt() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls><style:font-face style:name="Noto Serif CJK JP" svg:font-family="'Noto Serif CJK JP'"/></office:font-face-decls>
 <office:styles><style:default-style style:family="paragraph"><style:text-properties style:font-name="Noto Serif CJK JP" style:font-name-asian="Noto Serif CJK JP" fo:font-size="14pt" style:font-size-asian="14pt"/></style:default-style></office:styles>
 <office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="148mm" fo:page-height="105mm" style:writing-mode="tb-rl" fo:margin-top="15mm" fo:margin-bottom="15mm" fo:margin-left="15mm" fo:margin-right="15mm"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text>
  <text:p>春眠不覚暁、処処聞啼鳥。</text:p>
  <text:p>夜来風雨声、花落知多少。</text:p>
  <text:p>縦書きの日本語の文章です。</text:p>
 </office:text></office:body></office:document>
)";
}
inline const std::vector<std::u16string>& VerticalWritingFodtColumns() {
  static const std::vector<std::u16string> columns = {u"春眠不覚暁、処処聞啼鳥。", u"夜来風雨声、花落知多少。",
                                                      u"縦書きの日本語の文章です。"};
  return columns;
}

}  // namespace testsupport
