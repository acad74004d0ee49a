#!/usr/bin/env bash
# The package benchmark, through VeskDownload.dll under Wine, each part in a process of its own:
# - the whole-package check of one entry 1,024, 8,192 and 32,767 folders deep through the engine's
#   install (the reader refuses such names by their length), and the check itself given four
#   such chains as if their names had passed: time and the growth of the peak working set
#   (goal: the 32,767 figure within 5 times the 8,192 one);
# - Install()'s return on 65,535 empty entries and on a package followed by 1 MiB of fake end
#   records (goal: under 50 ms);
# - the install of 10,000 files of 1 KiB against writing them straight to their places with no
#   staging and no flush, in the same run (goal: within 3 times), and the ways Windows offers to
#   make the same files durable.
# Each run ends within VESK_PACKAGE_RUN_LIMIT seconds (default 600); one that runs out or fails
# ends the benchmark with a failure.
set -euo pipefail
bench="$VESK_BENCH_X64/bench/package/package_bench.exe"
dll="$VESK_BENCH_X64/peers/engine/VeskDownload.dll"
files=${VESK_PACKAGE_FILES:-10000}

tmp=$(mktemp -d /tmp/vesk-package-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
winpath() { echo "Z:${1//\//\\}"; }
results="$tmp/results"
run_limit=${VESK_PACKAGE_RUN_LIMIT:-600}

# part <label> <arguments...>: one run in a fresh work folder; its line goes to the results.
part() {
  local label=$1 rc=0 out work
  shift
  work=$(mktemp -d "$tmp/work.XXXXXX")
  out=$(timeout -k 10 "$run_limit" "$WINE64" "$bench" "$(winpath "$dll")" "$(winpath "$work")" "$@" </dev/null) || rc=$?
  rm -rf "$work"
  case $rc in
    0) ;;
    124 | 137) echo "benchmark package: $label ran past its time limit of $run_limit s; it was ended" >&2; exit 1 ;;
    *) echo "benchmark package: $label FAILED (exit code $rc)" >&2; exit 1 ;;
  esac
  echo "$label $out" >>"$results"
}

for levels in 1024 8192 32767; do
  part "check-dll-$levels" check-dll "$levels"
  part "check-direct-$levels" check-direct "$levels"
done
part handover-many handover many
part handover-tail handover tail
part straight-1 straight "$files"
part install-1 install "$files"
part straight-2 straight "$files"
part install-2 install "$files"
for how in none each writethrough batch1 batch volume; do part "durable-$how" durable "$how" "$files"; done

python3 - "$results" "$files" <<'PY'
import math
import sys
rows = {}
for line in open(sys.argv[1]):
    name, *fields = line.split()
    rows[name] = fields
files = int(sys.argv[2])
failed = []
def number(name, i):
    try:
        value = float(rows[name][i])
    except (KeyError, IndexError, ValueError):
        failed.append(name)
        return float("nan")
    if not math.isfinite(value):
        failed.append(name)
    return value
def verdict(ok):
    return "met" if ok else "NOT met"

print("The whole-package check, best of five runs      seconds   peak MiB")
for levels in (1024, 8192, 32767):
    s, m, end = number("check-dll-%d" % levels, 0), number("check-dll-%d" % levels, 1), rows.get("check-dll-%d" % levels, ["", "", "?"])[2]
    print("  through the engine, %6d levels (end %s)  %9.4f  %9.2f" % (levels, end, s, m))
for levels in (1024, 8192, 32767):
    s, m = number("check-direct-%d" % levels, 0), number("check-direct-%d" % levels, 1)
    print("  the check itself, four chains of %6d     %9.4f  %9.2f" % (levels, s, m))
for kind in ("dll", "direct"):
    small, large = number("check-%s-8192" % kind, 0), number("check-%s-32767" % kind, 0)
    ratio = large / small if small > 0 else float("inf")
    print("  %-6s 32,767 levels over 8,192: %.2f  (goal: at most 5; %s)" % (kind, ratio, verdict(ratio <= 5)))
for kind, what in (("many", "65,535 empty entries"), ("tail", "1 MiB of fake end records")):
    ms, s = number("handover-" + kind, 0), number("handover-" + kind, 1)
    print("Install() returns on %-26s %7.2f ms  (goal: under 50 ms; %s); its end after %.2f s"
          % (what, ms, verdict(ms < 50), s))
straight = min(number("straight-1", 0), number("straight-2", 0))
install = min(number("install-1", 0), number("install-2", 0))
print("%d files of 1 KiB: installed %.2f s, written straight %.2f s (best of two each)" % (files, install, straight))
ratio = install / straight if straight > 0 else float("inf")
print("  install over straight writing: %.2f  (goal: at most 3; %s)" % (ratio, verdict(ratio <= 3)))
print("Making the same files durable:")
labels = {"none": "no flush", "each": "FlushFileBuffers after each file", "writethrough": "FILE_FLAG_WRITE_THROUGH",
          "batch1": "handles kept, flushed at the end by one thread", "batch": "batches of 256 flushed by 16 threads (chosen)",
          "volume": "one FlushFileBuffers of the volume"}
for how, label in labels.items():
    fields = rows.get("durable-" + how, ["?"])
    print("  %-50s %s" % (label, "%.2f s" % float(fields[0]) if fields[0] != "failed" and fields[0] != "?" else " ".join(fields)))
if failed:
    print("benchmark package: FAILED: unreadable figures of %s" % sorted(set(failed)))
    sys.exit(1)
PY
