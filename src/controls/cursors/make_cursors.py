#!/usr/bin/env python3
"""Writes the three selection cursors SelDown.cur, SelUpDown.cur and SelUp.cur.

Each is a monochrome 32 x 32 cursor with its hot spot at (9, 9): a black arrow with a white
outline on a transparent background, drawn about the hot spot. The files are written in the
.cur layout (icon directory of type 2, a 40-byte bitmap header of height 64, a two-colour
palette, the XOR rows, then the AND rows, both bottom-up). Run from any folder; the files land
beside this script; --check only compares them with the files there. An independent look at the
result: `convert SelUpDown.cur -background red -flatten -scale 800% out.png` (ImageMagick).
"""
import os
import struct
import sys

SIZE = 32
HOT_X = 9
HOT_Y = 9


def down_arrow():
    black = set()
    for y in range(1, 11):  # shaft
        for x in range(HOT_X - 1, HOT_X + 2):
            black.add((x, y))
    for y in range(10, 18):  # head, tip at (9, 17)
        half = 17 - y
        for x in range(HOT_X - half, HOT_X + half + 1):
            black.add((x, y))
    return black


def up_arrow():
    return {(x, 2 * HOT_Y - y) for (x, y) in down_arrow()}


def up_down_arrow():
    black = set()
    for y in range(1, 6):  # upper head, tip at (9, 1)
        half = y - 1
        for x in range(HOT_X - half, HOT_X + half + 1):
            black.add((x, y))
    for y in range(6, 13):  # shaft
        for x in range(HOT_X - 1, HOT_X + 2):
            black.add((x, y))
    for y in range(13, 18):  # lower head, tip at (9, 17)
        half = 17 - y
        for x in range(HOT_X - half, HOT_X + half + 1):
            black.add((x, y))
    return black


def outline(black):
    white = set()
    for (x, y) in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in black and 0 <= p[0] < SIZE and 0 <= p[1] < SIZE:
                    white.add(p)
    return white


def mask_rows(pixels):
    """Packs a set of (x, y) pixels into bottom-up rows of 4 bytes, most significant bit first."""
    rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if (x, y) in pixels:
                bits |= 1 << (31 - x)
        rows.append(struct.pack(">I", bits))
    return b"".join(rows)


def cursor_file(black):
    white = outline(black)
    drawn = black | white
    transparent = {(x, y) for x in range(SIZE) for y in range(SIZE)} - drawn
    # AND 1 and XOR 0: screen shows through; AND 0 and XOR 0: black; AND 0 and XOR 1: white.
    xor_bits = mask_rows(white)
    and_bits = mask_rows(transparent)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, len(xor_bits) + len(and_bits), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + xor_bits + and_bits
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_X, HOT_Y, len(image), 6 + 16)
    return directory + entry + image


def main():
    """Writes the files; with --check, only compares them with what would be written."""
    check = "--check" in sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    stale = []
    for name, shape in (("SelDown.cur", down_arrow()), ("SelUpDown.cur", up_down_arrow()), ("SelUp.cur", up_arrow())):
        path = os.path.join(here, name)
        data = cursor_file(shape)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date: " + ", ".join(stale) + " (run make_cursors.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
