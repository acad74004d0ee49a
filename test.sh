#!/usr/bin/env bash
# Builds every configuration and runs every test: the 64-bit Windows build under Wine,
# the native sanitizer build, and the shipping 32-bit Windows build, whose 32-bit test program
# runs under 32-bit Wine through qemu-i386 where this machine allows it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/common.sh"

install_packages
# Before any build: installing 32-bit Wine upgrades the C library's headers.
prepare_win32_emulation
# Each Windows build also makes its program folder (build/dist/win64, build/dist/win32), which the
# folder tests check and the 32-bit end-to-end run starts the programs from.
configure_and_build x64    "$root/build/x64"    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
  -DVESK_DIST_DIR="$root/build/dist/win64"
configure_and_build native "$root/build/native" -DVESK_SANITIZE=ON
configure_and_build i686   "$root/build/i686"   -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" -DVESK_BUILD_TESTS=OFF \
  -DVESK_BUILD_WIN32_TESTS=ON -DVESK_X64_BUILD_DIR="$root/build/x64" -DVESK_DIST_DIR="$root/build/dist/win32"

status=0
run_native_tests "$root/build/native" || status=1
# The end-to-end tests take a picture of the window during a download.
shot="$root/build/x64/tests/integration/artifacts/window-during-download.png"
rm -f "$shot"
run_wine_tests "$root/build/x64" || status=1
if [ -f "$shot" ]; then echo "Screenshot of the window during a download: $shot"; fi
run_win32_tests "$root/build/i686" "$root/build/x64" || status=1

if [ $status -ne 0 ]; then
  echo "test.sh: FAILED" >&2
  exit 1
fi
echo "test.sh: all configurations built and all tests passed"
