#!/usr/bin/env bash
# Downloads 1 GiB from the loopback service through the engine under Wine and with native curl
# from the same server, and prints both throughputs, their ratio and the engine's CPU time per GiB.
set -euo pipefail
size=$((1024 * 1024 * 1024))
service="$VESK_ROOT/peers/service/service.py"
bench="$VESK_BENCH_X64/bench/engine/engine_bench.exe"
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

read -r end bytes seconds cpu < <("$WINE64" "$bench" "$(winpath "$dll")" "$url" "$(winpath "$tmp/engine.bin")")
rm -f "$tmp/engine.bin"
if [ "$end" != 1 ] || [ "$bytes" != "$size" ]; then
  echo "engine download failed (end $end, $bytes bytes)" >&2
  exit 1
fi

read -r curl_bytes curl_seconds < <(curl -s -o "$tmp/curl.bin" -w '%{size_download} %{time_total}\n' "$url")
rm -f "$tmp/curl.bin"
if [ "$curl_bytes" != "$size" ]; then
  echo "curl download failed ($curl_bytes bytes)" >&2
  exit 1
fi

python3 - "$size" "$seconds" "$cpu" "$curl_seconds" <<'PY'
import sys
size, seconds, cpu, curl_seconds = int(sys.argv[1]), *map(float, sys.argv[2:])
mib = size / (1024 * 1024)
gib = size / (1024 ** 3)
engine_rate, curl_rate = mib / seconds, mib / curl_seconds
print("engine under Wine: %8.1f MiB/s  (%.2f s for %.0f MiB)" % (engine_rate, seconds, mib))
print("native curl:       %8.1f MiB/s  (%.2f s)" % (curl_rate, curl_seconds))
print("engine / curl:     %8.2f" % (engine_rate / curl_rate))
print("engine CPU time:   %8.2f s per GiB" % (cpu / gib))
PY
