#!/usr/bin/env bash
# Builds the program and shows it at work on this machine: the loopback download service with a
# few demo files, the manager under Wine (on this X display, or on a private Xvfb when there is
# none), the demo downloads queued through the client, their progress as the client and the window
# report it, the files where they landed and a screenshot of the window. Leaves ready program
# folders for Windows in build/dist/win32 (the shipping 32-bit build) and build/dist/win64; the
# demo runs the win64 one, copied to a folder of its own since the manager writes into its folder.
# Everything it starts is ended when it stops, also on failure or Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/common.sh"

x64="$root/build/x64"
i686="$root/build/i686"
dist="$root/build/dist"
demo="$root/build/demo"
service="$root/peers/service/service.py"

# build_program <label> <build dir> <targets...> -- <cmake args...>
# Configures like test.sh and builds only what the program folders and the demo need.
build_program() {
  local label=$1 dir=$2
  shift 2
  local targets=()
  while [ "$1" != "--" ]; do targets+=("$1"); shift; done
  shift
  echo "== build $label"
  local log
  log=$(mktemp)
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
    cat "$log"; rm -f "$log"; echo "build $label FAILED" >&2; return 1
  fi
  if ! cmake --build "$dir" --target "${targets[@]}" -- -j"$(nproc)" >>"$log" 2>&1; then
    cat "$log"; rm -f "$log"; echo "build $label FAILED" >&2; return 1
  fi
  rm -f "$log"
}

winpath() { local p="Z:$1"; echo "${p//\//\\}"; }

install_packages
# The target dist makes each build's program folder: stripped programs, checked, with their debug
# files in the build's symbols folder.
build_program "x86_64 (runs here under Wine)" "$x64" dist veskclient veskwatch -- \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" -DVESK_DIST_DIR="$dist/win64"
build_program "i686 (the shipping build)" "$i686" dist -- \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" -DVESK_BUILD_TESTS=OFF \
  -DVESK_DIST_DIR="$dist/win32"
echo "Program folders for Windows (stripped; debug files in $i686/symbols and $x64/symbols):"
for folder in "$dist/win32" "$dist/win64"; do
  echo "  $folder"
  for file in "$folder"/*; do printf '    %-26s %9d bytes\n' "${file##*/}" "$(stat -c %s "$file")"; done
done

# ---- the demo -------------------------------------------------------------------------------
client="$x64/peers/client/veskclient.exe"
watch="$x64/peers/client/veskwatch.exe"
background=()
service_up=""
wine_up=""
cleanup() {
  local status=$? pid
  set +e
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null; done
  # Ends every Wine process of the demo's own prefix, the manager among them.
  [ -n "$wine_up" ] && stop_wine
  [ -n "$service_up" ] && python3 "$service" --stop --state-file "$demo/service.json" >/dev/null 2>&1
  stop_xvfb
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null; done
  [ $status -ne 0 ] && echo "run.sh: FAILED (logs in $demo)" >&2
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "run.sh: $*" >&2; exit 1; }

# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local limit=$(( $1 * 5 )) i
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

echo "== demo"
mkdir -p "$demo"
rm -rf "$demo/program" "$demo/downloads" "$demo/host" "$demo"/*.log "$demo/window.png"
mkdir -p "$demo/downloads" "$demo/host"
# The manager makes its "Update" folder beside itself: the demo runs a copy of the win64 folder.
cp -r "$dist/win64" "$demo/program"

python3 "$service" --daemon --state-file "$demo/service.json" --lifetime 600 --log "$demo/service-requests.log" \
  >/dev/null || fail "the loopback service did not start"
service_up=1
port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["port"])' "$demo/service.json")
base="http://127.0.0.1:$port"
echo "loopback service: $base (requests logged in $demo/service-requests.log)"

private_display=""
display_ok() {
  case "${DISPLAY:-}" in
    "") return 1 ;;
    :*) local n=${DISPLAY#:}; [ -S "/tmp/.X11-unix/X${n%%.*}" ] ;;
    *) return 0 ;;
  esac
}
if display_ok; then
  echo "display: $DISPLAY"
else
  start_xvfb
  private_display=1
  echo "display: private Xvfb $DISPLAY"
fi

echo "Wine prefix: $demo/wineprefix"
start_wine "$demo"
wine_up=1
# A fresh state: no saved queue, stamp or engine account; the request builder points at the
# loopback service. A window manager places the windows on a real display; Xvfb has none.
cat >"$demo/demo.reg" <<EOF
REGEDIT4

[-HKEY_CURRENT_USER\\Software\\Tarvenic\\Vesk Download Manager]
[-HKEY_CURRENT_USER\\Software\\Tarvenic\\Vesk Download Engine]
[-HKEY_CURRENT_USER\\Software\\Tarvenic\\Shared\\Downloader manager]

[HKEY_CURRENT_USER\\Software\\Tarvenic\\Vesk Download Manager]
"Service free base URL"="$base/free/"
"Service paid base URL"="$base/paid/"
"Service fallback account"="DEMO"
"Add completed"=dword:00000001

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="$([ -n "$private_display" ] && echo N || echo Y)"
EOF
"$WINE64" regedit /S "$(winpath "$demo/demo.reg")" </dev/null >/dev/null 2>&1 || fail "the demo registry could not be written"
# On the private display the pointer starts in the middle, where the window opens: its hints would
# cover part of the screenshot.
if [ -n "$private_display" ]; then "$WINE64" "$watch" pointer-away </dev/null >/dev/null 2>&1 || true; fi

# The client that starts the manager ("-HANDLE") and reports its notices until it closes.
"$WINE64" "$client" --listen --manager "$(winpath "$demo/program/VeskDownloadManager.exe")" --timeout 180000 \
  </dev/null > >(sed -u 's/\r$//' | tee "$demo/client.log" | sed -u 's/^/[client] /') 2>&1 &
background+=($!)
wait_for 30 grep -qs '^connected' "$demo/client.log" || fail "the manager did not start (see $demo/client.log)"

# The window's texts each time they change.
"$WINE64" "$watch" follow --timeout 180000 </dev/null \
  > >(sed -u 's/\r$//' | tee "$demo/window.log" | sed -u 's/^/[window] /') 2>&1 &
background+=($!)

# request <url> <file> <info> [options...]: queues one download and returns once it is taken.
request() {
  local url=$1 file=$2 info=$3
  shift 3
  "$WINE64" "$client" --no-wait --url "$url" --dest "$(winpath "$demo/downloads/$file")" --info "$info" "$@" \
    </dev/null 2>&1 | sed -u 's/\r$//; s/^/[request] /'
}
sample_size=6291456
manual_size=1572864
extras_size=3145728
echo "Queuing four downloads through the client:"
# Flags 4: the name shows the info string's folders.
request "$base/slow?size=$sample_size&piece=65536&delay=40" sample-pack.bin \
  "Samples|Spring|Orbalune Sample Pack|0|6144|0" --flags 4
request "$base/slow?size=$manual_size&piece=65536&delay=25" manual.bin "||Orbalune Manual|0|1536|0"
request "$base/chunked?size=$extras_size" extras.bin "||Orbalune Extras|0|3072|0"
# Flags 11: install (1) into the info folders (8) below the host folder, then delete the package (2).
request "$base/paid/?interface=simpleMachine&file=VeskInstallerFiles%5Cdownloader_free.veskinstaller&usr=DEMO&pwd=DEMO&cd=&pc=0&size=0" \
  plugin.veskinstaller "Tools|Demo|Orbalune Plug-in|0|1|0" --flags 11 \
  --vesk-path "$(winpath "$demo/host")" --sub-path Plugins

# The screenshot once the first download is well under way, the others waiting in the list.
under_way() { grep -Eqs 'title="([3-9][0-9])%"' "$demo/window.log"; }
if wait_for 60 under_way; then
  if ! xwd -silent -name "Orbalune Download Manager" 2>/dev/null | convert xwd:- "$demo/window.png" 2>/dev/null; then
    xwd -silent -root | convert xwd:- "$demo/window.png"
  fi
else
  echo "run.sh: the first download never showed 30%; no screenshot" >&2
fi

finished() { [ "$(grep -c '^finished' "$demo/client.log")" -ge 4 ]; }
wait_for 120 finished || fail "not every download finished (see $demo/client.log and $demo/window.log)"
sleep 0.5
echo "The list now holds:"
"$WINE64" "$watch" rows </dev/null 2>&1 | tr -d '\r' | sed 's/^/  /'
"$WINE64" "$watch" close </dev/null 2>&1 | tr -d '\r' | sed 's/^/[watch] /'
for pid in "${background[@]}"; do wait "$pid" 2>/dev/null || true; done
background=()

echo "== where the files landed"
python3 - "$demo" "$sample_size" "$manual_size" "$extras_size" <<'PY'
import os, sys
demo, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
block = bytes(((j * 7) ^ (j >> 8)) & 0xFF for j in range(65521))
def pattern(n):
    return (block * (n // len(block) + 1))[:n]
bad = 0
for name, size in zip(("sample-pack.bin", "manual.bin", "extras.bin"), sizes):
    path = os.path.join(demo, "downloads", name)
    data = open(path, "rb").read() if os.path.exists(path) else b""
    ok = data == pattern(size)
    bad += not ok
    print("  %-60s %9d bytes  %s" % (path, len(data), "as the service sent it" if ok else "DIFFERS"))
target = os.path.join(demo, "host", "Plugins", "Tools", "Demo")
for rel in ("readme.txt", os.path.join("bin", "VeskDownloadManager.txt")):
    path = os.path.join(target, rel)
    there = os.path.exists(path)
    bad += not there
    print("  %-60s %s" % (path, "installed from the package" if there else "MISSING"))
package = os.path.join(demo, "downloads", "plugin.veskinstaller")
if os.path.exists(package):
    bad += 1
    print("  %s was not deleted after the install" % package)
sys.exit(1 if bad else 0)
PY
[ -f "$demo/window.png" ] && echo "Screenshot of the window during the downloads: $demo/window.png"
echo "Program folders for Windows: $dist/win32 (32-bit, shipping) and $dist/win64 (64-bit)"
echo "run.sh: done"
