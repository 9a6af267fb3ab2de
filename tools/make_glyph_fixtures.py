#!/usr/bin/python3
"""Writes PDFs whose text a reader can only get back by recognising glyph shapes.

usage: make_glyph_fixtures.py OUT_DIR

For one known source text (written to OUT_DIR/source.txt) it makes:
  pk-type3.pdf       TeX with bitmap (PK) fonts through dvips and ps2pdf: Type3 fonts whose glyphs are
                     image masks, with meaningless glyph names and the ToUnicode maps taken out
  truetype-cid.pdf   a TrueType font (DejaVu Serif) embedded as a CIDFontType2 with Identity-H codes,
                     its cmap table and glyph names taken out, no ToUnicode; f-ligatures set as their glyphs
  truetype-gnames.pdf
                     a TrueType font (Liberation Serif) embedded in the same way, its glyphs named "G" and
                     the glyph number
A kind whose tools or fonts are missing is left out (with a note on stderr); the others are still made.
"""
import os, re, shutil, struct, subprocess, sys, tempfile

SOURCE = """Glyph recognition reads text that carries no usable character codes. A typesetter that
draws every letter as a small bitmap, or a printer driver that strips the names from the glyphs of a
font, leaves the characters of a page known only by their shapes. The converter renders each glyph the
way its reference catalogue was drawn and looks for the nearest reference of the same size and shape.
Office staff often find that affluent suppliers offer fluffy waffles, and efficient officials fill
their offices with fine flowers. Quick zebras jump over the lazy brown dog while five wizards box
jackals. A sample of printed matter from the last century shows how much was set in metal type, then
proofed, corrected and printed again before it reached its readers. Every paragraph here is plain
English prose, so that a reader who cannot decode the font would miss nearly every word of it.""".split()
SOURCE = " ".join(SOURCE)

DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
LIBERATION_SERIF = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"
LIGATURES = [("ffi", 0xFB03), ("ffl", 0xFB04), ("ff", 0xFB00), ("fi", 0xFB01), ("fl", 0xFB02)]


def note(text):
    sys.stderr.write("make_glyph_fixtures: " + text + "\n")


# ---- TrueType tables ----

def read_tables(data):
    sfnt, count = struct.unpack(">IH", data[:6])
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = data[off:off + length]
    return sfnt, tables


def checksum(data):
    data += b"\0" * ((4 - len(data) % 4) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def write_font(sfnt, tables):
    tags = sorted(tables)
    n = len(tags)
    selector = max(k for k in range(16) if 2 ** k <= n)
    head = struct.pack(">IHHHH", sfnt, n, 2 ** selector * 16, selector, n * 16 - 2 ** selector * 16)
    directory, body, offset = b"", b"", 12 + 16 * n
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * ((4 - len(data) % 4) % 4)
    return head + directory + body


def unicode_to_glyph(cmap):
    """The (3,1) format 4 subtable as {code point: glyph}."""
    _, count = struct.unpack(">HH", cmap[:4])
    for i in range(count):
        pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (pid, eid) != (3, 1) or struct.unpack(">H", cmap[off:off + 2])[0] != 4:
            continue
        segs = struct.unpack(">H", cmap[off + 6:off + 8])[0] // 2
        arr = lambda start: struct.unpack(">%dH" % segs, cmap[start:start + 2 * segs])
        ends = arr(off + 14)
        starts = arr(off + 16 + 2 * segs)
        deltas = arr(off + 16 + 4 * segs)
        ranges_at = off + 16 + 6 * segs
        ranges = arr(ranges_at)
        result = {}
        for s in range(segs):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = ranges_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", cmap[at:at + 2])[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                if g:
                    result[c] = g
        return result
    raise ValueError("no (3,1) format 4 cmap")


def font_metrics(tables):
    units = struct.unpack(">H", tables["head"][18:20])[0]
    metrics = struct.unpack(">H", tables["hhea"][34:36])[0]
    glyphs = struct.unpack(">H", tables["maxp"][4:6])[0]
    advances = [struct.unpack(">H", tables["hmtx"][4 * min(g, metrics - 1):4 * min(g, metrics - 1) + 2])[0]
                for g in range(glyphs)]
    return units, glyphs, advances


def post_without_names(post):
    return struct.pack(">I", 0x00030000) + post[4:32]


def post_with_numbered_names(post, glyphs):
    names = b"".join(bytes([len(n)]) + n for n in (("G%d" % g).encode() for g in range(1, glyphs)))
    indexes = [0] + [258 + g - 1 for g in range(1, glyphs)]
    return struct.pack(">I", 0x00020000) + post[4:32] + struct.pack(">H%dH" % glyphs, glyphs, *indexes) + names


def glyph_text(text, cmap, ligatures):
    """The glyphs of text, ligatures replaced by their glyphs where the font has them."""
    out, i = [], 0
    while i < len(text):
        for spelt, code in ligatures:
            if text.startswith(spelt, i) and code in cmap:
                out.append(cmap[code])
                i += len(spelt)
                break
        else:
            out.append(cmap[ord(text[i])])
            i += 1
    return out


# ---- PDF ----

def write_pdf(path, objects):
    """objects: list of bytes (object bodies, numbered from 1); 1 is the catalog."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def lines_of(words, per_line):
    lines, line = [], []
    for w in words:
        line.append(w)
        if len(" ".join(line)) > per_line:
            lines.append(" ".join(line[:-1]))
            line = [w]
    if line:
        lines.append(" ".join(line))
    return lines


def page_content(lines, show):
    ops = [b"BT /F1 11 Tf 14 TL 72 740 Td"]
    for line in lines:
        ops.append(show(line) + b" Tj T*")
    ops.append(b"ET")
    return b"\n".join(ops)


def cid_font_pdf(path, font_path, post, ligatures):
    """A CIDFontType2 with Identity-H codes (the glyph numbers) and no ToUnicode, its cmap taken out and its
    post table made by post(table, glyph count)."""
    sfnt, tables = read_tables(open(font_path, "rb").read())
    cmap = unicode_to_glyph(tables["cmap"])
    units, glyphs, advances = font_metrics(tables)
    del tables["cmap"]
    tables["post"] = post(tables["post"], glyphs)
    program = write_font(sfnt, tables)
    lines = lines_of(SOURCE.split(), 80)
    show = lambda line: b"<" + b"".join(b"%04X" % g for g in glyph_text(line, cmap, ligatures)) + b">"
    widths = b" ".join(b"%d" % (a * 1000 // units) for a in advances)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        stream(page_content(lines, show)),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+F1 /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+F1 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /W [0 [" + widths + b"]] >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+F1 /Flags 4 /FontBBox [-200 -250 1200 950] /ItalicAngle 0 /Ascent 900 /Descent -230 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        stream(program, b"/Length1 %d" % len(program)),
    ]
    write_pdf(path, objects)


def truetype_cid(out_dir):
    cid_font_pdf(os.path.join(out_dir, "truetype-cid.pdf"), DEJAVU_SERIF, lambda post, glyphs: post_without_names(post),
                 LIGATURES)


def truetype_gnames(out_dir):
    cid_font_pdf(os.path.join(out_dir, "truetype-gnames.pdf"), LIBERATION_SERIF, post_with_numbered_names, [])


def pk_type3(out_dir):
    for tool in ("latex", "dvips", "ps2pdf", "qpdf", "fix-qdf"):
        if not shutil.which(tool):
            raise ValueError(tool + " is not installed")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "t.tex"), "w") as f:
            f.write("\\documentclass{article}\\pagestyle{empty}\\begin{document}\n" + SOURCE + "\n\\end{document}\n")
        open(os.path.join(work, "none.map"), "w").close()
        run = lambda *cmd: subprocess.run(cmd, cwd=work, check=True, capture_output=True, timeout=300)
        run("latex", "-interaction=batchmode", "t.tex")
        # An empty font map makes dvips use bitmap fonts; without bitmap font
        # encodings the glyphs get meaningless names.
        run("dvips", "-q", "-D", "600", "-u", "./none.map", "-bitmapfontenc", "off", "-o", "t.ps", "t.dvi")
        run("ps2pdf", "t.ps", "t.pdf")
        run("qpdf", "--qdf", "--object-streams=disable", "t.pdf", "q.pdf")
        data = reencode_type3(open(os.path.join(work, "q.pdf"), "rb").read())
        open(os.path.join(work, "s.pdf"), "wb").write(data)
        fixed = subprocess.run(["fix-qdf", "s.pdf"], cwd=work, check=True, capture_output=True, timeout=120)
        open(os.path.join(work, "f.pdf"), "wb").write(fixed.stdout)
        run("qpdf", "f.pdf", os.path.join(out_dir, "pk-type3.pdf"))


def pdf_strings(content):
    """Splits content into (kind, bytes) pieces: kind "s" for the bytes of a string, "o" for the rest."""
    pieces, i, other = [], 0, bytearray()
    escapes = {ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("b"): 8, ord("f"): 12}
    while i < len(content):
        c = content[i]
        if c == ord("("):
            pieces.append(("o", bytes(other)))
            other = bytearray()
            depth, i, value = 1, i + 1, bytearray()
            while depth:
                c = content[i]
                if c == ord("\\"):
                    n = content[i + 1]
                    if n in escapes:
                        value.append(escapes[n]); i += 2
                    elif ord("0") <= n <= ord("7"):
                        j = i + 1
                        while j < i + 4 and ord("0") <= content[j] <= ord("7"):
                            j += 1
                        value.append(int(content[i + 1:j], 8) & 0xFF); i = j
                    elif n in (10, 13):
                        i += 2
                    else:
                        value.append(n); i += 2
                    continue
                if c == ord("("):
                    depth += 1
                elif c == ord(")"):
                    depth -= 1
                    if not depth:
                        break
                value.append(c); i += 1
            pieces.append(("s", bytes(value)))
            i += 1
        elif c == ord("<") and content[i + 1:i + 2] != b"<":
            pieces.append(("o", bytes(other)))
            other = bytearray()
            j = content.index(b">", i)
            pieces.append(("s", bytes.fromhex(content[i + 1:j].decode("latin-1"))))
            i = j + 1
        elif c == ord("<"):
            other += content[i:i + 2]; i += 2
        else:
            other.append(c); i += 1
    pieces.append(("o", bytes(other)))
    return pieces


def reencode_type3(qdf):
    """Gives the one Type3 font's codes anew in the order the text first uses them, as subsetting producers
    do, keeps its meaningless glyph names and drops its ToUnicode map."""
    text = qdf
    fonts = list(re.finditer(rb"/Subtype /Type3", text))
    if len(fonts) != 1:
        raise ValueError("%d Type3 fonts, one expected" % len(fonts))
    start = text.rfind(b" 0 obj\n", 0, fonts[0].start())
    end = text.index(b"endobj", fonts[0].start())
    font = text[start:end]
    first = int(re.search(rb"/FirstChar (\d+)", font).group(1))
    widths = [w for w in re.search(rb"/Widths \[([^\]]*)\]", font).group(1).split()]
    encoding = int(re.search(rb"/Encoding (\d+) 0 R", font).group(1))
    enc_at = text.index(b"\n%d 0 obj\n" % encoding)
    enc_end = text.index(b"endobj", enc_at)
    tokens = re.search(rb"/Differences \[([^\]]*)\]", text[enc_at:enc_end]).group(1).split()
    names, code = {}, 0
    for t in tokens:
        if t.startswith(b"/"):
            names[code] = t; code += 1
        else:
            code = int(t)
    contents = int(re.search(rb"/Contents (\d+) 0 R", text).group(1))
    c_at = text.index(b"\n%d 0 obj\n" % contents)
    s_at = text.index(b"stream\n", c_at) + 7
    s_end = text.index(b"endstream", s_at)
    mapping = {}
    out = bytearray()
    for kind, value in pdf_strings(text[s_at:s_end]):
        if kind == "o":
            out += value
            continue
        for b in value:
            if b not in mapping:
                if b not in names:
                    raise ValueError("code %d has no glyph name" % b)
                mapping[b] = len(mapping) + 1
        out += b"<" + b"".join(b"%02X" % mapping[b] for b in value) + b">"
    order = sorted(mapping, key=mapping.get)
    new_font = re.sub(rb"/FirstChar \d+", b"/FirstChar 1", font)
    new_font = re.sub(rb"/LastChar \d+", b"/LastChar %d" % len(order), new_font)
    new_font = re.sub(rb"/Widths \[[^\]]*\]", b"/Widths [" + b" ".join(widths[c - first] for c in order) + b"]", new_font)
    new_font = re.sub(rb"/ToUnicode \d+ 0 R", b"", new_font)
    differences = b"/Differences [1 " + b" ".join(names[c] for c in order) + b"]"
    # Rebuild the file from its pieces, last edit first so earlier offsets hold.
    edits = sorted([(s_at, s_end, bytes(out) + b"\n"), (start, end, new_font)], reverse=True)
    enc_body = text[enc_at:enc_end]
    edits.append((enc_at, enc_end, re.sub(rb"/Differences \[[^\]]*\]", differences, enc_body)))
    for a, b, replacement in sorted(edits, reverse=True):
        text = text[:a] + replacement + text[b:]
    return text


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "source.txt"), "w") as f:
        f.write(SOURCE + "\n")
    for make in (pk_type3, truetype_cid, truetype_gnames):
        try:
            make(out_dir)
        except (OSError, ValueError, KeyError, subprocess.SubprocessError) as e:
            note("%s left out: %s" % (make.__name__, e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
