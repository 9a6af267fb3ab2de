#!/usr/bin/python3
"""Figures of the end-to-end checks, judged by poppler-utils and Tesseract.

  layout_judge.py lines ORIGINAL.pdf DUMP.tsv
      The analysis's lines (rows of DUMP.tsv: page, left, top, right, bottom
      in points, text) against the lines of `pdftotext -bbox-layout`: two
      lines match when they hold the same words in a box within 2 pt.
      Prints precision (the share of our lines that match) and recall (the
      share of pdftotext's lines that one of ours matches). A page the dump
      marks unreadable, or leaves out, keeps none of its lines.
  layout_judge.py order ORIGINAL.pdf CONVERTED.pdf
      The share of the original's word bigrams (as a multiset) found again in
      the converted text.
  layout_judge.py look ORIGINAL.pdf CONVERTED.pdf
      Per page of the original, the F1 score of ink pixels at 40 dpi, each
      side's ink dilated by one pixel before it is matched; a page missing
      from the conversion scores 0. Prints the worst page's score.
  layout_judge.py ocr ORIGINAL.pdf CONVERTED.pdf
      For a scan: the share of the words Tesseract reads in the original's
      pages (rendered at 300 dpi) found again in the converted text.
  layout_judge.py images ORIGINAL.pdf CONVERTED.pdf
      The share of the original's image draws (as `pdfimages -list` counts
      them) that the converted PDF draws too.

The .doc itself, for documents LibreOffice cannot lay out in time:
  layout_judge.py doc-words ORIGINAL.pdf CONVERTED.doc
      The share of the original's words (a multiset) that antiword reads in
      the .doc.
  layout_judge.py doc-drawing ORIGINAL.pdf CONVERTED.doc
      The shapes of the .doc's drawing layer (read with olefile) against the
      original's path and image drawing operators (ContentOpCount.py), as
      min(1, shapes / operators).
  layout_judge.py doc-images ORIGINAL.pdf CONVERTED.doc
      The pictures stored in the .doc's drawing layer against the original's
      image draws, as min(1, pictures / draws).

Each prints one line "<figure> [<figure>] <detail>" with the figures in
[0, 1]. It exits with status 1, and the reason, when it cannot judge (a tool
failed, an input is missing or empty), and with status 3 when the original
holds nothing that the mode compares.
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
LOOK_DPI = 40
# Grey level below which a pixel counts as ink.
INK_LEVEL = 200
OCR_DPI = 300
# Words Tesseract reads in pictures that hold no text are short fragments
# ("ee", "a]"); only words of this many letters or digits count.
OCR_MIN_WORD = 3


class CannotJudge(Exception):
    pass


class NothingToJudge(CannotJudge):
    pass


NOTHING_STATUS = 3


def words_of(text):
    return unicodedata.normalize("NFKC", text).split()


def run(cmd):
    """Runs a judging tool; its failure is the judge's failure."""
    proc = subprocess.run(cmd, capture_output=True)
    if proc.returncode != 0:
        raise CannotJudge("%s failed (%d): %s" % (" ".join(cmd[:2]), proc.returncode,
                                                    proc.stderr.decode("utf-8", "replace").strip()[:200]))
    return proc.stdout


def need_file(path):
    if not os.path.isfile(path):
        raise CannotJudge("missing: " + path)
    if os.path.getsize(path) == 0:
        raise CannotJudge("empty: " + path)


def pdftotext(pdf, *args):
    need_file(pdf)
    return run(["pdftotext", "-q", "-enc", "UTF-8", *args, pdf, "-"]).decode("utf-8", "replace")


def page_count(pdf):
    need_file(pdf)
    m = re.search(r"^Pages:\s+(\d+)", run(["pdfinfo", pdf]).decode("latin-1"), re.M)
    if not m:
        raise CannotJudge("pdfinfo gives no page count for " + pdf)
    return int(m.group(1))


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
    """The indexes of the reference lines that one of our lines matches:
    one reference line, or several side by side on one row that pdftotext
    split at a wide gap (a section number and its title), giving the same
    words in a box within the tolerance; empty when none do."""
    left, top, right, bottom = box
    row = [i for i, c in enumerate(candidates)
           if c[1] < bottom and c[3] > top and c[0] >= left - BOX_TOLERANCE and c[2] <= right + BOX_TOLERANCE]
    for i in row:
        if same_words(candidates[i][4], words) and near(candidates[i][:4], box):
            return [i]
    row.sort(key=lambda i: candidates[i][0])
    joined = [w for i in row for w in candidates[i][4]]
    if row and same_words(joined, words):
        cs = [candidates[i] for i in row]
        union = (min(c[0] for c in cs), min(c[1] for c in cs), max(c[2] for c in cs), max(c[3] for c in cs))
        if near(union, box):
            return row
    return []


def read_dump(dump):
    """Our lines per page, the pages the dump read, and those it marks
    unreadable."""
    need_file(dump)
    lines = collections.defaultdict(list)
    read, unreadable, flow_pages = set(), set(), set()
    with open(dump, encoding="utf-8", errors="replace") as f:
        for row in f:
            parts = row.rstrip("\n").split("\t")
            if row.startswith("#page") and len(parts) == 3:
                read.add(int(parts[1]))
                if parts[2] == "1":
                    flow_pages.add(int(parts[1]))
            elif row.startswith("#unreadable") and len(parts) == 2:
                unreadable.add(int(parts[1]))
            if row.startswith("#") or len(parts) < 6:
                continue
            words = words_of(parts[5])
            if words:
                lines[int(parts[0])].append((tuple(float(v) for v in parts[1:5]), words))
    if not read and not unreadable:
        raise CannotJudge("the dump holds no page: " + dump)
    return lines, read, unreadable, flow_pages


def judge_lines(pdf, dump):
    reference = reference_lines(pdf)
    ours, read, unreadable, flow_pages = read_dump(dump)
    ref_total = sum(len(p) for p in reference)
    if ref_total == 0:
        raise NothingToJudge("pdftotext finds no lines in " + pdf)
    total = matched = flow_total = flow_matched = 0
    found = set()  # (page, index) of the reference lines matched
    misses = []
    for page in sorted(ours):
        for box, words in ours[page]:
            total += 1
            flow_total += page in flow_pages
            hits = line_matches(box, words, reference[page]) if page < len(reference) else []
            if hits:
                matched += 1
                flow_matched += page in flow_pages
                found.update((page, i) for i in hits)
            elif len(misses) < 5:
                misses.append("p%d %s %r" % (page + 1, "%.1f,%.1f,%.1f,%.1f" % box, " ".join(words)[:60]))
    lost = [p for p in range(len(reference)) if p not in read]
    precision = matched / total if total else 0.0
    recall = len(found) / ref_total
    flow_share = flow_matched / flow_total if flow_total else 1.0
    print("%.4f %.4f lines %d matched %d; pdftotext's lines %d found %d; pages lost %d (unreadable %d); "
          "on %d flow-block pages %.4f of %d; misses: %s" %
          (precision, recall, total, matched, ref_total, len(found), len(lost), len(unreadable), len(flow_pages),
           flow_share, flow_total, " | ".join(misses)))


# ---- reading order ----

def bigrams(words):
    return collections.Counter(zip(words, words[1:]))


def judge_order(original, converted):
    want = bigrams(words_of(pdftotext(original)))
    got = bigrams(words_of(pdftotext(converted)))
    total = sum(want.values())
    if total == 0:
        raise NothingToJudge("the original has no word pairs: " + original)
    kept = sum(min(n, got[b]) for b, n in want.items())
    print("%.4f bigrams %d kept %d" % (kept / total, total, kept))


# ---- look ----

def render(pdf, folder, stem, dpi, first=None, last=None):
    """Grey PNG pages of pdf (of its crop box), in page order."""
    need_file(pdf)
    pages = ["-f", str(first), "-l", str(last)] if first else []
    run(["pdftoppm", "-q", "-cropbox", "-r", str(dpi), "-gray", "-png", *pages, pdf, os.path.join(folder, stem)])
    names = [n for n in os.listdir(folder) if n.startswith(stem + "-") and n.endswith(".png")]
    names.sort(key=lambda n: int(n[len(stem) + 1:-4]))
    return [os.path.join(folder, n) for n in names]


def ink(path):
    import numpy as np
    from PIL import Image
    return np.asarray(Image.open(path).convert("L")) < INK_LEVEL


def dilate(a):
    b = a.copy()
    b[1:] |= a[:-1]
    b[:-1] |= a[1:]
    b[:, 1:] |= a[:, :-1]
    b[:, :-1] |= a[:, 1:]
    return b


def ink_f1(a, b):
    """F1 of the ink of b against the ink of a (boolean arrays), each
    matched against the other's ink grown by one pixel; b is scaled to a's
    size first. Two blank pages agree; a blank page against ink scores 0."""
    import numpy as np
    from PIL import Image
    if b.shape != a.shape:
        b = np.asarray(Image.fromarray(b.astype("uint8") * 255).resize((a.shape[1], a.shape[0]))) > 127
    na, nb = int(a.sum()), int(b.sum())
    if na == 0 and nb == 0:
        return 1.0
    if na == 0 or nb == 0:
        return 0.0
    precision = (b & dilate(a)).sum() / nb
    recall = (a & dilate(b)).sum() / na
    return 0.0 if precision + recall == 0 else float(2 * precision * recall / (precision + recall))


def judge_look(original, converted):
    with tempfile.TemporaryDirectory() as folder:
        want = render(original, folder, "a", LOOK_DPI)
        got = render(converted, folder, "b", LOOK_DPI)
        if not want:
            raise CannotJudge("pdftoppm gives no page of " + original)
        scores = [ink_f1(ink(w), ink(got[i])) if i < len(got) else 0.0 for i, w in enumerate(want)]
    worst = min(scores)
    print("%.4f pages %d of %d, mean %.4f, worst page %d" %
          (worst, len(got), len(want), sum(scores) / len(scores), scores.index(worst) + 1))


# ---- recognised text ----

def ocr_words(text):
    """Lower-cased words of at least OCR_MIN_WORD letters or digits."""
    words = re.findall(r"\w+", unicodedata.normalize("NFKC", text).lower())
    return [w for w in words if len(w) >= OCR_MIN_WORD]


def judge_ocr(original, converted):
    pages = page_count(original)
    want = collections.Counter()
    with tempfile.TemporaryDirectory() as folder:
        for page in range(1, pages + 1):
            for png in render(original, folder, "p%d" % page, OCR_DPI, page, page):
                want.update(ocr_words(run(["tesseract", png, "-", "-l", "eng"]).decode("utf-8", "replace")))
    total = sum(want.values())
    if total == 0:
        raise NothingToJudge("Tesseract reads no word in " + original)
    got = collections.Counter(ocr_words(pdftotext(converted)))
    kept = sum(min(n, got[w]) for w, n in want.items())
    print("%.4f words %d kept %d; Tesseract reads: %s" % (kept / total, total, kept, " ".join(sorted(want))[:200]))


# ---- images ----

def image_draws(pdf):
    """The image draws pdfimages lists: images and stencil masks, not the
    soft masks and masks that belong to an image."""
    need_file(pdf)
    rows = run(["pdfimages", "-list", pdf]).decode("latin-1").splitlines()[2:]
    return sum(1 for r in rows if len(r.split()) > 2 and r.split()[2] in ("image", "stencil"))


def judge_images(original, converted):
    want = image_draws(original)
    if want == 0:
        raise NothingToJudge("the original draws no image: " + original)
    got = image_draws(converted)
    print("%.4f images %d, converted %d" % (min(got, want) / want, want, got))


# ---- the .doc itself ----

# Where the FIB keeps fcDggInfo and lcbDggInfo (the drawing layer's place in
# the table stream), and the flag choosing the table stream.
FIB_DGG_INFO = 0x22A
FIB_FLAGS = 0x0A
FIB_WHICH_TABLE = 0x0200
# OfficeArt record types: a shape's container, its FSP, a stored picture.
SP_CONTAINER, FSP, BSE = 0xF004, 0xF00A, 0xF007
# FSP flags of shapes that draw nothing of the page: group, patriarch,
# deleted, the document's background.
FSP_NOT_DRAWN = 0x1 | 0x4 | 0x8 | 0x400
LIGATURES = {"\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl", "\ufb05": "st",
             "\ufb06": "st"}


def doc_drawing(doc):
    """The drawn shapes and the stored pictures of a .doc's drawing layer."""
    import olefile
    import struct
    need_file(doc)
    ole = olefile.OleFileIO(doc)
    word = ole.openstream("WordDocument").read()
    flags = struct.unpack_from("<H", word, FIB_FLAGS)[0]
    table = ole.openstream("1Table" if flags & FIB_WHICH_TABLE else "0Table").read()
    fc, lcb = struct.unpack_from("<II", word, FIB_DGG_INFO)
    if fc + lcb > len(table):
        raise CannotJudge("the drawing layer lies outside the table stream: " + doc)
    data = table[fc:fc + lcb]
    counts = collections.Counter()

    def walk(pos, end):
        while pos + 8 <= end:
            ver_inst, kind, length = struct.unpack_from("<HHI", data, pos)
            body = pos + 8
            if body + length > end:
                raise CannotJudge("a drawing record runs past its container in " + doc)
            counts[kind] += 1
            if kind == FSP and length >= 8 and struct.unpack_from("<I", data, body + 4)[0] & FSP_NOT_DRAWN:
                counts["not drawn"] += 1
            if ver_inst & 0xF == 0xF:
                walk(body, body + length)
            pos = body + length

    # The drawing group's container, then per drawing one label byte and
    # the drawing's container.
    pos = 0
    while pos + 8 <= len(data):
        length = struct.unpack_from("<I", data, pos + 4)[0]
        walk(pos, min(len(data), pos + 8 + length))
        pos += 8 + length + 1
    return counts[SP_CONTAINER] - counts["not drawn"], counts[BSE]


def judge_doc_words(original, doc):
    def counted(text):
        text = unicodedata.normalize("NFKC", "".join(LIGATURES.get(c, c) for c in text))
        return collections.Counter(text.replace("\u00a0", " ").split())
    want = counted(pdftotext(original))
    total = sum(want.values())
    if total == 0:
        raise NothingToJudge("the original has no words: " + original)
    need_file(doc)
    proc = subprocess.run(["antiword", "-w", "0", "-m", "UTF-8.txt", doc], capture_output=True)
    # antiword refuses a document whose text is (next to) empty.
    if proc.returncode != 0 and b"too small" not in proc.stderr:
        raise CannotJudge("antiword failed (%d): %s" % (proc.returncode, proc.stderr.decode("utf-8", "replace")[:200]))
    got = counted(proc.stdout.decode("utf-8", "replace") if proc.returncode == 0 else "")
    kept = sum(min(n, got[w]) for w, n in want.items())
    print("%.4f words %d kept %d" % (kept / total, total, kept))


def painting_operators(pdf):
    """Path-painting and image-drawing operators of all pages, counted by the
    PDF layer tests' independent tokenizer."""
    need_file(pdf)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdfl", "ContentOpCount.py")
    rows = [r.split() for r in run([sys.executable, script, pdf]).decode().splitlines()]
    if not rows:
        raise CannotJudge("ContentOpCount.py gives no page of " + pdf)
    return sum(int(r[2]) + int(r[3]) for r in rows)


def judge_doc_count(want, got, what, original):
    """Prints min(1, got / want) for counts of what in the original and the
    .doc."""
    if want == 0:
        raise NothingToJudge("the original has no %s: %s" % (what[0], original))
    print("%.4f %s %d, %s %d" % (min(1.0, got / want), what[0], want, what[1], got))


def judge_doc_drawing(original, doc):
    judge_doc_count(painting_operators(original), doc_drawing(doc)[0], ("operators", "shapes"), original)


def judge_doc_images(original, doc):
    judge_doc_count(image_draws(original), doc_drawing(doc)[1], ("images", "pictures"), original)


def main():
    modes = {"lines": judge_lines, "order": judge_order, "look": judge_look, "ocr": judge_ocr, "images": judge_images,
             "doc-words": judge_doc_words, "doc-drawing": judge_doc_drawing, "doc-images": judge_doc_images}
    if len(sys.argv) != 4 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    try:
        modes[sys.argv[1]](sys.argv[2], sys.argv[3])
    except NothingToJudge as e:
        print("nothing to judge: %s" % e)
        sys.exit(NOTHING_STATUS)
    except (CannotJudge, OSError, ValueError) as e:
        print("cannot judge: %s" % e)
        sys.exit(1)


if __name__ == "__main__":
    main()
