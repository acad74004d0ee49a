"""Reads the parts of a Windows PE file (either bitness) that the build's checks look at.

Sections (with long names resolved through the COFF string table), the resource directory,
the export table and the bytes behind an address. Every offset is bounded: a damaged file
raises ValueError or struct.error, never reads past its end unnoticed.
"""
import struct

RT_CURSOR = 1
RT_GROUP_CURSOR = 12
RT_VERSION = 16
RT_MANIFEST = 24


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class Section:
    def __init__(self, name, va, vsize, raw, raw_size):
        self.name = name
        self.va = va
        self.vsize = vsize
        self.raw = raw
        self.raw_size = raw_size


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        count, = struct.unpack_from("<H", data, coff + 2)
        self.symbol_table, self.symbol_count = struct.unpack_from("<II", data, coff + 8)
        optional_size, = struct.unpack_from("<H", data, coff + 16)
        optional = coff + 20
        magic, = struct.unpack_from("<H", data, optional)
        if magic == 0x10B:
            self.image_base, = struct.unpack_from("<I", data, optional + 28)
            directories = optional + 96
        elif magic == 0x20B:
            self.image_base, = struct.unpack_from("<Q", data, optional + 24)
            directories = optional + 112
        else:
            raise ValueError("unknown optional header magic %#x" % magic)
        self.export_rva, self.export_size = struct.unpack_from("<II", data, directories)
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
        table = optional + optional_size
        self.sections = []
        for i in range(count):
            at = table + 40 * i
            raw_name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append(Section(self.long_name(raw_name), va, vsize, raw, raw_size))

    def long_name(self, name):
        """A section name; "/<n>" names are offsets into the COFF string table after the symbols."""
        if not name.startswith("/"):
            return name
        if not name[1:].isdigit() or not self.symbol_table:
            raise ValueError("section name %r points into a string table the file lacks" % name)
        strings = self.symbol_table + 18 * self.symbol_count
        start = strings + int(name[1:])
        end = self.data.find(b"\0", start)
        if start >= len(self.data) or end < 0:
            raise ValueError("section name %r lies outside the file" % name)
        return self.data[start:end].decode("latin-1")

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def section_of(self, rva):
        return next((s for s in self.sections if s.va <= rva < s.va + max(s.vsize, s.raw_size)), None)

    def offset(self, rva):
        s = self.section_of(rva)
        if s is None:
            raise ValueError("address %#x is in no section" % rva)
        if rva - s.va >= s.raw_size:
            raise ValueError("address %#x has no bytes in the file" % rva)
        return s.raw + rva - s.va

    def read(self, rva, size):
        start = self.offset(rva)
        if start + size > len(self.data):
            raise ValueError("%d bytes at %#x run past the end of the file" % (size, rva))
        return self.data[start:start + size]

    def section_data(self, name):
        s = self.section(name)
        if s is None:
            return None
        return self.data[s.raw:s.raw + min(s.vsize or s.raw_size, s.raw_size)]

    def exports(self):
        """{name: rva} of the export table."""
        if not self.export_rva:
            return {}
        base = self.offset(self.export_rva)
        functions, names = struct.unpack_from("<II", self.data, base + 20)
        address_table, name_table, ordinal_table = struct.unpack_from("<III", self.data, base + 28)
        result = {}
        for i in range(names):
            name_rva, = struct.unpack_from("<I", self.data, self.offset(name_table) + 4 * i)
            ordinal, = struct.unpack_from("<H", self.data, self.offset(ordinal_table) + 2 * i)
            if ordinal >= functions:
                raise ValueError("export %d names function %d of %d" % (i, ordinal, functions))
            start = self.offset(name_rva)
            name = self.data[start:self.data.index(b"\0", start)].decode("latin-1")
            result[name], = struct.unpack_from("<I", self.data, self.offset(address_table) + 4 * ordinal)
        return result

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
                    found[name] = self.read(rva, size)
        return found


def version_strings(block):
    """{key: text} of every string table in a version resource (VS_VERSIONINFO)."""

    def node(at, end):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        if length < 6 or at + length > end:
            raise ValueError("version resource node at %d has length %d" % (at, length))
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
            if key_end >= at + length:
                raise ValueError("version resource key at %d is not terminated" % at)
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        # wValueLength counts characters for text values (kind 1), bytes otherwise.
        value_size = value_length * 2 if kind == 1 else value_length
        value = block[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        return key, value, kind, children_at, at + length

    def walk(at, end, depth, found):
        while at + 6 <= end:
            key, value, kind, children, next_at = node(at, end)
            if depth == 3 and kind == 1:
                found[key] = value.decode("utf-16-le").rstrip("\0")
            walk(children, next_at, depth + 1, found)
            at = (next_at + 3) & ~3
        return found

    key, _, _, children, end = node(0, len(block))
    if key != "VS_VERSION_INFO":
        raise ValueError("the version resource starts with %r, not VS_VERSION_INFO" % key)
    found = {}
    at = children
    while at + 6 <= end:
        child, _, _, grandchildren, next_at = node(at, end)
        if child == "StringFileInfo":
            walk(grandchildren, next_at, 2, found)
        at = (next_at + 3) & ~3
    return found
