#!/usr/bin/env bash
# Times saving a 10,000-item download queue at exit and restoring it at start, through the
# registry under Wine (and 1,000 items for comparison).
set -euo pipefail
"$WINE64" "$VESK_BENCH_X64/bench/queue/queue_bench.exe" 1000 10000
