#!/usr/bin/env python3
"""Scanned pages whose text is known, and the judge of their conversion.

make OUT CORPUS: writes into OUT
  text.pdf    a page of a text PDF rendered at 200 dpi in grey, with a
              slight skew and speckle noise, wrapped in a PDF
  turned.pdf  that page turned a quarter
  upside.pdf  that page upside down
  photo.pdf   a colour photograph filling a page
  mixed.pdf   a text page with a photograph set into its upper half
  scans.json  for each: the source PDF and page whose words it shows, and
              the photograph's place on the page (fractions of the page)

judge OUT NAME CONVERTED.pdf: prints one JSON line for the converted
document (LibreOffice's PDF of the .doc): word recall against the source
page, the number of words, the images it holds and the ink overlap (F1) of
the photograph's region with the scan's.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import collections

from PIL import Image, ImageFilter
import numpy as np

DPI = 200
TEXT_SOURCE = ("pdftex-enumerate.pdf", 1)
MIXED_SOURCE = ("pdftex-enumerate.pdf", 2)
PHOTO_SOURCE = "distiller-grandcanyon.pdf"
WORD = re.compile(r"[^\W_]+")


def render(pdf, page, dpi, grey=True):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page)] + (["-gray"] if grey else [])
                       + ["-png", pdf, d + "/p"], check=True)
        name = [f for f in os.listdir(d) if f.endswith(".png")][0]
        return Image.open(os.path.join(d, name)).copy()


def photograph(corpus):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["pdfimages", "-j", os.path.join(corpus, PHOTO_SOURCE), d + "/i"], check=True)
        name = sorted(f for f in os.listdir(d))[0]
        return Image.open(os.path.join(d, name)).convert("RGB").copy()


def scanned(image, skew, noise, seed):
    """A skewed, speckled copy, as a scanner gives it."""
    mode = image.mode
    out = image.rotate(skew, resample=Image.BICUBIC, fillcolor=255 if mode == "L" else (255, 255, 255))
    a = np.array(out).astype(np.int16)
    speck = np.random.default_rng(seed).random(a.shape[:2]) < noise
    a[speck] = 0
    return Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), mode)


def save_pdf(image, path):
    image.save(path, "PDF", resolution=DPI)


def make(out, corpus):
    os.makedirs(out, exist_ok=True)
    info = {}
    text = render(os.path.join(corpus, TEXT_SOURCE[0]), TEXT_SOURCE[1], DPI)
    save_pdf(scanned(text, 0.6, 0.002, 1), os.path.join(out, "text.pdf"))
    info["text"] = {"source": TEXT_SOURCE[0], "page": TEXT_SOURCE[1]}
    # The same page scanned a quarter turned.
    save_pdf(text.rotate(90, expand=True), os.path.join(out, "turned.pdf"))
    info["turned"] = {"source": TEXT_SOURCE[0], "page": TEXT_SOURCE[1]}
    save_pdf(text.rotate(180), os.path.join(out, "upside.pdf"))
    info["upside"] = {"source": TEXT_SOURCE[0], "page": TEXT_SOURCE[1]}

    photo = photograph(corpus)
    w, h = int(8.27 * DPI), int(11.69 * DPI)
    page = Image.new("RGB", (w, h), "white")
    box = (int(0.08 * w), int(0.08 * h), int(0.92 * w), int(0.92 * h))
    page.paste(photo.resize((box[2] - box[0], box[3] - box[1]), Image.BICUBIC), box[:2])
    save_pdf(page, os.path.join(out, "photo.pdf"))
    info["photo"] = {"region": [0.08, 0.08, 0.92, 0.92]}

    mixed = render(os.path.join(corpus, MIXED_SOURCE[0]), MIXED_SOURCE[1], DPI, grey=False)
    w, h = mixed.size
    region = (0.15, 0.30, 0.85, 0.55)
    box = tuple(int(f * s) for f, s in zip(region, (w, h, w, h)))
    # The photograph covers part of the text: the judge reads the words
    # outside its region only.
    mixed.paste(photo.resize((box[2] - box[0], box[3] - box[1]), Image.BICUBIC), box[:2])
    save_pdf(scanned(mixed, -0.4, 0.001, 2), os.path.join(out, "mixed.pdf"))
    info["mixed"] = {"source": MIXED_SOURCE[0], "page": MIXED_SOURCE[1], "region": list(region)}
    json.dump(info, open(os.path.join(out, "scans.json"), "w"))


def words(pdf, page=None, exclude=None):
    args = ["pdftotext", "-enc", "UTF-8"]
    if page:
        args += ["-f", str(page), "-l", str(page)]
    if exclude:
        # The text outside the region: above it and below it.
        size = subprocess.run(["pdfinfo", "-f", str(page), "-l", str(page), pdf], capture_output=True,
                              text=True).stdout
        m = re.search(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", size) or re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", size)
        pw, ph = float(m.group(1)), float(m.group(2))
        parts = []
        for y0, y1 in ((0, exclude[1]), (exclude[3], 1)):
            r = subprocess.run(args + ["-x", "0", "-y", str(int(y0 * ph) + 1), "-W", str(int(pw)), "-H",
                                       str(max(1, int((y1 - y0) * ph) - 2)), pdf, "-"], capture_output=True)
            parts.append(r.stdout.decode("utf-8", "replace"))
        t = "\n".join(parts)
    else:
        t = subprocess.run(args + [pdf, "-"], capture_output=True).stdout.decode("utf-8", "replace")
    t = unicodedata.normalize("NFKC", t)
    t = re.sub(r"-\n\s*", "", t)
    return [w.lower() for w in WORD.findall(t)]


def recall(orig, conv):
    a, b = collections.Counter(orig), collections.Counter(conv)
    return sum(min(c, b[w]) for w, c in a.items()) / max(1, sum(a.values()))


def ink(pdf, dpi=40):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-f", "1", "-l", "1", "-png", pdf, d + "/p"], check=True)
        name = [f for f in os.listdir(d) if f.endswith(".png")][0]
        return np.array(Image.open(os.path.join(d, name)).convert("L")) < 200


def ink_f1(orig, conv, region):
    a, b = ink(orig), ink(conv)
    if b.shape != a.shape:
        b = np.array(Image.fromarray(b.astype("uint8") * 255).resize((a.shape[1], a.shape[0]))) > 127
    h, w = a.shape
    x0, y0, x1, y1 = int(region[0] * w), int(region[1] * h), int(region[2] * w), int(region[3] * h)
    a, b = a[y0:y1, x0:x1], b[y0:y1, x0:x1]

    def dil(m):
        n = m.copy(); n[1:] |= m[:-1]; n[:-1] |= m[1:]; n[:, 1:] |= m[:, :-1]; n[:, :-1] |= m[:, 1:]; return n
    if a.sum() == 0 or b.sum() == 0:
        return 0.0
    p = (b & dil(a)).sum() / b.sum(); r = (a & dil(b)).sum() / a.sum()
    return 0.0 if p + r == 0 else float(2 * p * r / (p + r))


def images(pdf):
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
    return len([l for l in out if l.strip()])


def judge(out, name, converted, corpus):
    info = json.load(open(os.path.join(out, "scans.json")))[name]
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)",
                     subprocess.run(["pdfinfo", converted], capture_output=True, text=True).stdout)
    result = {"name": name, "words": len(words(converted)), "images": images(converted),
              "portrait": int(bool(size) and float(size.group(1)) < float(size.group(2)))}
    if "source" in info:
        orig = words(os.path.join(corpus, info["source"]), info["page"], info.get("region"))
        conv = words(converted, 1, info.get("region")) if "region" in info else words(converted)
        result["recall"] = round(recall(orig, conv), 4)
    if "region" in info:
        result["ink_f1"] = round(ink_f1(os.path.join(out, name + ".pdf"), converted, info["region"]), 4)
    print(json.dumps(result))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        judge(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
