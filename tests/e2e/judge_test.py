#!/usr/bin/python3
"""The end-to-end judges must fail what is wrong: a blank or shifted page,
a dump that holds one right line, an unreadable page, an empty or missing
input, a .doc without the original's words.

  judge_test.py --converter BUILD/bin/quarnel-convert
"""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import layout_judge  # noqa: E402
import tiny_pdf  # noqa: E402

SAMPLE = os.path.join(HERE, "..", "..", "samples", "sample.pdf")
CONVERTER = None


def write_pdf(path, contents):
    """A PDF of US-letter pages drawing the given content streams."""
    tiny_pdf.write_pdf(path, [(612, 792, c) for c in contents])


def judge(mode, a, b):
    proc = subprocess.run([sys.executable, os.path.join(HERE, "layout_judge.py"), mode, a, b], capture_output=True)
    out = proc.stdout.decode()
    figures = []
    for word in out.split():
        try:
            figures.append(float(word))
        except ValueError:
            break
    return proc.returncode, figures, out


class Folder(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="quarnel-judges-")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)


class InkF1(unittest.TestCase):
    def page(self):
        import numpy as np
        a = np.zeros((440, 340), dtype=bool)
        for row in range(40, 400, 12):  # lines of "text": one-pixel strokes
            for col in range(30, 310, 7):
                a[row:row + 5, col] = True
                a[row + 4, col:col + 3] = True
        return a

    def test_same_page_scores_one(self):
        self.assertEqual(layout_judge.ink_f1(self.page(), self.page()), 1.0)

    def test_blank_pages(self):
        import numpy as np
        blank = np.zeros((440, 340), dtype=bool)
        self.assertEqual(layout_judge.ink_f1(self.page(), blank), 0.0)
        self.assertEqual(layout_judge.ink_f1(blank, self.page()), 0.0)
        self.assertEqual(layout_judge.ink_f1(blank, blank), 1.0)

    def test_shifted_page_falls_short(self):
        import numpy as np
        a = self.page()
        for shift in (2, 3, 6):
            b = np.zeros_like(a)
            b[shift:] = a[:-shift]
            self.assertLess(layout_judge.ink_f1(a, b), 0.9, shift)

    def test_other_size_is_scaled(self):
        import numpy as np
        a = self.page()
        b = np.repeat(np.repeat(a, 2, axis=0), 2, axis=1)
        self.assertGreater(layout_judge.ink_f1(a, b), 0.9)


class Look(Folder):
    def test_blank_conversion_scores_zero(self):
        blank = self.path("blank.pdf")
        write_pdf(blank, ["", ""])
        rc, figures, out = judge("look", SAMPLE, blank)
        self.assertEqual(rc, 0, out)
        self.assertEqual(figures[0], 0.0, out)

    def test_lost_page_scores_zero(self):
        one = self.path("one.pdf")
        subprocess.run(["qpdf", "--empty", "--pages", SAMPLE, "1", "--", one], check=True)
        rc, figures, out = judge("look", SAMPLE, one)
        self.assertEqual(rc, 0, out)
        self.assertEqual(figures[0], 0.0, out)

    def test_same_file_scores_one(self):
        rc, figures, out = judge("look", SAMPLE, SAMPLE)
        self.assertEqual((rc, figures[0]), (0, 1.0), out)

    def test_missing_or_empty_input_cannot_be_judged(self):
        empty = self.path("empty.pdf")
        open(empty, "w").close()
        for other in (empty, self.path("missing.pdf")):
            rc, figures, out = judge("look", SAMPLE, other)
            self.assertEqual(rc, 1, out)
            self.assertEqual(figures, [], out)


class Lines(Folder):
    def dump(self, pages, lines, unreadable=()):
        path = self.path("dump.tsv")
        with open(path, "w", encoding="utf-8") as f:
            for p in pages:
                f.write("#page\t%d\t0\n" % p)
            for p in unreadable:
                f.write("#unreadable\t%d\n" % p)
            for p, (l, t, r, b, words) in lines:
                f.write("%d\t%.2f\t%.2f\t%.2f\t%.2f\t%s\n" % (p, l, t, r, b, " ".join(words)))
        return path

    def reference(self):
        return [(p, line) for p, lines in enumerate(layout_judge.reference_lines(SAMPLE)) for line in lines]

    def test_pdftotexts_own_lines_score_one_both_ways(self):
        rc, figures, out = judge("lines", SAMPLE, self.dump([0, 1], self.reference()))
        self.assertEqual((rc, figures[:2]), (0, [1.0, 1.0]), out)

    def test_one_right_line_has_full_precision_and_little_recall(self):
        ref = self.reference()
        rc, figures, out = judge("lines", SAMPLE, self.dump([0, 1], ref[:1]))
        self.assertEqual(rc, 0, out)
        self.assertEqual(figures[0], 1.0, out)
        self.assertAlmostEqual(figures[1], 1 / len(ref), places=3)

    def test_unreadable_page_loses_its_lines(self):
        ref = self.reference()
        rc, figures, out = judge("lines", SAMPLE, self.dump([0], [x for x in ref if x[0] == 0], unreadable=[1]))
        self.assertEqual(rc, 0, out)
        self.assertAlmostEqual(figures[1], sum(1 for x in ref if x[0] == 0) / len(ref), places=3)
        self.assertIn("unreadable 1", out)

    def test_empty_dump_cannot_be_judged(self):
        empty = self.path("empty.tsv")
        open(empty, "w").close()
        rc, _, out = judge("lines", SAMPLE, empty)
        self.assertEqual(rc, 1, out)


class OrderAndImages(Folder):
    def test_blank_conversion_keeps_no_word_pair(self):
        blank = self.path("blank.pdf")
        write_pdf(blank, ["", ""])
        rc, figures, out = judge("order", SAMPLE, blank)
        self.assertEqual((rc, figures[0]), (0, 0.0), out)

    def test_nothing_to_compare_has_its_own_status(self):
        blank = self.path("blank.pdf")
        write_pdf(blank, [""])
        self.assertEqual(judge("order", blank, SAMPLE)[0], layout_judge.NOTHING_STATUS)
        self.assertEqual(judge("images", SAMPLE, SAMPLE)[0], layout_judge.NOTHING_STATUS)


class TheDocItself(Folder):
    def convert(self, pdf):
        doc = self.path(os.path.basename(pdf)[:-4] + ".doc")
        subprocess.run([CONVERTER, pdf, doc], stdin=subprocess.DEVNULL, capture_output=True, check=True)
        return doc

    def test_converted_sample_keeps_words_and_shapes(self):
        doc = self.convert(SAMPLE)
        rc, figures, out = judge("doc-words", SAMPLE, doc)
        self.assertEqual(rc, 0, out)
        self.assertGreaterEqual(figures[0], 0.97, out)
        rc, figures, out = judge("doc-drawing", SAMPLE, doc)
        self.assertEqual(rc, 0, out)
        self.assertGreater(figures[0], 0.0, out)

    def test_doc_of_blank_pages_holds_neither(self):
        blank = self.path("blank.pdf")
        write_pdf(blank, ["", ""])
        doc = self.convert(blank)
        rc, figures, out = judge("doc-words", SAMPLE, doc)
        self.assertEqual((rc, figures[0]), (0, 0.0), out)
        rc, figures, out = judge("doc-drawing", SAMPLE, doc)
        self.assertEqual((rc, figures[0]), (0, 0.0), out)


def main():
    global CONVERTER
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    args, rest = ap.parse_known_args()
    CONVERTER = args.converter
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
