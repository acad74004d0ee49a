#!/usr/bin/env bash
# The stored download queue through the registry under Wine, for 1,000 and 10,000 items: restore
# at start, the longest stall of the window's thread while the queue drains, saves at exit.
set -euo pipefail
"$WINE64" "$VESK_BENCH_X64/bench/queue/queue_bench.exe" 1000 10000
