#!/usr/bin/env python3
"""Writes the fixtures of the layout-fidelity tests into a folder: flat ODT
documents for LibreOffice to turn into PDFs (paragraphs of every alignment, a
two-column page laid out as a two-cell table, a full page of justified text
with a footer near the bottom edge, a page in a face the converter is not
given, a page of Chinese text), and two PDFs
written here: Chinese text in a SimSun font that is not embedded, and a table
whose grid is drawn as corner boxes and bars.

usage: make_layout_fixtures.py OUT_DIR"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_glyph_fixtures as glyph_fixtures  # noqa: E402  (its PDF object writer)

FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="F" svg:font-family="'{font}'"/>
 <style:font-face style:name="A" svg:font-family="'{asian}'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties style:font-name="F" fo:font-size="{size}pt" style:font-name-asian="A"
   style:font-size-asian="{size}pt" fo:language="en" fo:country="US"/>
 </style:default-style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-left="2cm"
   fo:margin-right="2cm" fo:margin-top="2cm" fo:margin-bottom="{bottom}"/>
  <style:footer-style><style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.1cm"/></style:footer-style>
 </style:page-layout>
 <style:style style:name="L" style:family="paragraph"><style:paragraph-properties fo:text-align="start" fo:margin-bottom="0.25cm"/></style:style>
 <style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify" fo:margin-bottom="0.25cm"/></style:style>
 <style:style style:name="C" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.25cm"/></style:style>
 <style:style style:name="R" style:family="paragraph"><style:paragraph-properties fo:text-align="end" fo:margin-bottom="0.25cm"/></style:style>
 <style:style style:name="T" style:family="table"><style:table-properties style:width="17cm" table:align="left"/></style:style>
 <style:style style:name="TC" style:family="table-column"><style:table-column-properties style:column-width="8.5cm"/></style:style>
 <style:style style:name="TL" style:family="table-cell"><style:table-cell-properties fo:padding-left="0cm" fo:padding-right="0.6cm" fo:border="none"/></style:style>
 <style:style style:name="TR" style:family="table-cell"><style:table-cell-properties fo:padding-left="0.6cm" fo:padding-right="0cm" fo:border="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm">{footer}</style:master-page></office:master-styles>
<office:body><office:text>
"""
FODT_TAIL = "</office:text></office:body></office:document>\n"


def fodt(body, font="Liberation Serif", asian="Noto Sans CJK SC", size=12, bottom="2cm", footer=""):
    head = FODT_HEAD.format(font=font, asian=asian, size=size, bottom=bottom, footer=footer)
    return head + body + FODT_TAIL


def para(style, text):
    return '<text:p text:style-name="%s">%s</text:p>\n' % (style, text)


# Paragraphs of every alignment, each of several lines.
PARAGRAPHS = [
    ("L", "The quick brown fox jumps over the lazy dog while the farmer watches from the porch and wonders "
          "why the dog never moves at all during the long summer afternoons, when the heat lies heavy over "
          "the fields and nothing stirs but the flies."),
    ("J", "Justified text spreads its words across the whole measure so that both edges of the column are "
          "straight, which needs the gaps between words to stretch a little on every line except the last "
          "one of the paragraph, and this paragraph runs long enough to fill four lines of the page, so that "
          "the first lines, the middle lines and the last line can all be told apart by anyone who looks."),
    ("C", "A centred paragraph keeps its lines balanced around the middle of the page, with ragged edges on "
          "both sides of every line, and it goes on a little longer so that it takes three lines in all."),
    ("R", "A paragraph set flush right ends every line at the right margin and lets the left edge stay "
          "ragged, as the address of a letter might, and it goes on long enough to need a second line."),
]

LEFT_COLUMN = [
    "The left column opens with a paragraph of plain text that runs over several lines, so that its first "
    "line, its middle and its end can all be seen in the output.",
    "A second paragraph follows in the same column, a little shorter than the first one but still long "
    "enough to wrap twice.",
    "The third paragraph of the left column closes the column with a few more words.",
]
RIGHT_COLUMN = [
    "The right column starts level with the left one and holds paragraphs of its own, which must be read "
    "only after the whole left column.",
    "Its second paragraph carries on the argument with more words, enough for three or four lines in a "
    "narrow column of the page.",
    "A short last paragraph ends the right column.",
]

WORDS = ("layout page text line column paragraph margin figure table reader writer editor document word "
         "letter space measure width height border frame box grid cell row order flow face style size").split()


def filler(n, seed):
    out = []
    for i in range(n):
        out.append(WORDS[(seed * 7 + i * 13 + (i * i) % 11) % len(WORDS)])
    return " ".join(out).capitalize() + "."


# Common Chinese characters for the pages of Chinese text.
HANZI = ("的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那后能对着事"
         "其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将还分此心前面又定见只"
         "主没公从")


def write_pdf(path, objects):
    """objects: bodies (bytes or str) of objects 1..n; object 1 is the catalogue."""
    glyph_fixtures.write_pdf(path, [o.encode("latin-1") if isinstance(o, str) else o for o in objects])


def stream(data):
    return glyph_fixtures.stream(data.encode("latin-1") if isinstance(data, str) else data)


def simsun_pdf(path):
    """Chinese lines in SimSun, not embedded, as office programs on Chinese
    systems write them: one CID per character, widths of one em."""
    chars = list(dict.fromkeys(HANZI))
    cmap = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
            "/CMapName /Test-UCS def /CMapType 2 def",
            "1 begincodespacerange <0000> <FFFF> endcodespacerange",
            "%d beginbfchar" % len(chars)]
    for i, c in enumerate(chars, 1):
        cmap.append("<%04X> <%04X>" % (i, ord(c)))
    cmap += ["endbfchar", "endcmap CMapName currentdict /CMap defineresource pop end end"]
    lines = []
    y = 760
    for row in range(12):
        text = "".join("%04X" % (1 + (row * 17 + k) % len(chars)) for k in range(38))
        lines.append("BT /F1 12 Tf 1 0 0 1 72 %d Tm <%s> Tj ET" % (y, text))
        y -= 18
    write_pdf(path, [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >>"
        " /Contents 4 0 R >>",
        stream("\n".join(lines)),
        "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [6 0 R]"
        " /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe)"
        " /Ordering (GB1) /Supplement 2 >> /DW 1000 /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [-8 -145 1000 859] /ItalicAngle 0"
        " /Ascent 859 /Descent -141 /CapHeight 683 /StemV 80 >>",
        stream("\n".join(cmap)),
    ])


def box_grid_pdf(path):
    """A table of two rows and three columns whose grid is drawn as small
    corner boxes and bars, cell by cell, as some producers draw borders."""
    xs, ys, t = [72, 222, 372, 522], [700, 670, 640], 1.0  # points; y of the rows' top lines, downwards
    rects = []

    def rect(l, top, w, h):  # top-left corner, y downwards from the page top
        rects.append("%.2f %.2f %.2f %.2f re f" % (l, top - h, w, h))

    def pair(x, top):  # the lower box first, then the one above it
        rect(x, top - t, t, t)
        rect(x, top, t, t)

    cols, rows = len(xs) - 1, len(ys) - 1
    for r in range(rows):
        top, first, last = ys[r], r == 0, r == rows - 1
        for c in range(cols):
            if first and c == 0:
                pair(xs[0], top)
            else:
                rect(xs[c], top, t, t)
            rect(xs[c] + t, top, xs[c + 1] - xs[c] - t, t)
        if first:
            pair(xs[cols], top)
        else:
            rect(xs[cols], top, t, t)

        def bar_top(k):
            return top - (2 * t if first and k in (0, cols) else t)
        if not last:
            for k in range(cols + 1):
                rect(xs[k], bar_top(k), t, bar_top(k) - ys[r + 1])
            continue
        bottom = ys[rows]
        rect(xs[0], bar_top(0), t, bar_top(0) - bottom - t)
        pair(xs[0], bottom + t)
        for c in range(cols):
            rect(xs[c] + t, bottom, xs[c + 1] - xs[c] - t, t)
            k = c + 1
            rect(xs[k], bar_top(k), t, bar_top(k) - bottom - (t if k == cols else 0))
            if k < cols:
                rect(xs[k], bottom, t, t)
        pair(xs[cols], bottom + t)
    # The last row's bottom line lies one row below its top line.
    words = [["Apples", "Pears", "Plums"], ["Seven", "Twelve", "Thirty"]]
    text = []
    for r in range(rows):
        for c in range(cols):
            text.append("BT /F1 11 Tf 1 0 0 1 %d %d Tm (%s) Tj ET" % (xs[c] + 8, ys[r] - 20, words[r][c]))
    content = "0 g\n" + "\n".join(rects) + "\n" + "\n".join(text)
    write_pdf(path, [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >>"
        " /Contents 4 0 R >>",
        stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def save(name, text):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(text)

    save("paragraphs.fodt", fodt("".join(para(s, t) for s, t in PARAGRAPHS)))
    cells = []
    for style, texts in (("TL", LEFT_COLUMN), ("TR", RIGHT_COLUMN)):
        cells.append('<table:table-cell table:style-name="%s">%s</table:table-cell>'
                     % (style, "".join(para("J", t) for t in texts)))
    save("columns.fodt", fodt('<table:table table:name="Layout" table:style-name="T">'
                              '<table:table-column table:style-name="TC" table:number-columns-repeated="2"/>'
                              '<table:table-row>%s</table:table-row></table:table>\n' % "".join(cells),
                              size=11))
    # A page filled to its bottom margin with justified text, and a footer
    # close to the bottom edge.
    body = "".join(para("J", filler(80 + (i % 3) * 15, i)) for i in range(10))
    save("fullpage.fodt", fodt(body, font="Liberation Sans", size=10, bottom="0.8cm",
                               footer='<style:footer><text:p text:style-name="C">Page footer</text:p></style:footer>'))
    # The same in a face that the converter is then not given (the tests
    # convert it with only the Liberation fonts installed), so that its
    # lines are set in a substitute.
    body = "".join(para("J", filler(80 + (i % 3) * 15, i)) for i in range(8))
    save("substitute.fodt", fodt(body, font="DejaVu Serif", size=10, bottom="0.8cm"))
    chinese = "".join(para("J", "".join(HANZI[(i * 7 + k) % len(HANZI)] for k in range(120)) + "。")
                      for i in range(6))
    save("chinese.fodt", fodt(chinese, font="Noto Serif CJK SC", asian="Noto Serif CJK SC", size=12))
    simsun_pdf(os.path.join(out, "simsun.pdf"))
    box_grid_pdf(os.path.join(out, "boxgrid.pdf"))
    # What the tests look for: the paragraphs of each document in reading
    # order, with their alignments.
    expected = {
        "paragraphs": [{"align": {"L": "start", "J": "justify", "C": "center", "R": "end"}[s], "text": t}
                       for s, t in PARAGRAPHS],
        "columns": [{"align": "justify", "text": t} for t in LEFT_COLUMN + RIGHT_COLUMN],
    }
    save("expected.json", json.dumps(expected, indent=1))


if __name__ == "__main__":
    main()
