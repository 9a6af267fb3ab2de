#!/usr/bin/env python3
"""Compares the text lines of one page of two PDFs, as pdftotext finds them:
for every line of the original, the line of the other file that starts with
the same words, and how far it moved. Prints JSON: lines matched, lines not
found, the largest vertical move (points).

usage: line_drift.py ORIGINAL.pdf OTHER.pdf PAGE"""
import html
import json
import re
import subprocess
import sys


def lines(pdf, page):
    out = subprocess.run(["pdftotext", "-f", page, "-l", page, "-bbox-layout", pdf, "-"],
                         capture_output=True, text=True).stdout
    found = []
    for m in re.finditer(r'<line xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>(.*?)</line>', out, re.S):
        words = [html.unescape(w) for w in re.findall(r">([^<]*)</word>", m.group(3))]
        found.append((float(m.group(2)), " ".join(words)))
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    original, other = lines(sys.argv[1], sys.argv[3]), lines(sys.argv[2], sys.argv[3])
    used, matched, missing, worst = set(), 0, [], 0.0
    for y, text in original:
        key = text[:30]
        hit = next((i for i, (_, t) in enumerate(other) if i not in used and t[:30] == key), None)
        if hit is None:
            missing.append(text)
            continue
        used.add(hit)
        matched += 1
        worst = max(worst, abs(other[hit][0] - y))
    print(json.dumps({"matched": matched, "missing": missing, "maxDy": worst}, ensure_ascii=False))


if __name__ == "__main__":
    main()
