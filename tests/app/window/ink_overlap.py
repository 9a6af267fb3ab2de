#!/usr/bin/env python3
"""Compares the page a window shows with a PDF page rendered by pdftoppm, by
ink overlap.

    ink_overlap.py SCREENSHOT X Y W H REFERENCE [OUT.png]

X Y W H is the part of the screenshot where the document is drawn. The page
is the large white area inside it; the reference picture (pdftoppm's page,
rendered at the window's scale) is scaled to the page's size when that
differs by a few pixels, and cut to the part of the page that is visible.
Ink is every pixel darker than mid-grey. Each side's ink counts as matched
where the other side has ink within two pixels. Prints one JSON object:
precision (screen ink matched), recall (reference ink matched), f1, the
page's box in the screenshot and both ink counts. OUT.png, when given, shows
screen ink in red, reference ink in blue and matched ink in black.
"""
import json
import sys

import numpy as np
from PIL import Image

INK = 140
RADIUS = 2


def dilate(mask, radius):
    out = mask.copy()
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            shifted = np.roll(np.roll(mask, dy, axis=0), dx, axis=1)
            out |= shifted
    return out


def page_box(grey):
    white = grey >= 248
    cols = np.where(white.mean(axis=0) > 0.5)[0]
    if cols.size == 0:
        return None
    x0, x1 = cols[0], cols[-1] + 1
    rows = np.where(white[:, x0:x1].mean(axis=1) > 0.5)[0]
    if rows.size == 0:
        return None
    # The first page: the first run of white rows (the gap to the next page
    # is grey).
    end = 1
    while end < rows.size and rows[end] == rows[end - 1] + 1:
        end += 1
    return int(x0), int(rows[0]), int(x1 - x0), int(rows[end - 1] + 1 - rows[0])


def main():
    shot_path, x, y, w, h, ref_path = sys.argv[1:7]
    x, y, w, h = int(x), int(y), int(w), int(h)
    shot = Image.open(shot_path).convert("L").crop((x, y, x + w, y + h))
    grey = np.asarray(shot, dtype=np.uint8)
    box = page_box(grey)
    ref = Image.open(ref_path).convert("L")
    result = {"page": None, "precision": 0.0, "recall": 0.0, "f1": 0.0, "screenInk": 0, "referenceInk": 0}
    if box is None:
        print(json.dumps(result))
        return
    px, py, pw, ph = box
    result["page"] = [x + px, y + py, pw, ph]
    # The page's full height at the page's width; only its top may show.
    scale = pw / ref.width
    full_height = round(ref.height * scale)
    ref = ref.resize((pw, full_height), Image.LANCZOS)
    visible = min(ph, full_height)
    page = grey[py:py + visible, px:px + pw]
    reference = np.asarray(ref, dtype=np.uint8)[:visible, :]
    screen_ink = page < INK
    reference_ink = reference < INK
    s, r = int(screen_ink.sum()), int(reference_ink.sum())
    result["screenInk"], result["referenceInk"] = s, r
    if s and r:
        precision = float((screen_ink & dilate(reference_ink, RADIUS)).sum()) / s
        recall = float((reference_ink & dilate(screen_ink, RADIUS)).sum()) / r
        result["precision"], result["recall"] = precision, recall
        result["f1"] = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    if len(sys.argv) > 7:
        picture = np.full(page.shape + (3,), 255, dtype=np.uint8)
        picture[screen_ink] = (230, 40, 40)
        picture[reference_ink] = (40, 40, 230)
        picture[screen_ink & reference_ink] = (0, 0, 0)
        Image.fromarray(picture).save(sys.argv[7])
    print(json.dumps(result))


if __name__ == "__main__":
    main()
