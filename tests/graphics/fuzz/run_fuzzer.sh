#!/usr/bin/env bash
# Runs one fuzz target for a few seconds from the committed seeds and the fixtures.
# A crash, a sanitizer report, a leak or an allocation above 256 MiB fails the run.
# Usage: run_fuzzer.sh <fuzzer> <seed folder> <fixture folder> [seconds]
set -euo pipefail
fuzzer=$1 seeds=$2 fixtures=$3 seconds=${4:-${VESK_FUZZ_SECONDS:-4}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true
name=$(basename "$fuzzer")
case "$name" in
  fuzz_dib) cp "$fixtures"/*.bmp "$work/corpus/" ;;
  fuzz_png) cp "$fixtures"/*.png "$work/corpus/" ;;
  fuzz_tga) cp "$fixtures"/*.tga "$work/corpus/" ;;
esac
cd "$work"
"$fuzzer" -max_total_time="$seconds" -malloc_limit_mb=256 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 corpus 2>&1 | tail -n 12
