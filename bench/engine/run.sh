#!/usr/bin/env bash
# Downloads 1 GiB from the loopback service, all in one run against the same server: through the
# engine under Wine (twice, before and after the rest), through a bare WinHTTP read loop under
# Wine (the platform's own limit for the engine) at several read sizes, and with native curl.
# Prints each throughput and CPU time per GiB, and the engine's throughput over the bare loop's
# at its best read size and over the loop that reads as the engine does (asks for the bytes
# available, then reads that much). Each run ends within VESK_ENGINE_RUN_LIMIT seconds (default
# 300); one that runs out, fails or reads another size ends the benchmark with a failure.
set -euo pipefail
size=$((1024 * 1024 * 1024))
service="$VESK_ROOT/peers/service/service.py"
bench="$VESK_BENCH_X64/bench/engine/engine_bench.exe"
loop="$VESK_BENCH_X64/bench/engine/winhttp_read_loop.exe"
dll="$VESK_BENCH_X64/peers/engine/VeskDownload.dll"

tmp=$(mktemp -d /tmp/vesk-engine-bench.XXXXXX)
cleanup() {
  python3 "$service" --stop --state-file "$tmp/service.json" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

python3 "$service" --daemon --state-file "$tmp/service.json" --lifetime 900 >/dev/null
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$tmp/service.json")
url="http://127.0.0.1:$port/file?size=$size"
winpath() { echo "Z:${1//\//\\}"; }
# Lines of "name seconds cpu-seconds" for the summary.
results="$tmp/results"

run_limit=${VESK_ENGINE_RUN_LIMIT:-300}
# timed <what> <command...>: the command's output, or a failure line and the end of the benchmark
# when it fails or runs past its own time limit.
timed() {
  local what=$1 rc=0
  shift
  timeout -k 10 "$run_limit" "$@" </dev/null || rc=$?
  case $rc in
    0) ;;
    124 | 137) echo "benchmark engine: $what ran past its time limit of $run_limit s; it was ended" >&2; return 1 ;;
    *) echo "benchmark engine: $what FAILED (exit code $rc)" >&2; return 1 ;;
  esac
}

run_engine() {
  local out end bytes seconds cpu
  out=$(timed "the engine's run $1" "$WINE64" "$bench" "$(winpath "$dll")" "$url" "$(winpath "$tmp/engine.bin")") || exit 1
  read -r end bytes seconds cpu <<<"$out"
  rm -f "$tmp/engine.bin"
  if [ "${end:-}" != 1 ] || [ "${bytes:-}" != "$size" ]; then
    echo "benchmark engine: the engine's download FAILED (end ${end:-none}, ${bytes:-no} bytes)" >&2
    exit 1
  fi
  echo "engine$1 $seconds $cpu" >>"$results"
}

# $1 read size in bytes, $2 direct or query
run_loop() {
  local out bytes seconds cpu reads first
  out=$(timed "the bare loop ($2, $1-byte reads)" "$WINE64" "$loop" "$url" "$(winpath "$tmp/loop.bin")" "$1" "$2") ||
    exit 1
  read -r bytes seconds cpu reads first <<<"$out"
  rm -f "$tmp/loop.bin"
  if [ "${bytes:-}" != "$size" ]; then
    echo "benchmark engine: the bare WinHTTP loop FAILED (${bytes:-no} bytes)" >&2
    exit 1
  fi
  echo "loop-$2-$1 $seconds $cpu $reads" >>"$results"
}

run_engine 1
for read_size in 65536 262144 1048576; do run_loop "$read_size" direct; done
# As the engine reads: ask for the bytes available, then read that much into its 1 MiB buffer.
run_loop 1048576 query
run_engine 2

out=$(timed "native curl" curl -s -o "$tmp/curl.bin" -w '%{size_download} %{time_total}\n' "$url") || exit 1
read -r curl_bytes curl_seconds <<<"$out"
rm -f "$tmp/curl.bin"
if [ "${curl_bytes:-}" != "$size" ]; then
  echo "benchmark engine: the curl download FAILED (${curl_bytes:-no} bytes)" >&2
  exit 1
fi
echo "curl $curl_seconds -1" >>"$results"

python3 - "$size" "$results" <<'PY'
import math
import sys
size, path = int(sys.argv[1]), sys.argv[2]
mib, gib = size / (1024 * 1024), size / (1024 ** 3)
rows = [line.split() for line in open(path)]
# Field i of a row as a number; None when it is missing or no finite number.
def figure(row, i):
    try:
        value = float(row[i])
    except (IndexError, ValueError):
        return None
    return value if math.isfinite(value) else None
def label(name):
    if name.startswith("engine"):
        return "engine under Wine (run %s)" % name[len("engine"):]
    if name.startswith("loop-"):
        _, mode, read = name.split("-")
        read = int(read) // 1024
        what = "%d KiB reads" % read if read < 1024 else "%d MiB reads" % (read // 1024)
        return "bare WinHTTP loop, " + what + (" of what is available" if mode == "query" else "")
    return "native curl"
times, cpus = {}, {}
for row in rows:
    times[row[0]], cpus[row[0]] = figure(row, 1), figure(row, 2)
unread = sorted(k for k in times if times[k] is None or cpus[k] is None)
if unread:
    print("benchmark engine: FAILED: unreadable figures of %s" % unread)
    sys.exit(1)
print("%-56s %13s   %s" % ("1 GiB from the loopback service, in one run", "speed", "CPU per GiB"))
for name in times:
    seconds, cpu = times[name], cpus[name]
    speed = "%7.1f MiB/s" % (mib / seconds) if seconds > 0 else "%13s" % "no time"
    print("%-56s %s" % (label(name), speed) + ("   %6.2f s" % (cpu / gib) if cpu >= 0 else ""))
if min(times.values()) <= 0:
    print("benchmark engine: FAILED: a run took no time: %s" % sorted(k for k, v in times.items() if v <= 0))
    sys.exit(1)
engine = min(v for k, v in times.items() if k.startswith("engine"))
loop = min(v for k, v in times.items() if k.startswith("loop-direct"))
query = times["loop-query-1048576"]
curl = times["curl"]
print("engine (best run) over the bare loop (best read size):            %.2f  (goal: at least 0.95; %s)"
      % (loop / engine, "met" if loop / engine >= 0.95 else "NOT met"))
print("engine (best run) over the bare loop reading as the engine reads: %.2f" % (query / engine))
print("engine (best run) over native curl:                               %.2f" % (curl / engine))
PY
