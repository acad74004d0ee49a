#!/usr/bin/env python3
"""Decodes the BMP files that the graphic saved (saved_*.bmp in the given folder) with ImageMagick,
an independent decoder, and compares their pixels with the expected pixels saved beside them
(saved_*.bmp.rgba: width, height, then RGBA rows from the top)."""
import glob
import os
import struct
import subprocess
import sys


def main(folder):
    files = sorted(glob.glob(os.path.join(folder, "saved_*.bmp")))
    if len(files) < 20:
        print(f"only {len(files)} saved files in {folder}")
        return 1
    failed = 0
    for path in files:
        with open(path + ".rgba", "rb") as f:
            expected = f.read()
        w, h = struct.unpack("<II", expected[:8])
        got = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        if len(got) != w * h * 3:
            print(f"{os.path.basename(path)}: {len(got)} bytes decoded, expected {w * h * 3}")
            failed += 1
            continue
        bad = [i for i in range(w * h) if got[3 * i:3 * i + 3] != expected[8 + 4 * i:8 + 4 * i + 3]]
        if bad:
            i = bad[0]
            print(f"{os.path.basename(path)}: {len(bad)} pixels differ, first at {i % w},{i // w}: "
                  f"{tuple(got[3 * i:3 * i + 3])} != {tuple(expected[8 + 4 * i:8 + 4 * i + 3])}")
            failed += 1
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
