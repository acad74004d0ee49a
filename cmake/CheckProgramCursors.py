#!/usr/bin/env python3
"""Fails unless a Windows program carries the three selection cursors as resources.

Reads the PE file's resource directory (either bitness) and checks that the group cursors
SELDOWN, SELUPDOWN and SELUP exist, each naming one monochrome 32 x 32 image (stored as 32 x 64:
AND and XOR masks) that is present among the file's cursor images.
"""
import struct
import sys

RT_CURSOR = 1
RT_GROUP_CURSOR = 12
NAMES = ("SELDOWN", "SELUPDOWN", "SELUP")


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        sections, = struct.unpack_from("<H", data, coff + 2)
        optional_size, = struct.unpack_from("<H", data, coff + 16)
        optional = coff + 20
        magic, = struct.unpack_from("<H", data, optional)
        directories = optional + (96 if magic == 0x10B else 112)
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("address %#x is in no section" % rva)

    def entries(self, directory):
        """(key, is_directory, offset) of one resource directory; key is a name or an id."""
        base = self.offset(self.rsrc_rva)
        named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
        result = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length, = struct.unpack_from("<H", self.data, at)
                key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            else:
                key = name
            result.append((key, bool(target & 0x80000000), target & 0x7FFFFFFF))
        return result

    def resources(self, type_id):
        """{name or id: bytes of its first language} of one resource type."""
        if not self.rsrc_rva:
            return {}
        base = self.offset(self.rsrc_rva)
        found = {}
        for key, is_dir, target in self.entries(0):
            if key != type_id or not is_dir:
                continue
            for name, name_is_dir, languages in self.entries(target):
                if not name_is_dir:
                    continue
                for _, _, data_entry in self.entries(languages)[:1]:
                    rva, size = struct.unpack_from("<II", self.data, base + data_entry)
                    start = self.offset(rva)
                    found[name] = self.data[start:start + size]
        return found


def check(path):
    pe = Pe(open(path, "rb").read())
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
