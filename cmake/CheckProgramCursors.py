#!/usr/bin/env python3
"""Fails unless a Windows program carries the three selection cursors as resources.

Reads the PE file's resource directory (either bitness) and checks that the group cursors
SELDOWN, SELUPDOWN and SELUP exist, each naming one monochrome 32 x 32 image (stored as 32 x 64:
AND and XOR masks) that is present among the file's cursor images.
"""
import struct
import sys

from PeFile import Pe, RT_CURSOR, RT_GROUP_CURSOR, read_file

NAMES = ("SELDOWN", "SELUPDOWN", "SELUP")


def check(path):
    pe = Pe(read_file(path))
    groups = pe.resources(RT_GROUP_CURSOR)
    images = pe.resources(RT_CURSOR)
    problems = []
    for name in NAMES:
        group = groups.get(name)
        if group is None:
            problems.append("no group cursor %s" % name)
            continue
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        if kind != 2 or count != 1:
            problems.append("%s is not one cursor image (type %d, count %d)" % (name, kind, count))
            continue
        width, height, planes, bits, size, image_id = struct.unpack_from("<HHHHIH", group, 6)
        if (width, height, bits) != (32, 64, 1):
            problems.append("%s is %dx%d at %d bits, not a monochrome 32 x 32 cursor" % (name, width, height // 2, bits))
        if image_id not in images:
            problems.append("%s names cursor image %d, which the file lacks" % (name, image_id))
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: CheckProgramCursors.py <program.exe>", file=sys.stderr)
        return 2
    try:
        problems = check(sys.argv[1])
    except (OSError, ValueError, struct.error) as error:
        problems = ["cannot read the resources: %s" % error]
    for problem in problems:
        print("%s: %s" % (sys.argv[1], problem), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
