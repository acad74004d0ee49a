#!/usr/bin/env bash
# Runs one fuzz target from its committed seeds for a fixed number of inputs with a fixed seed, so
# that the same commit always gives the same result. A crash, a sanitizer report, a leak or an
# allocation above 256 MiB fails the run; the input that did it is kept in the folder the script
# was started from (crash-..., leak-..., oom-...). Longer runs that explore: explore.sh.
# Usage: run_fuzzer.sh <fuzzer> <seed folder> <runs>
set -euo pipefail
fuzzer=$1 seeds=$2 runs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true
artifacts=$(pwd)/
cd "$work"
"$fuzzer" -seed=1 -runs="$runs" -malloc_limit_mb=256 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$artifacts" -print_final_stats=1 corpus 2>&1 | tail -n 12
