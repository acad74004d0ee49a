#!/usr/bin/env bash
# The manager under load, started by a client of its link in a program folder of its own:
# 10,000 queued requests (time per request as the queue grows), then 1 GiB downloaded from the
# loopback service by the engine alone and by the manager side by side (processor time of the
# manager and of its interface thread against the engine's; label, title and bar updates per
# second, counted by a message hook); then the soak part: VESK_APP_SOAK_REQUESTS requests (default
# 1,000) from four clients at once, with the manager's resources every 100 downloads and the
# liveness stamp sampled every 50 ms (SoakVerdict.py judges every sample); and the sending part:
# the interface thread's processor time during a 1 GiB download with a client sending the main
# window a message every 1 ms, against none; and the start part: the time from the program's start
# to its main window answering a client, with 0, 1,000 and 10,000 stored downloads and with a
# "Count" of 65,536 over 3 records.
# VESK_APP_BENCH_PARTS=queue, download, sending, soak or start runs only that part.
# Each part starts from a clean program state and ends within its time limit
# (VESK_APP_BENCH_LIMIT seconds, default 600), with one line saying so when it runs out. A part
# that runs out of time or fails, or a reading that fails or reads 0, makes the benchmark exit
# non-zero.
set -euo pipefail
service="$VESK_ROOT/peers/service/service.py"
bench="$VESK_BENCH_X64/bench/app/app_bench.exe"
hook="$VESK_BENCH_X64/bench/app/VeskTextUpdateHook.dll"
parts=${VESK_APP_BENCH_PARTS:-all}
limit=${VESK_APP_BENCH_LIMIT:-600}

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
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; return; fi
  done
}
# Ends what a part that was cut off left running: the manager of this run's program folder and
# the benchmark that started it, found by their command lines.
end_managers() {
  local pid
  for pid in $(pgrep -f "vesk-app-bench\\.${tmp##*.}.*VeskDownloadManager\\.exe" || true); do
    kill -9 "$pid" 2>/dev/null || true
  done
}
server=$(wine_server)
server_mask=""
cleanup() {
  [ -n "$server_mask" ] && taskset -p "$server_mask" "$server" >/dev/null 2>&1
  end_managers
  python3 "$service" --stop --state-file "$tmp/service.json" >/dev/null 2>&1 || true
  reset_registry
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/program" "$tmp/work"
cp "$VESK_BENCH_X64/src/app/VeskDownloadManager.exe" "$VESK_BENCH_X64/peers/engine/VeskDownload.dll" "$tmp/program/"
python3 "$service" --daemon --state-file "$tmp/service.json" --lifetime 900 >/dev/null
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$tmp/service.json")

# Runs one part's command from a clean program state: no stored queue, stamp or account of an
# earlier part. The part keeps its time limit itself; timeout ends it should it hang all the same.
# A part that fails or runs out of time, whichever way, makes the benchmark fail.
run_part() {
  local rc=0
  reset_registry
  rm -rf "$tmp/work" && mkdir -p "$tmp/work"
  timeout -k 10 $((limit + 60)) "$@" </dev/null | tr -d '\r' | tee "$tmp/part.txt" || rc=$?
  part_rc=$rc
  end_managers
  case $rc in
    0) ;;
    3) status=1 ;;  # the part ran out of its time and said so
    124 | 137) echo "benchmark app, part $part: time limit of $limit s exceeded; the part was ended"; status=1 ;;
    *) echo "benchmark app, part $part: FAILED (exit code $rc)"; status=1 ;;
  esac
}
# The queue and download parts, after what starts the benchmark (Wine, or taskset and Wine).
run_bench() {
  run_part "$@" "$bench" "$(winpath "$tmp/program/VeskDownloadManager.exe")" "$(winpath "$hook")" \
    "http://127.0.0.1:$port" "$(winpath "$tmp/work")" "$part" "$limit"
}
status=0

if [ "$parts" = all ] || [ "$parts" = queue ]; then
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
if [ "$parts" = all ] || [ "$parts" = download ]; then
  part=download
  run_bench "$WINE64"
fi
if [ "$parts" = all ] || [ "$parts" = sending ]; then
  part=sending
  run_bench "$WINE64"
fi
if [ "$parts" = all ] || [ "$parts" = soak ]; then
  part=soak
  run_part "$WINE64" "$VESK_BENCH_X64/bench/app/app_soak_bench.exe" \
    "$(winpath "$tmp/program/VeskDownloadManager.exe")" "$(winpath "$VESK_BENCH_X64/peers/client/veskclient.exe")" \
    "http://127.0.0.1:$port" "$(winpath "$tmp/work")" "${VESK_APP_SOAK_REQUESTS:-1000}" "$limit"
  # The soak prints its figures; its goals are judged here, every stamp sample counted.
  if [ "$part_rc" = 0 ]; then python3 "$VESK_ROOT/bench/app/SoakVerdict.py" "$tmp/part.txt" || status=1; fi
fi
if [ "$parts" = all ] || [ "$parts" = start ]; then
  part=start
  run_part "$WINE64" "$VESK_BENCH_X64/bench/app/app_start_bench.exe" \
    "$(winpath "$tmp/program/VeskDownloadManager.exe")" "$(winpath "$tmp/work")" "$limit"
fi
exit $status
