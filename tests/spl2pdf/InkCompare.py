#!/usr/bin/env python3
"""Compares the ink of two page pictures that may sit at different places
and scales on their pages: each picture is cut to the box of its ink and the
second is scaled to the first's box. Prints the ink pixels of each and the
share of ink pixels of either that the other has no ink within one pixel of.

usage: InkCompare.py OURS.png THEIRS.png"""
import sys

import numpy as np
from PIL import Image

INK = 160  # grey level below which a pixel is ink


def ink_box(img):
    a = np.asarray(img.convert("L"))
    ys, xs = np.nonzero(a < INK)
    if len(xs) == 0:
        return None
    return img.crop((xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))


def grow(mask):
    out = mask.copy()
    out[1:, :] |= mask[:-1, :]
    out[:-1, :] |= mask[1:, :]
    out[:, 1:] |= mask[:, :-1]
    out[:, :-1] |= mask[:, 1:]
    return out


def main():
    ours = ink_box(Image.open(sys.argv[1]))
    theirs = ink_box(Image.open(sys.argv[2]))
    if ours is None or theirs is None:
        print("0 0 1.0")
        return
    theirs = theirs.resize(ours.size, Image.BILINEAR)
    a = np.asarray(ours.convert("L")) < INK
    b = np.asarray(theirs.convert("L")) < INK
    missing = (a & ~grow(b)).sum() + (b & ~grow(a)).sum()
    print(int(a.sum()), int(b.sum()), round(float(missing) / max(1, int(a.sum() + b.sum())), 4))


main()
