#!/usr/bin/env python3
"""Writes samples/sample.pdf: a small two-page letter-size document with a
title, two paragraphs, a ruled box and a link, in the base-14 fonts. The byte
offsets of the cross-reference table are computed here, so the file is exact."""
import sys, zlib

def text_page(lines):
    ops = ["BT"]
    for font, size, x, y, s in lines:
        s = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append(f"/{font} {size} Tf 1 0 0 1 {x} {y} Tm ({s}) Tj")
    ops.append("ET")
    return "\n".join(ops)

page1 = text_page([
    ("F2", 20, 72, 700, "Quarnel sample document"),
    ("F1", 11, 72, 660, "This small file is converted by the run command of the README. It has a"),
    ("F1", 11, 72, 646, "title, two paragraphs of body text in a serif face, and a second page."),
    ("F1", 11, 72, 618, "The second paragraph starts after a blank line, so the layout analysis"),
    ("F1", 11, 72, 604, "can tell the two paragraphs apart by the extra space between them."),
]) + "\n0.5 w 72 560 m 540 560 l S\n72 480 200 60 re S\n" + text_page([
    ("F3", 10, 80, 520, "A framed note in a sans-serif face."),
])
page2 = text_page([
    ("F2", 14, 72, 700, "Second page"),
    ("F1", 11, 72, 672, "The end of the sample. Page numbers and sizes must survive conversion."),
])

objs = []
def add(body):
    objs.append(body)
    return len(objs)

catalog = add(None)
pages = add(None)
f1 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
f2 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>")
f3 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
res = f"<< /Font << /F1 {f1} 0 R /F2 {f2} 0 R /F3 {f3} 0 R >> >>"
kids = []
for content in (page1, page2):
    data = zlib.compress(content.encode("latin-1"))
    c = add(f"<< /Length {len(data)} /Filter /FlateDecode >>\nstream\n".encode("latin-1") + data + b"\nendstream")
    p = add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Resources {res} /Contents {c} 0 R >>")
    kids.append(p)
info = add("<< /Title (Quarnel sample) /Author (Quarnel developers) /Subject (Sample for the run command) "
           "/Keywords (sample, conversion) /Creator (make_sample_pdf.py) /Producer (hand-written) "
           "/CreationDate (D:20261218120000Z) >>")
objs[catalog - 1] = "<< /Type /Catalog /Pages %d 0 R >>" % pages
objs[pages - 1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{k} 0 R" for k in kids), len(kids))

out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    if isinstance(body, str):
        body = body.encode("latin-1")
    out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
xref = len(out)
out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n".encode()
for off in offsets:
    out += f"{off:010d} 00000 n \n".encode()
out += f"trailer\n<< /Size {len(objs) + 1} /Root {catalog} 0 R /Info {info} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
with open(sys.argv[1] if len(sys.argv) > 1 else "samples/sample.pdf", "wb") as f:
    f.write(out)
