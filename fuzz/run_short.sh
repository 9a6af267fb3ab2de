#!/usr/bin/env bash
# A short libFuzzer run for CTest: FUZZER over the target's committed inputs
# (INPUTS: seeds/ and crashes/), then RUNS more inputs from a fixed random
# seed. New inputs go to a scratch folder, never into the source tree.
# Usage: run_short.sh FUZZER INPUTS RUNS [libFuzzer flags...]
set -euo pipefail
fuzzer=$1 inputs=$2 runs=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
dirs=()
for d in "$inputs"/seeds "$inputs"/crashes; do
  if [ -d "$d" ]; then dirs+=("$d"); fi
done
# -runs counts the seeds too; the crash inputs are replayed before any
# mutation, so a past crash fails this case at once.
seeds=$(find "${dirs[@]}" -type f | wc -l)
exec "$fuzzer" -seed=1 -runs=$((seeds + runs)) -rss_limit_mb=2048 -timeout=60 -max_len=1048576 \
  -artifact_prefix="$work/" -print_final_stats=1 "$@" "$work" "${dirs[@]}"
