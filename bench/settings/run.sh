#!/usr/bin/env bash
# Times saving and loading 1,000 and 10,000 queue records through the registry under Wine.
set -euo pipefail
"$WINE64" "$VESK_BENCH_X64/bench/settings/settings_bench.exe"
