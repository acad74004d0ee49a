# Shared shell functions of test.sh, run.sh and bench.sh: packages, builds, Wine and Xvfb.

VESK_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64 libz-mingw-w64-dev googletest python3 xvfb xauth x11-apps imagemagick qemu-user
  zlib1g-dev clang libclang-rt-14-dev openssl libgnutls30)
# Only the benchmarks need these: reference libraries they are measured against.
VESK_BENCH_PACKAGES=(libsamplerate0-dev libspeexdsp-dev libpng-dev libstb-dev curl)
WINE64=/usr/lib/wine/wine64

# Installs the Debian packages that are missing; does nothing when all are present.
install_packages() {
  local missing=() p
  for p in "${VESK_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# configure_and_build <label> <build dir> <cmake args...>
configure_and_build() {
  local label=$1 dir=$2
  shift 2
  echo "== build $label"
  local log
  log=$(mktemp)
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1 ||
     ! cmake --build "$dir" -- -j"$(nproc)" >>"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "build $label FAILED" >&2
    return 1
  fi
  grep -E 'warning:' "$log" | sort -u || true
  rm -f "$log"
}

# Prints ctest's closing summary lines (and the output of any failure).
run_ctest() {
  local dir=$1 out rc
  set +e
  out=$(ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" 2>&1)
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    echo "$out"
  else
    echo "$out" | grep -E 'tests passed|tests failed|Total Test time|Not Run|Failed|\*\*\*'
  fi
  return $rc
}

run_native_tests() {
  echo "== tests native (sanitizers)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$1"
}

# Starts a private Xvfb on a free display and exports DISPLAY; VESK_XVFB_PID holds its pid.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
  VESK_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}

stop_xvfb() {
  [ -n "${VESK_XVFB_PID:-}" ] && kill "$VESK_XVFB_PID" 2>/dev/null && wait "$VESK_XVFB_PID" 2>/dev/null
  VESK_XVFB_PID=""
}

# Prepares the build folder's own Wine prefix and a warm, persistent wineserver for it.
# Wine's service processes inherit the caller's stdio; started here with stdio detached,
# they do not hold ctest's pipes open later.
start_wine() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree=;mshtml=" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
    # The server of the first boot lingers a few seconds; a second "wineserver -p" would fail.
    wineserver -w </dev/null >/dev/null 2>&1
  fi
  # Exits with 2 when a server already runs for the prefix (wineboot -i leaves one running).
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$WINE64" wineboot </dev/null >/dev/null 2>&1
  # Xvfb has no window manager: unmanaged windows get Wine's own frames, and hiding a window
  # does not wait two seconds for a window manager that never answers.
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  fi
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k </dev/null >/dev/null 2>&1 || true
}

run_wine_tests() {
  local dir=$1 rc=0
  echo "== tests x86_64 under Wine"
  start_xvfb
  start_wine "$dir"
  run_ctest "$dir" || rc=1
  stop_wine
  stop_xvfb
  return $rc
}
