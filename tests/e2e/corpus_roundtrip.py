#!/usr/bin/env python3
"""Converts every PDF of the sample corpus once for all end-to-end tests.

Each PDF goes through quarnel-convert into OUT/doc/NAME.doc, and each .doc
through LibreOffice headless into OUT/pdf/NAME.pdf. Work runs in parallel,
one LibreOffice process (with a profile of its own) per worker, and every
LibreOffice run has a time limit, so one document that LibreOffice lays out
slowly cannot hold the whole suite up. OUT/manifest.tsv records, per file,
the converter's exit status and time and LibreOffice's outcome ("ok",
"timeout", "error") and time; the tests read their inputs from there.

Without LibreOffice the set-up fails, unless QUARNEL_ALLOW_MISSING_TOOLS is
set (for a run by hand): then every file is recorded as "skipped".
"""
import argparse
import concurrent.futures
import os
import queue
import shutil
import signal
import subprocess
import sys
import time


CONVERT_TIMEOUT = 600  # seconds


def convert(converter, pdf, doc):
    start = time.monotonic()
    try:
        proc = subprocess.run([converter, pdf, doc], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=CONVERT_TIMEOUT)
    except subprocess.TimeoutExpired:
        return -1, time.monotonic() - start, "still converting after %d s" % CONVERT_TIMEOUT
    # A .doc that is missing or empty is a failed conversion whatever the
    # exit status says.
    rc = proc.returncode
    if rc == 0 and (not os.path.exists(doc) or os.path.getsize(doc) == 0):
        rc = -1
    return rc, time.monotonic() - start, proc.stderr.decode("utf-8", "replace").strip()


def run_in_session(cmd, limit, cwd=None):
    """Runs cmd in a session of its own, so that soffice.bin, which outlives
    its launcher, ends with it when the time is up; its exit status, or None
    when it was killed after limit seconds."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        return None


def render(profiles, doc, outdir, limit):
    profile = profiles.get()
    try:
        start = time.monotonic()
        cmd = ["soffice", "--headless", f"-env:UserInstallation=file://{profile}", "--convert-to", "pdf",
               "--outdir", outdir, doc]
        rc = run_in_session(cmd, limit)
        if rc is None:
            return "timeout", time.monotonic() - start
        pdf = os.path.join(outdir, os.path.splitext(os.path.basename(doc))[0] + ".pdf")
        ok = rc == 0 and os.path.exists(pdf) and os.path.getsize(pdf) > 0
        return ("ok" if ok else "error"), time.monotonic() - start
    finally:
        profiles.put(profile)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=max(2, min(8, (os.cpu_count() or 2) // 2)))
    ap.add_argument("--lo-timeout", type=float, default=240.0)
    ap.add_argument("--ocr-package", help="the OCR plug-in's package, installed for the conversions")
    ap.add_argument("--ocr-tool", help="quarnel-ocr-package, which installs it")
    args = ap.parse_args()

    have_lo = shutil.which("soffice") is not None
    allow_missing = os.environ.get("QUARNEL_ALLOW_MISSING_TOOLS", "0") not in ("", "0")
    if not have_lo and not allow_missing:
        print("LibreOffice (soffice) is missing: the bootstrap installs it; QUARNEL_ALLOW_MISSING_TOOLS=1 "
              "converts without rendering", file=sys.stderr)
        return 1

    shutil.rmtree(args.out, ignore_errors=True)
    # The conversions' own application-data folder, with the OCR plug-in
    # installed when there is a package, so that scans are recognised.
    os.environ["XDG_DATA_HOME"] = os.path.join(os.path.abspath(args.out), "appdata")
    os.makedirs(os.environ["XDG_DATA_HOME"])
    # The conversions run side by side: Tesseract's own threads would only
    # wait for each other.
    os.environ["OMP_THREAD_LIMIT"] = "1"
    if args.ocr_package and args.ocr_tool and os.path.exists(args.ocr_package):
        subprocess.run([args.ocr_tool, "install", args.ocr_package], check=True, stdout=subprocess.DEVNULL)
    docdir, pdfdir = os.path.join(args.out, "doc"), os.path.join(args.out, "pdf")
    os.makedirs(docdir)
    os.makedirs(pdfdir)
    names = sorted(f[:-4] for f in os.listdir(args.corpus) if f.endswith(".pdf"))

    rows = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(convert, args.converter, os.path.join(args.corpus, n + ".pdf"),
                               os.path.join(docdir, n + ".doc")): n for n in names}
        for f in concurrent.futures.as_completed(futures):
            rc, secs, err = f.result()
            # The message's last line, without the tabs of the manifest.
            message = err.splitlines()[-1].replace("\t", " ") if err else ""
            rows[futures[f]] = [rc, secs, message, "skipped", 0.0]

    if have_lo:
        profiles = queue.Queue()
        for i in range(args.jobs):
            # LibreOffice takes the profile as a file URL, which must be absolute.
            profiles.put(os.path.join(os.path.abspath(args.out), f"profile{i}"))
        todo = [n for n in names if rows[n][0] == 0]
        # The biggest documents first, so that a slow one starts early.
        todo.sort(key=lambda n: -os.path.getsize(os.path.join(docdir, n + ".doc")))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(render, profiles, os.path.join(docdir, n + ".doc"), pdfdir, args.lo_timeout): n
                       for n in todo}
            for f in concurrent.futures.as_completed(futures):
                status, secs = f.result()
                rows[futures[f]][3:5] = [status, secs]

    with open(os.path.join(args.out, "manifest.tsv"), "w") as m:
        m.write("name\tconvert_status\tconvert_seconds\tconvert_message\tlibreoffice\tlibreoffice_seconds\n")
        for n in names:
            rc, secs, msg, lo, losecs = rows[n]
            m.write(f"{n}\t{rc}\t{secs:.2f}\t{msg}\t{lo}\t{losecs:.1f}\n")
    for n in names:
        rc, secs, msg, lo, losecs = rows[n]
        print(f"{n:55s} convert {rc} ({secs:5.1f} s)  libreoffice {lo} ({losecs:5.1f} s)")
    # Setting up succeeds even when single files fail: the tests judge them.
    if not names:
        print("no PDF in " + args.corpus, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
