#!/usr/bin/python3
"""Checks the PNG writer on the pictures of real conversions and reports
their sizes and encoding times.

  bench/png_pictures.py [--build build] [--corpus ../shared/corpus] [--repeat N] [DOC ...]

Without DOC arguments, converts every PDF of the corpus with the build's
quarnel-convert (a few at a time) first. Pulls every PNG picture out of the
documents' Data and WordDocument streams (python3-olefile) and hands them to
the build's png_picture_check, which encodes each again and compares (see
bench/PngPictureCheck.cpp). Given the documents of an earlier build (for
example one with another PNG writer), this shows that the pictures keep
their pixels, palette, transparency and resolution, and what their size and
time become. Exit status that of png_picture_check.

Runs outside CTest: it converts the whole corpus, and times need a quiet
machine.
"""
import argparse
import concurrent.futures
import glob
import os
import struct
import subprocess
import sys
import tempfile

import olefile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_blobs(buf):
    """Whole PNG files in a stream: signature through IEND."""
    at = buf.find(PNG_SIGNATURE)
    while at >= 0:
        p, end = at + 8, None
        while p + 12 <= len(buf):
            n = struct.unpack(">I", buf[p:p + 4])[0]
            kind = buf[p + 4:p + 8]
            p += 12 + n
            if kind == b"IEND":
                end = p
                break
        if end is not None and end <= len(buf):
            yield buf[at:end]
            at = buf.find(PNG_SIGNATURE, end)
        else:
            at = buf.find(PNG_SIGNATURE, at + 8)


def convert(exe, pdf, out):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    subprocess.run([exe, pdf, out], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--repeat", type=int, default=3, help="encodings per picture; the fastest counts")
    ap.add_argument("docs", nargs="*")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="quarnel-png-") as work:
        docs = args.docs
        if not docs:
            exe = os.path.join(args.build, "bin", "quarnel-convert")
            pdfs = sorted(glob.glob(os.path.join(args.corpus, "*.pdf")))
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                docs = list(pool.map(lambda p: convert(exe, p, os.path.join(
                    work, os.path.splitext(os.path.basename(p))[0] + ".doc")), pdfs))
        pictures = []
        for doc in docs:
            if not os.path.exists(doc):
                print("not converted: " + doc)
                continue
            ole = olefile.OleFileIO(doc)
            stem = os.path.splitext(os.path.basename(doc))[0]
            for stream in ("Data", "WordDocument"):
                if not ole.exists(stream):
                    continue
                for i, blob in enumerate(png_blobs(ole.openstream(stream).read())):
                    path = os.path.join(work, "%s-%s-%d.png" % (stem, stream, i))
                    with open(path, "wb") as f:
                        f.write(blob)
                    pictures.append(path)
            ole.close()
        if not pictures:
            print("no PNG pictures found")
            return 1
        check = os.path.join(args.build, "bin", "png_picture_check")
        return subprocess.run([check, "--repeat", str(args.repeat)] + pictures).returncode


if __name__ == "__main__":
    sys.exit(main())
