#!/usr/bin/env bash
# Builds the benchmarks (64-bit Windows build and native build) and runs each one.
# Every bench/<name>/run.sh is started in order with:
#   VESK_ROOT, VESK_BENCH_X64 and VESK_BENCH_NATIVE (build folders), WINE64, WINEPREFIX
#   (a warm wineserver is running) and DISPLAY (a private Xvfb).
# ./bench.sh <name> runs only that benchmark. Each one ends within VESK_BENCH_LIMIT seconds
# (default 1800), with one line saying so when it runs out.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/common.sh"

install_packages "${VESK_BENCH_PACKAGES[@]}"
configure_and_build bench-x64    "$root/build/bench-x64"    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
  -DVESK_BUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release
configure_and_build bench-native "$root/build/bench-native" -DVESK_BUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release

export VESK_ROOT="$root" VESK_BENCH_X64="$root/build/bench-x64" VESK_BENCH_NATIVE="$root/build/bench-native" WINE64
trap 'stop_wine; stop_xvfb' EXIT
start_xvfb
start_wine "$VESK_BENCH_X64"

status=0
for script in "$root"/bench/*/run.sh; do
  name=$(basename "$(dirname "$script")")
  [ $# -gt 0 ] && [ "$name" != "$1" ] && continue
  echo "== benchmark $name"
  rc=0
  timeout -k 10 "${VESK_BENCH_LIMIT:-1800}" bash "$script" || rc=$?
  case $rc in
    0) ;;
    124 | 137) echo "benchmark $name: time limit of ${VESK_BENCH_LIMIT:-1800} s exceeded; it was ended" >&2; status=1 ;;
    *) echo "benchmark $name FAILED" >&2; status=1 ;;
  esac
done
exit $status
