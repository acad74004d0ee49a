# Shared shell functions of test.sh, run.sh and bench.sh: packages, builds, Wine and Xvfb.

VESK_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64 libz-mingw-w64-dev googletest python3 xvfb xauth x11-apps imagemagick qemu-user
  zlib1g-dev clang libclang-rt-14-dev openssl libgnutls30
  zip p7zip-full libarchive-tools)  # the last three make the install tests' packages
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
  # A build folder that holds no tests is a fault of the build, not a pass.
  out=$(ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$(nproc)" 2>&1)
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
# they do not hold ctest's pipes open later. Where 32-bit programs can run (see
# prepare_win32_emulation), the prefix also gets its 32-bit part, whose set-up runs emulated
# (minutes); a prefix made without it is made anew once.
start_wine() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all WINEARCH=win64
  # Only for 32-bit Wine, from here to stop_wine: other qemu runs keep their own address space.
  if [ -z "$VESK_WIN32_UNAVAILABLE" ]; then export QEMU_RESERVED_VA=0xffff0000; fi
  local ready="$WINEPREFIX/.vesk-32bit-ready"
  if [ -z "$VESK_WIN32_UNAVAILABLE" ] && [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$ready" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree=;mshtml=" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
    # The server of the first boot lingers a few seconds; a second "wineserver -p" would fail.
    wineserver -w </dev/null >/dev/null 2>&1
    if [ -z "$VESK_WIN32_UNAVAILABLE" ]; then
      if [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
        echo "the 32-bit part of the Wine prefix $WINEPREFIX was not set up" >&2
        return 1
      fi
      touch "$ready"
    fi
  fi
  # Exits with 2 when a server already runs for the prefix (wineboot -i leaves one running).
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$WINE64" wineboot </dev/null >/dev/null 2>&1
  # Xvfb has no window manager: unmanaged windows get Wine's own frames, and hiding a window
  # does not wait two seconds for a window manager that never answers.
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  fi
  # A crash ends the process at once, with the debugger's report on stderr (which the test
  # runner looks for), instead of waiting on Wine's crash dialog until ctest's time-out.
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
  fi
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k </dev/null >/dev/null 2>&1 || true
  unset QEMU_RESERVED_VA
}

run_wine_tests() {
  local dir=$1 rc=0
  echo "== tests x86_64 under Wine"
  start_xvfb
  if start_wine "$dir"; then
    run_ctest "$dir" || rc=1
  else
    rc=1
  fi
  stop_wine
  stop_xvfb
  return $rc
}

# 32-bit Windows programs run under 32-bit Wine (wine32:i386) through qemu-i386's user-mode
# emulation, since these kernels run no 32-bit code. 32-bit Wine needs the whole 32-bit address
# space reserved, or it cannot map its shared user data (c0000018).
WINE32=/usr/lib/wine/wine
VESK_QEMU_I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
VESK_QEMU_I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# Empty when the 32-bit run can happen; otherwise why it cannot.
VESK_WIN32_UNAVAILABLE="the 32-bit emulation was not prepared"

# Sets up the 32-bit emulation where it is missing: wine32:i386 (before anything is built, since
# installing it upgrades libc6-dev), binfmt_misc, and qemu-i386 for 32-bit x86 ELF files. Each
# step needs root only when it has something to do. VESK_SKIP_WIN32=1 skips the 32-bit run.
# Where the kernel already runs 32-bit x86 programs, binfmt_misc is left as it is.
prepare_win32_emulation() {
  VESK_WIN32_UNAVAILABLE=""
  if [ -n "${VESK_SKIP_WIN32:-}" ]; then
    VESK_WIN32_UNAVAILABLE="VESK_SKIP_WIN32 is set"
    return 0
  fi
  local root_user=0
  [ "$(id -u)" -eq 0 ] && root_user=1
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    if [ $root_user -eq 0 ]; then
      VESK_WIN32_UNAVAILABLE="wine32:i386 is not installed and installing it needs root"
      return 0
    fi
    echo "Installing: wine32:i386"
    if ! { dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386; } ||
       ! apt-get update -qq ||
       ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine32:i386 >/dev/null; then
      VESK_WIN32_UNAVAILABLE="the package wine32:i386 could not be installed"
      return 0
    fi
  fi
  local misc=/proc/sys/fs/binfmt_misc
  if [ ! -e "$misc/register" ]; then
    if [ $root_user -eq 0 ]; then
      VESK_WIN32_UNAVAILABLE="binfmt_misc is not mounted and mounting it needs root"
      return 0
    fi
    if ! mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null; then
      VESK_WIN32_UNAVAILABLE="binfmt_misc could not be mounted"
      return 0
    fi
  fi
  # A kernel that runs 32-bit x86 programs itself needs no emulator: nothing is registered.
  if [ ! -e "$misc/qemu-i386" ] && "$WINE32" --version >/dev/null 2>&1; then
    echo "This kernel runs 32-bit programs itself: no emulator is registered."
    return 0
  fi
  if [ ! -e "$misc/qemu-i386" ]; then
    if [ $root_user -eq 0 ]; then
      VESK_WIN32_UNAVAILABLE="qemu-i386 is not registered for 32-bit programs and registering it needs root"
      return 0
    fi
    if ! printf '%s' ":qemu-i386:M::$VESK_QEMU_I386_MAGIC:$VESK_QEMU_I386_MASK:/usr/bin/qemu-i386:OCF" \
         >"$misc/register" 2>/dev/null; then
      VESK_WIN32_UNAVAILABLE="qemu-i386 could not be registered for 32-bit programs"
      return 0
    fi
  fi
  if ! grep -q '^enabled' "$misc/qemu-i386" 2>/dev/null || ! grep -q '^enabled' "$misc/status" 2>/dev/null; then
    VESK_WIN32_UNAVAILABLE="the qemu-i386 registration for 32-bit programs is disabled"
    return 0
  fi
  if ! QEMU_RESERVED_VA=0xffff0000 "$WINE32" --version >/dev/null 2>&1; then
    VESK_WIN32_UNAVAILABLE="32-bit Wine does not start through qemu-i386"
    return 0
  fi
}

# run_win32_tests <i686 build dir> <build dir whose prefix to use>
# The i686 build's 32-bit tests, in the prefix the 64-bit tests used (one per run, with its
# 32-bit part); prints how long they took.
run_win32_tests() {
  local dir=$1 prefix_dir=$2 rc=0 start=$SECONDS
  echo "== tests i686 under 32-bit Wine (qemu-i386)"
  if [ -n "$VESK_WIN32_UNAVAILABLE" ]; then
    echo "The 32-bit run did not happen: $VESK_WIN32_UNAVAILABLE."
    # CI insists on the shipping build's run; a person's run goes on without it.
    if [ -n "${VESK_REQUIRE_WIN32:-}" ]; then
      echo "VESK_REQUIRE_WIN32 is set: a missing 32-bit run is a failure." >&2
      return 1
    fi
    return 0
  fi
  start_xvfb
  if start_wine "$prefix_dir"; then
    run_ctest "$dir" || rc=1
  else
    rc=1
  fi
  stop_wine
  stop_xvfb
  echo "The 32-bit run took $((SECONDS - start)) s."
  return $rc
}
