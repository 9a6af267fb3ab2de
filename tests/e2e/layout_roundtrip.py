#!/usr/bin/env python3
"""Makes the documents of the layout-fidelity tests once for all of them.

tools/make_layout_fixtures.py writes flat ODT documents and two PDFs into
OUT; LibreOffice turns the documents into PDFs; quarnel-convert converts every
PDF into OUT/doc/NAME.doc ("substitute" with only the Liberation fonts
installed); LibreOffice saves every .doc as OUT/odt/NAME.odt and
OUT/back/NAME.pdf. OUT/status.json records what failed; the tests read their
inputs from OUT. Every LibreOffice run has a time limit.
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys

import corpus_roundtrip  # its time-limited process runs

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LIBERATION = "/usr/share/fonts/truetype/liberation"
# Documents converted with only the Liberation fonts installed.
SUBSTITUTE = {"substitute"}


def office(out, fmt, outdir, files, limit):
    cmd = ["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(out, "profile"),
           "--convert-to", fmt, "--outdir", outdir] + files
    if corpus_roundtrip.run_in_session(cmd, limit, cwd=out) is None:
        return "LibreOffice did not finish making %s files within %d s" % (fmt, limit)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--lo-timeout", type=int, default=300)
    a = ap.parse_args()
    out = os.path.abspath(a.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "doc"))
    errors = []
    made = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "make_layout_fixtures.py"), out],
                          capture_output=True, text=True)
    if made.returncode != 0:
        errors.append("fixtures: " + made.stderr)
    if shutil.which("soffice") is None:
        errors.append("LibreOffice not installed")
    if not errors:
        err = office(out, "pdf", out, sorted(glob.glob(os.path.join(out, "*.fodt"))), a.lo_timeout)
        if err:
            errors.append(err)
    docs = []
    for pdf in sorted(glob.glob(os.path.join(out, "*.pdf"))) if not errors else []:
        name = os.path.splitext(os.path.basename(pdf))[0]
        doc = os.path.join(out, "doc", name + ".doc")
        env = dict(os.environ)
        if name in SUBSTITUTE:
            env["QUARNEL_FONTS_DIR"] = LIBERATION
        with open(os.devnull, "rb") as devnull:
            r = subprocess.run([a.converter, pdf, doc], stdin=devnull, capture_output=True, text=True, env=env,
                               timeout=300)
        if r.returncode != 0:
            errors.append("%s: %s" % (name, r.stderr.strip().splitlines()[-1:] or ["failed"]))
        docs.append(doc)
    for fmt, folder in (("odt", "odt"), ("pdf", "back")):
        if errors or not docs:
            break
        err = office(out, fmt, os.path.join(out, folder), docs, a.lo_timeout)
        if err:
            errors.append(err)
    with open(os.path.join(out, "status.json"), "w") as f:
        json.dump({"errors": errors}, f)
    print(json.dumps({"errors": errors, "documents": len(docs)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
