#!/usr/bin/env python3
"""Prints the runs of WindowsUpper.cpp's table: how Windows upper-cases each UTF-16 code unit
when it compares file names. Made with Python's unicodedata (the Unicode version it reports is
printed too): a code unit maps to its simple upper case (the one-character upper case, else the
one-character title case) when that maps back to it in lower case; so "ς" (final sigma), "ı"
(dotless i), "ſ" (long s) and "µ" (micro) keep their own case, as CompareStringOrdinal treats them.
    make_windows_upper.py > runs.txt
Each run is {first, last, delta, step}: the code units first, first + step, ... last map to
themselves plus delta. Checked against CompareStringOrdinal by WindowsUpperTest under Wine.
"""
import unicodedata


def upper(c):
    ch = chr(c)
    u = ch.upper()
    if len(u) != 1:
        u = ch.title()
    if len(u) != 1 or u == ch or ord(u) > 0xFFFF or u.lower() != ch:
        return c
    return ord(u)


def main():
    runs = []
    for c in range(0x10000):
        if 0xD800 <= c < 0xE000:
            continue
        u = upper(c)
        if u == c:
            continue
        delta = u - c
        if runs:
            first, last, d, step = runs[-1]
            if d == delta and c - last in (1, 2) and step in (0, c - last):
                runs[-1] = [first, c, d, c - last]
                continue
        runs.append([c, c, delta, 0])
    print("// Unicode %s, %d runs" % (unicodedata.unidata_version, len(runs)))
    for first, last, delta, step in runs:
        print("    {0x%04X, 0x%04X, %d, %d}," % (first, last, delta, max(step, 1)))


if __name__ == "__main__":
    main()
