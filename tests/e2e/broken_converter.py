#!/usr/bin/python3
"""A deliberately broken converter, to show that the end-to-end judges fail
it: it converts with quarnel-convert after breaking the input.

  broken_converter.py MODE CONVERTER IN.pdf OUT.doc

MODE is
  empty-pages  the pages keep their count and sizes but lose all content
  no-images    every image is removed (Ghostscript's pdfwrite, -dFILTERIMAGE)

To run the judges against it, convert the corpus with it into the build's
round-trip folder and run the end-to-end tests without their fixture:

  printf '#!/bin/sh\\nexec /usr/bin/python3 %s empty-pages build/bin/quarnel-convert "$@"\\n' \\
      "$PWD/tests/e2e/broken_converter.py" > /tmp/broken && chmod +x /tmp/broken
  /usr/bin/python3 tests/e2e/corpus_roundtrip.py --converter /tmp/broken \\
      --corpus ../shared/corpus --out "$PWD/build/e2e-corpus" --lo-timeout 60
  ctest --test-dir build -R 'TextCoverage|ReadingOrderLook|CorpusConvert' -FA '.*'

(the next full ctest run converts the corpus again with the real converter).
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tiny_pdf  # noqa: E402


def page_sizes(pdf):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", pdf], capture_output=True, check=True).stdout
    return [(float(w), float(h)) for w, h in
            re.findall(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", out.decode("latin-1"), re.M)]


def blank_copy(pdf, out):
    """A PDF of blank pages in the sizes of pdf's pages."""
    tiny_pdf.write_pdf(out, [(w, h, "") for w, h in page_sizes(pdf)])


def without_images(pdf, out):
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dFILTERIMAGE",
                    "-o", out, pdf], check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("empty-pages", "no-images"):
        sys.exit(__doc__)
    mode, converter, pdf, doc = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="quarnel-broken-") as tmp:
        broken = os.path.join(tmp, "broken.pdf")
        (blank_copy if mode == "empty-pages" else without_images)(pdf, broken)
        return subprocess.run([converter, broken, doc], stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    sys.exit(main())
