#!/usr/bin/env bash
# Runs one fuzz target for a few seconds from its committed seeds and any further seed files.
# A crash, a sanitizer report, a leak or an allocation above 256 MiB fails the run; the input
# that did it is kept in the folder the script was started from (crash-..., leak-..., oom-...).
# Usage: run_fuzzer.sh <fuzzer> <seed folder> [seed file...]
# VESK_FUZZ_SECONDS sets the time of each run (default 4).
set -euo pipefail
fuzzer=$1 seeds=$2
shift 2
seconds=${VESK_FUZZ_SECONDS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true
[ $# -eq 0 ] || cp "$@" "$work/corpus/"
artifacts=$(pwd)/
cd "$work"
"$fuzzer" -max_total_time="$seconds" -malloc_limit_mb=256 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$artifacts" -print_final_stats=1 corpus 2>&1 | tail -n 12
