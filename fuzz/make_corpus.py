#!/usr/bin/env python3
"""Fills working corpora for long fuzz runs from the sample PDFs.

Usage: make_corpus.py SAMPLES_DIR OUT_DIR

Writes OUT_DIR/<target>/ for the targets whose inputs can be drawn from PDF
files: first pages (pdf_page, render_emf), page content streams (content_stream), font
programs (font_program), ToUnicode CMaps (tounicode) and JPEG images
(image_decode). The corpora stay outside the source tree; only our own small
seeds are committed (tests/fuzz/<target>/seeds/).
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

MAX_BYTES = 400_000  # larger inputs slow the runs more than they add


def put(out, target, data, prefix=b""):
    data = prefix + data
    if not data or len(data) > MAX_BYTES:
        return
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def objects(qdf):
    """Object number -> (dictionary text, stream bytes or None) of a QDF file."""
    result = {}
    for m in re.finditer(rb"\n(\d+) 0 obj\n", qdf):
        start = m.end()
        end = qdf.find(b"\nendobj", start)
        if end < 0:
            continue
        body = qdf[start:end]
        s = body.find(b"\nstream\n")
        if s >= 0:
            e = body.rfind(b"\nendstream")
            result[int(m.group(1))] = (body[:s], body[s + 8 : e if e >= 0 else len(body)])
        else:
            result[int(m.group(1))] = (body, None)
    return result


def main():
    samples, out = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(samples)):
            if not name.endswith(".pdf"):
                continue
            path = os.path.join(samples, name)
            first = os.path.join(tmp, "first.pdf")
            if subprocess.run(["qpdf", "--empty", "--pages", path, "1", "--", first],
                              stderr=subprocess.DEVNULL).returncode in (0, 3):
                with open(first, "rb") as f:
                    page = f.read()
                put(out, "pdf_page", page)
                put(out, "render_emf", page)
            qdf = os.path.join(tmp, "qdf.pdf")
            if subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, qdf],
                              stderr=subprocess.DEVNULL).returncode not in (0, 3):
                continue
            with open(qdf, "rb") as f:
                data = f.read()
            objs = objects(data)
            for m in re.finditer(rb"%% Contents for page \d+\n%% Original object ID: \d+ \d+\n(\d+) 0 obj", data):
                obj = objs.get(int(m.group(1)))
                if obj and obj[1]:
                    put(out, "content_stream", obj[1])
            for number, (head, stream) in objs.items():
                for key, mode in ((rb"/FontFile ", 1), (rb"/FontFile2 ", 2), (rb"/FontFile3 ", 3)):
                    for ref in re.findall(re.escape(key) + rb"(\d+) 0 R", head):
                        font = objs.get(int(ref))
                        if not font or font[1] is None:
                            continue
                        m3 = mode
                        if mode == 3:
                            m3 = 4 if b"/OpenType" in font[0] else 6 if b"CIDFontType0C" in font[0] else 3
                        put(out, "font_program", font[1], bytes([m3]))
                        put(out, "font_program", font[1], bytes([0]))
                for ref in re.findall(rb"/ToUnicode (\d+) 0 R", head):
                    cmap = objs.get(int(ref))
                    if cmap and cmap[1]:
                        put(out, "tounicode", cmap[1], bytes([1 if b"/Type0" in head else 0]))
                if stream is not None and b"/DCTDecode" in head and b"/Image" in head:
                    put(out, "image_decode", stream, bytes([2]))


if __name__ == "__main__":
    main()
