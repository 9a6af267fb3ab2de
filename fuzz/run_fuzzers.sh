#!/usr/bin/env bash
# A long run of one fuzz target, built with -DQUARNEL_FUZZ=ON (see README).
# Usage: fuzz/run_fuzzers.sh TARGET SECONDS [BUILD_DIR]
# One libFuzzer process in fork mode, so that one crash does not end the
# run: new inputs go to BUILD_DIR/corpus/TARGET (fill it first with
# fuzz/make_corpus.py), crash, leak and time-out inputs to
# BUILD_DIR/artifacts/TARGET/, the log to BUILD_DIR/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1 seconds=$2 build=${3:-build-fuzz}
fuzzer=$build/bin/fuzz-$target
corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
logs=$build/fuzz-logs
mkdir -p "$corpus" "$artifacts" "$logs"
dict=()
case $target in
  content_stream|pdf_page|render_emf) dict=(-dict=fuzz/dict/pdf.dict) ;;
  tounicode) dict=(-dict=fuzz/dict/cmap.dict) ;;
  font_program) dict=(-dict=fuzz/dict/font.dict) ;;
  spool) dict=(-dict=fuzz/dict/emf.dict) ;;
esac
inputs=()
for d in tests/fuzz/$target/seeds tests/fuzz/$target/crashes; do
  if [ -d "$d" ]; then inputs+=("$d"); fi
done
stamp=$(date +%Y%m%d-%H%M%S)
log=$logs/$target-$stamp.log
# The run works on a copy of the program, so that rebuilding while it runs
# changes nothing under it; the glyph database is found beside the program.
bin=$build/fuzz-run-bin/$target-$stamp
mkdir -p "$bin"
cp "$fuzzer" "$bin/"
ln -sf "$(realpath "$build/bin/RecData.bin")" "$bin/RecData.bin"
fuzzer=$bin/fuzz-$target
echo "fuzzing $target for $seconds s; log $log"
TMPDIR=${TMPDIR:-/dev/shm} "$fuzzer" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -max_len=400000 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${dict[@]}" "$corpus" "${inputs[@]}" >"$log" 2>&1 || true
grep -E '^#[0-9]+' "$log" | tail -n 1
rm -rf "$bin"
