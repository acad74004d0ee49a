#!/usr/bin/env bash
# Mounts or removes the small drive of the full-disk tests: a tmpfs of a few MiB in the build
# folder, mapped to a drive letter of the build folder's Wine prefix.
#   full_drive.sh mount   <build dir> <letter> <size>
#   full_drive.sh unmount <build dir> <letter>
# Mounting needs root. Where it is refused, the drive is simply absent, the reason is written to
# <build dir>/full-drive/why.txt and the tests that need the drive skip with it; the run goes on.
set -uo pipefail
action=$1 build=$2 letter=$(echo "$3" | tr 'A-Z' 'a-z') size=${4:-4m}
base="$build/full-drive"
mnt="$base/drive"
link="${WINEPREFIX:-$build/wineprefix}/dosdevices/$letter:"

unmount() {
  rm -f "$link"
  if mountpoint -q "$mnt" 2>/dev/null; then
    # A process that still has a file open there keeps the mount busy: detach it anyway.
    umount "$mnt" 2>/dev/null || umount -l "$mnt"
  fi
  rmdir "$mnt" 2>/dev/null
  return 0
}

case "$action" in
  mount)
    # What an earlier run left behind (a run killed before its clean-up) goes first.
    unmount
    mkdir -p "$base"
    rm -f "$base/why.txt"
    refuse() {
      echo "$1" | tee "$base/why.txt"
      exit 0
    }
    [ "$(id -u)" -eq 0 ] || refuse "mounting a tmpfs needs root; this run is not root"
    [ -d "$(dirname "$link")" ] || refuse "the Wine prefix has no dosdevices folder: $(dirname "$link")"
    mkdir -p "$mnt"
    if ! out=$(mount -t tmpfs -o "size=$size,mode=0777" vesk-full-drive "$mnt" 2>&1); then
      rmdir "$mnt" 2>/dev/null
      refuse "mounting a tmpfs was refused: $out"
    fi
    ln -sfn "$mnt" "$link"
    echo "drive ${letter^^}: is a $size tmpfs at $mnt"
    ;;
  unmount)
    unmount
    echo "drive ${letter^^}: removed"
    ;;
  *)
    echo "usage: full_drive.sh mount|unmount <build dir> <letter> [size]" >&2
    exit 2
    ;;
esac
