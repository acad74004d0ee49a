#!/usr/bin/env bash
# Explores with the parser fuzz targets for longer than the test command does, from a random seed,
# growing a corpus that outlives the run. Builds the targets first (the native test build).
# Usage: tests/fuzz/explore.sh [seconds per target] [target...]
# Targets: zip service version_list installer_args slot queue_records (default: all). Inputs that
# fail are kept in build/fuzz-explore/<target>/ as crash-..., leak-... or oom-...: run the target on
# one to see the failure again, and commit it to corpus/<target>/ once it passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(zip service version_list installer_args slot queue_records)
install_packages
configure_and_build native "$root/build/native" -DVESK_SANITIZE=ON
status=0
for target in "${targets[@]}"; do
  out="$root/build/fuzz-explore/$target"
  mkdir -p "$out/corpus"
  cp -n "$root/tests/fuzz/corpus/$target"/* "$out/corpus/" 2>/dev/null || true
  echo "== $target for $seconds s"
  (cd "$out" && "$root/build/native/tests/fuzz/build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" \
     -malloc_limit_mb=256 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 corpus 2>&1 | tail -n 12) || status=1
done
exit $status
