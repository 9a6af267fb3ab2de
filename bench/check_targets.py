#!/usr/bin/python3
"""Runs the benchmarks and says, target by target, whether the speed and
memory targets written in the README hold.

  bench/check_targets.py [--build build] [--corpus ../shared/corpus] [--repeat N]

The targets are the rows of the README's table under "Speed and memory
targets": an id in backticks, what is measured, and the limit (the first
number in the last column, which a measure may not exceed). Each id has a
measure here; an id without one is reported as failing. The benchmark
programs the build made (bin/bench_*) run first and their counters are
printed for the record. Exit status 0 when every target holds, 1 otherwise.

Runs outside CTest: timings need a quiet machine, so run it on its own.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LONG_PAGES = 1000
# Text-heavy samples whose pages, repeated, make the long document.
LONG_SOURCES = ["prawn-metanorma.pdf", "skia-luaharfbuzz.pdf", "xetex-metalogo.pdf", "pdftex-slifonts.pdf",
                "gs-fetamont-typeface.pdf"]


class MeasureFailed(Exception):
    pass


def run_timed(cmd):
    """Wall time and peak resident memory (bytes) of one run of cmd, which
    must succeed."""
    # Messages go to a file: a pipe nobody reads while waiting would fill up
    # and stop the program.
    with tempfile.TemporaryFile() as messages:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=messages)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.monotonic() - start
        proc.returncode = status
        messages.seek(0)
        err = messages.read().decode("utf-8", "replace").strip()
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise MeasureFailed("%s failed (%s): %s" % (" ".join(cmd[:2]), status, err.splitlines()[-1:]))
    return seconds, usage.ru_maxrss * 1024


def best_of(repeat, cmd):
    runs = [run_timed(cmd) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def quarnel(ctx, pdf, out):
    return [os.path.join(ctx.build, "bin", "quarnel-convert"), pdf, out + ".doc"]


def mutool(ctx, pdf, out):
    return ["mutool", "convert", "-F", "docx", "-o", out + ".docx", pdf]


class Context:
    def __init__(self, args, work):
        self.build = os.path.abspath(args.build)
        self.corpus = os.path.abspath(args.corpus)
        self.repeat = args.repeat
        self.work = work
        self._cache = {}

    def corpus_files(self):
        files = sorted(glob.glob(os.path.join(self.corpus, "*.pdf")))
        if not files:
            raise MeasureFailed("no PDF in " + self.corpus)
        return files

    def corpus_times(self):
        """Seconds for the whole corpus, one file after the other: ours and
        mutool's."""
        if "corpus" not in self._cache:
            ours = theirs = 0.0
            for pdf in self.corpus_files():
                out = os.path.join(self.work, os.path.basename(pdf)[:-4])
                ours += best_of(self.repeat, quarnel(self, pdf, out))[0]
                theirs += best_of(self.repeat, mutool(self, pdf, out))[0]
            self._cache["corpus"] = (ours, theirs)
        return self._cache["corpus"]

    def long_document(self):
        """A PDF of LONG_PAGES pages made with qpdf from sample pages."""
        path = os.path.join(self.work, "long.pdf")
        if os.path.exists(path):
            return path
        pages, selection = 0, []
        while pages < LONG_PAGES:
            for name in LONG_SOURCES:
                pdf = os.path.join(self.corpus, name)
                count = int(re.search(r"^Pages:\s+(\d+)", subprocess.run(
                    ["pdfinfo", pdf], capture_output=True, check=True).stdout.decode("latin-1"), re.M).group(1))
                take = min(count, LONG_PAGES - pages)
                if take > 0:
                    selection += [pdf, "1-%d" % take]
                    pages += take
        subprocess.run(["qpdf", "--empty", "--pages", *selection, "--", path], check=True)
        return path

    def long_runs(self):
        """(seconds, peak bytes) of ours and mutool's on the long document."""
        if "long" not in self._cache:
            pdf = self.long_document()
            out = os.path.join(self.work, "long-out")
            self._cache["long"] = (best_of(self.repeat, quarnel(self, pdf, out)),
                                   best_of(self.repeat, mutool(self, pdf, out)))
        return self._cache["long"]


def corpus_time_ratio(ctx):
    ours, theirs = ctx.corpus_times()
    return ours / theirs, "%.2f s against mutool's %.2f s on %d files" % (ours, theirs, len(ctx.corpus_files()))


def long_time_ratio(ctx):
    (ours, _), (theirs, _) = ctx.long_runs()
    return ours / theirs, "%.2f s against mutool's %.2f s on %d pages" % (ours, theirs, LONG_PAGES)


def long_peak_memory(ctx):
    (_, peak), _ = ctx.long_runs()
    return peak / 1e6, "%.1f MB peak resident on %d pages" % (peak / 1e6, LONG_PAGES)


def ocr_page_ratio(ctx):
    exe = os.path.join(ctx.build, "bin", "bench_ocr_page")
    proc = subprocess.run([exe, "--benchmark_format=json"], capture_output=True, check=True)
    times = {b["name"].split("/iterations")[0]: b["real_time"] for b in json.loads(proc.stdout)["benchmarks"]}
    ours, theirs = times["WholePage/autorotate:1/turned:0"], times["TesseractAlone"]
    return ours / theirs, "%.0f ms a page against Tesseract's %.0f ms" % (ours, theirs)


MEASURES = {
    "ocr-page-ratio": ocr_page_ratio,
    "corpus-time-ratio": corpus_time_ratio,
    "long-time-ratio": long_time_ratio,
    "long-peak-memory": long_peak_memory,
}


def readme_targets(readme):
    """(id, description, limit) from the README's targets table."""
    text = open(readme, encoding="utf-8").read()
    section = re.search(r"^## Speed and memory targets\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not section:
        raise SystemExit("no \"Speed and memory targets\" section in " + readme)
    targets = []
    for row in section.group(1).splitlines():
        cols = [c.strip() for c in row.strip().strip("|").split("|")]
        ident = re.fullmatch(r"`([a-z0-9-]+)`", cols[0]) if len(cols) >= 3 else None
        limit = re.search(r"\d+(\.\d+)?", cols[-1]) if ident else None
        if ident and limit:
            targets.append((ident.group(1), cols[1], float(limit.group(0))))
    if not targets:
        raise SystemExit("the targets table in " + readme + " has no rows")
    return targets


def run_benchmarks(build):
    """Runs every benchmark program of the build and prints its counters."""
    ok = True
    for exe in sorted(glob.glob(os.path.join(build, "bin", "bench_*"))):
        proc = subprocess.run([exe, "--benchmark_format=json"], capture_output=True)
        if proc.returncode != 0:
            print("benchmark %s failed: %s" % (os.path.basename(exe), proc.stderr.decode()[-300:]))
            ok = False
            continue
        for b in json.loads(proc.stdout).get("benchmarks", []):
            counters = {k: v for k, v in b.items() if k not in (
                "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                "repetition_index", "threads", "iterations", "time_unit")}
            print("benchmark %-40s %s" % (b["name"], ", ".join("%s %.4g" % kv for kv in counters.items()
                                                              if isinstance(kv[1], (int, float)))))
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--readme", default=os.path.join(ROOT, "README.md"))
    ap.add_argument("--repeat", type=int, default=1, help="runs per measurement; the fastest counts")
    ap.add_argument("--skip-benchmarks", action="store_true", help="only the README's targets")
    args = ap.parse_args()

    all_hold = args.skip_benchmarks or run_benchmarks(args.build)
    with tempfile.TemporaryDirectory(prefix="quarnel-targets-") as work:
        ctx = Context(args, work)
        for ident, description, limit in readme_targets(args.readme):
            measure = MEASURES.get(ident)
            if measure is None:
                print("FAIL  %-18s no measure for this target: %s" % (ident, description))
                all_hold = False
                continue
            try:
                value, detail = measure(ctx)
            except (MeasureFailed, subprocess.CalledProcessError, OSError) as e:
                print("FAIL  %-18s could not be measured: %s" % (ident, e))
                all_hold = False
                continue
            holds = value <= limit
            all_hold &= holds
            print("%s  %-18s %.2f (at most %g): %s; %s" % ("PASS" if holds else "FAIL", ident, value, limit,
                                                             description, detail))
    print("every target holds" if all_hold else "some targets do not hold")
    return 0 if all_hold else 1


if __name__ == "__main__":
    sys.exit(main())
