#!/usr/bin/env bash
# The manager under load, started by a client of its link in a program folder of its own:
# 10,000 queued requests (time per request as the queue grows), then 1 GiB downloaded from the
# loopback service twice (the manager's CPU time; its label and title updates per second, counted
# by a message hook). VESK_APP_BENCH_PARTS=queue or download runs only that part.
set -euo pipefail
service="$VESK_ROOT/peers/service/service.py"
bench="$VESK_BENCH_X64/bench/app/app_bench.exe"
hook="$VESK_BENCH_X64/bench/app/VeskTextUpdateHook.dll"
parts=${VESK_APP_BENCH_PARTS:-all}

tmp=$(mktemp -d /tmp/vesk-app-bench.XXXXXX)
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
# The program's registry state, as a fresh prefix has it.
reset_registry() {
  local key
  for key in 'HKCU\Software\Tarvenic\Vesk Download Manager' 'HKCU\Software\Tarvenic\Vesk Download Engine' \
             'HKCU\Software\Tarvenic\Shared\Downloader manager'; do
    "$WINE64" reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
  done
}
# The pid of this prefix's wineserver.
wine_server() {
  local pid
  for pid in $(pgrep wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; return; fi
  done
}
server=$(wine_server)
server_mask=""
cleanup() {
  [ -n "$server_mask" ] && taskset -p "$server_mask" "$server" >/dev/null 2>&1
  python3 "$service" --stop --state-file "$tmp/service.json" >/dev/null 2>&1 || true
  reset_registry
  rm -rf "$tmp"
}
trap cleanup EXIT

reset_registry
mkdir -p "$tmp/program" "$tmp/work"
cp "$VESK_BENCH_X64/src/app/VeskDownloadManager.exe" "$VESK_BENCH_X64/peers/engine/VeskDownload.dll" "$tmp/program/"
python3 "$service" --daemon --state-file "$tmp/service.json" --lifetime 900 >/dev/null
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$tmp/service.json")

run_bench() {
  "$@" "$bench" "$(winpath "$tmp/program/VeskDownloadManager.exe")" "$(winpath "$hook")" \
    "http://127.0.0.1:$port" "$(winpath "$tmp/work")" "$part" </dev/null | tr -d '\r'
}

if [ "$parts" != download ]; then
  part=queue
  # Every request is a handful of calls to Wine's server, each a wake-up of the server and of the
  # manager in turn. On a virtual machine a wake-up across processors costs more than the work
  # and varies with where the scheduler puts the two, by several times within one run: the queue
  # is measured with the server, the manager and the client on one processor.
  cpu=$(( $(nproc) - 1 ))
  if [ -n "$server" ] && server_mask=$(taskset -p "$server" 2>/dev/null | awk '{print $NF}') &&
     taskset -pc "$cpu" "$server" >/dev/null 2>&1; then
    echo "(queue: Wine's server, the manager and the client on processor $cpu)"
    run_bench taskset -c "$cpu" "$WINE64"
    taskset -p "$server_mask" "$server" >/dev/null
    server_mask=""
  else
    echo "(queue: processors as the scheduler chooses)"
    run_bench "$WINE64"
  fi
fi
if [ "$parts" != queue ]; then
  part=download
  run_bench "$WINE64"
fi
