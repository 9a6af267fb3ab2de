#!/usr/bin/python3
"""Figures of the layout checks, judged by poppler-utils.

  layout_judge.py lines ORIGINAL.pdf DUMP.tsv
      The share of the analysis's lines (rows of DUMP.tsv: page, left, top,
      right, bottom in points, text) that match a line of
      `pdftotext -bbox-layout`: the same words and a box within 2 pt.
  layout_judge.py order ORIGINAL.pdf CONVERTED.pdf
      The share of the original's word bigrams (as a multiset) found again in
      the converted text.
  layout_judge.py look ORIGINAL.pdf CONVERTED.pdf
      Per page, the share of pixels at 50 dpi that differ beyond a 2-pixel
      tolerance; prints the largest.

Each prints one line "<figure> <detail>" with the figure in [0, 1].
"""
import collections
import html
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

BOX_TOLERANCE = 2.0  # points
RENDER_DPI = 50
PIXEL_TOLERANCE = 2  # pixels either way
# Grey levels two pixels must differ by to count as different: ink against
# paper differs by far more, anti-aliasing of the same edge by less.
GREY_TOLERANCE = 96


def words_of(text):
    return unicodedata.normalize("NFKC", text).split()


def pdftotext(pdf, *args):
    return subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", *args, pdf, "-"], check=True,
                          capture_output=True).stdout.decode("utf-8", "replace")


# ---- lines ----

def reference_lines(pdf):
    """Per page (0-based) a list of (left, top, right, bottom, words)."""
    # Parsed with patterns: pdftotext may write characters that XML refuses.
    xml = pdftotext(pdf, "-bbox-layout")
    number = r'"([-0-9.]+)"'
    box = r'xMin=%s yMin=%s xMax=%s yMax=%s' % (number, number, number, number)
    pages = []
    for page in re.split(r"<page ", xml)[1:]:
        lines = []
        for m in re.finditer(r"<line " + box + r">(.*?)</line>", page, re.S):
            words = []
            for w in re.finditer(r"<word [^>]*>(.*?)</word>", m.group(5), re.S):
                words += words_of(html.unescape(w.group(1)))
            if words:
                lines.append((float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4)), words))
        pages.append(lines)
    return pages


def is_private_use(ch):
    return 0xE000 <= ord(ch) <= 0xF8FF


def same_words(reference, ours):
    """Word lists equal, where a character pdftotext could only give as a
    private-use code point (a glyph it found no Unicode for) stands for any
    one character."""
    if len(reference) != len(ours):
        return False
    for r, o in zip(reference, ours):
        if len(r) != len(o) or any(a != b and not is_private_use(a) for a, b in zip(r, o)):
            return False
    return True


def near(a, b):
    return all(abs(x - y) <= BOX_TOLERANCE for x, y in zip(a, b))


def line_matches(box, words, candidates):
    """True when one reference line, or several side by side on one row
    that pdftotext split at a wide gap (a section number and its title),
    give the same words in a box within the tolerance."""
    left, top, right, bottom = box
    row = [c for c in candidates
           if c[1] < bottom and c[3] > top and c[0] >= left - BOX_TOLERANCE and c[2] <= right + BOX_TOLERANCE]
    for c in row:
        if same_words(c[4], words) and near(c[:4], box):
            return True
    row.sort(key=lambda c: c[0])
    joined = [w for c in row for w in c[4]]
    if row and same_words(joined, words):
        union = (min(c[0] for c in row), min(c[1] for c in row), max(c[2] for c in row), max(c[3] for c in row))
        return near(union, box)
    return False


def judge_lines(pdf, dump):
    reference = reference_lines(pdf)
    total = matched = 0
    flow_total = flow_matched = 0
    flow_pages = set()
    misses = []
    with open(dump, encoding="utf-8", errors="replace") as f:
        for row in f:
            parts = row.rstrip("\n").split("\t")
            if row.startswith("#page") and len(parts) == 3 and parts[2] == "1":
                flow_pages.add(int(parts[1]))
            if row.startswith("#") or len(parts) < 6:
                continue
            page = int(parts[0])
            box = tuple(float(v) for v in parts[1:5])
            words = words_of(parts[5])
            if not words:
                continue
            total += 1
            flow_total += page in flow_pages
            if page < len(reference) and line_matches(box, words, reference[page]):
                matched += 1
                flow_matched += page in flow_pages
            elif len(misses) < 5:
                misses.append("p%d %s %r" % (page + 1, "%.1f,%.1f,%.1f,%.1f" % box, " ".join(words)[:60]))
    share = matched / total if total else 1.0
    flow_share = flow_matched / flow_total if flow_total else 1.0
    print("%.4f lines %d matched %d; on %d flow-block pages %.4f of %d; misses: %s" %
          (share, total, matched, len(flow_pages), flow_share, flow_total, " | ".join(misses)))


# ---- reading order ----

def bigrams(words):
    return collections.Counter(zip(words, words[1:]))


def judge_order(original, converted):
    want = bigrams(words_of(pdftotext(original)))
    got = bigrams(words_of(pdftotext(converted)))
    total = sum(want.values())
    kept = sum(min(n, got[b]) for b, n in want.items())
    share = kept / total if total else 1.0
    print("%.4f bigrams %d kept %d" % (share, total, kept))


# ---- look ----

def render(pdf, folder, stem):
    subprocess.run(["pdftoppm", "-q", "-r", str(RENDER_DPI), "-gray", pdf, os.path.join(folder, stem)], check=True)
    names = sorted(n for n in os.listdir(folder) if n.startswith(stem + "-") and n.endswith(".pgm"))
    return [os.path.join(folder, n) for n in names]


def spread(image, grow):
    """Per pixel the minimum (grow False) or maximum of its neighbourhood."""
    import numpy as np
    t = PIXEL_TOLERANCE
    padded = np.pad(image, t, mode="edge")
    out = image.copy()
    h, w = image.shape
    for dy in range(2 * t + 1):
        for dx in range(2 * t + 1):
            window = padded[dy:dy + h, dx:dx + w]
            out = np.maximum(out, window) if grow else np.minimum(out, window)
    return out


def page_difference(a, b):
    import numpy as np
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    a = a[:h, :w].astype(np.int16)
    b = b[:h, :w].astype(np.int16)

    def unmatched(x, y):
        return (x < spread(y, False) - GREY_TOLERANCE) | (x > spread(y, True) + GREY_TOLERANCE)

    differ = unmatched(a, b) | unmatched(b, a)
    return float(differ.mean())


def judge_look(original, converted):
    import numpy as np
    from PIL import Image
    with tempfile.TemporaryDirectory() as folder:
        want = render(original, folder, "a")
        got = render(converted, folder, "b")
        shares = []
        for i, path in enumerate(want):
            a = np.asarray(Image.open(path))
            if i >= len(got):
                shares.append(1.0)
                continue
            shares.append(page_difference(a, np.asarray(Image.open(got[i]))))
    worst = max(shares) if shares else 0.0
    mean = sum(shares) / len(shares) if shares else 0.0
    page = shares.index(worst) + 1 if shares else 0
    print("%.4f pages %d mean %.4f worst page %d" % (worst, len(shares), mean, page))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("lines", "order", "look"):
        sys.exit(__doc__)
    {"lines": judge_lines, "order": judge_order, "look": judge_look}[sys.argv[1]](sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
