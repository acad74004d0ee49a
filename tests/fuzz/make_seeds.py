#!/usr/bin/env python3
"""Writes the seed inputs of the parser fuzz targets into corpus/<target>/ (Python's zipfile
module makes the ZIP seeds). Run from this folder: python3 make_seeds.py

zip             stored.zip (a stored and a deflated entry and a folder), unsafe.zip (../x.txt),
                names.zip ("./" and a UTF-8 name), padded.zip (stored.zip padded with zeros to a
                10,240-byte block, as bsdtar writes to a pipe), zip64.zip (ZIP64 extra fields and
                end records, written here as Python writes them only above the 32-bit limits),
                zip64-disk-markers.zip (the same with 0xFFFF in the classic end record's disk
                numbers too), one-path.zip ("É.txt" and "é.txt"), shared.zip (two entries on one
                local header: the data of a zip bomb's entries overlaps)
service         reply (an error reply), info (a download info string with a tail)
version_list    list (both versions and the package size)
installer_args  manager (the command line the manager starts the installer with)
slot            request (slot 1 holding a request, texts zero-terminated)
queue_records   stored states and queues to write over them (see queue_seed below): moved,
                copy, equal, leftovers, damaged, incomplete, emptied. Two more are kept as they
                were found by fuzzing, not written here: cut-loses-a-failed-item and
                shared-serial-duplicate.

The queue records target reads its input with libFuzzer's FuzzedDataProvider, which takes numbers
from the end of the input and byte strings from its front; Provider below writes such inputs.
"""
import base64
import os
import struct
import zipfile
import zlib

STAMP = (2020, 1, 1, 0, 0, 0)


def write(target, name, data):
    os.makedirs(os.path.join("corpus", target), exist_ok=True)
    with open(os.path.join("corpus", target, name), "wb") as f:
        f.write(data)


def zip_seed(name, entries):
    path = os.path.join("corpus", "zip", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for entry, data, method in entries:
            info = zipfile.ZipInfo(entry, STAMP)
            info.compress_type = method
            z.writestr(info, data)


zip_seed("stored.zip", [("a.txt", b"stored text\r\n", zipfile.ZIP_STORED),
                        ("d/", b"", zipfile.ZIP_STORED),
                        ("d/b.txt", b"deflated text " * 20, zipfile.ZIP_DEFLATED)])
zip_seed("unsafe.zip", [("../x.txt", b"outside", zipfile.ZIP_DEFLATED)])
zip_seed("names.zip", [("./", b"", zipfile.ZIP_STORED),
                       ("sub/caf\u00e9 \u65e5\u672c.txt", b"accents and CJK", zipfile.ZIP_DEFLATED)])
with open(os.path.join("corpus", "zip", "stored.zip"), "rb") as f:
    stored = f.read()
write("zip", "padded.zip", stored + bytes(10240 - len(stored) % 10240))


def zip64_seed(file_name, name, data, disk=0):
    """One stored entry with its sizes and offset in ZIP64 extra fields, and ZIP64 end records;
    the 32-bit fields hold markers."""
    crc = zlib.crc32(data)
    marker = 0xFFFFFFFF
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, crc, marker, marker, len(name), 20)
    local += name + struct.pack("<HHQQ", 1, 16, len(data), len(data)) + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, 0, 0, 0, 0x21, crc, marker, marker,
                          len(name), 28, 0, 0, 0, 0, marker)
    central += name + struct.pack("<HHQQQ", 1, 24, len(data), len(data), 0)
    end64 = len(local) + len(central)
    records = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), len(local))
    records += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
    records += struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, 0xFFFF, 0xFFFF, marker, marker, 0)
    write("zip", file_name, local + central + records)


zip64_seed("zip64.zip", b"big.bin", b"ZIP64 entry data\r\n" * 4)
zip64_seed("zip64-disk-markers.zip", b"big.bin", b"ZIP64 entry data\r\n" * 4, 0xFFFF)
zip_seed("one-path.zip", [("\u00c9.txt", b"upper", zipfile.ZIP_STORED), ("\u00e9.txt", b"lower", zipfile.ZIP_STORED)])
write("zip", "shared.zip", base64.b64decode(
    "UEsDBBQAAAAAAAAAIQAn2uw3BQAAAAUAAAAFAAAAYS50eHR0ZXh0ClBLAQIeAxQAAAAAAAAAIQAn2uw3BQAAAAUAAAAFAAAAAAAAAAAA"
    "AAAAAAAAAABhLnR4dFBLAQIeAxQAAAAAAAAAIQAn2uw3BQAAAAUAAAAFAAAAAAAAAAAAAAAAAAAAAABiLnR4dFBLBQYAAAAAAgACAGYA"
    "AAAoAAAAAAA="))

write("service", "reply", b"ERRCODE=503&ERRMSG=Service+temporarily+unavailable")
write("service", "info", b"Samples|Spring|Orbalune Sample Pack|0|6144|0;tail")
write("version_list", "list",
      b"VeskDownload.dll=1.0.0.0\r\nVeskDownloadManager.exe = 1.1.0.0\r\nFILESIZE=123456\r\n")
write("installer_args", "manager",
      b'"C:\\P\\veskinstaller.exe" "C:\\P\\Update\\downloader.veskinstaller" -invisible '
      b'-startfile "VeskDownloadManager.exe" -wait 700 -veskpath "C:\\A\\"')


def text(s):
    return s.encode().ljust(1025, b"\0")


write("slot", "request", struct.pack("<iI8x", 7, 11) + text("http://127.0.0.1/a.bin") +
      text("C:\\dl\\a.bin") + text("One|Two|Name|0|12|0") + text("C:\\Host::Sub") + b"\0" * 4)


class Provider:
    """Writes an input that FuzzedDataProvider reads back as the numbers and byte strings given,
    in the same order."""

    def __init__(self):
        self.front = b""
        self.numbers = []  # bytes in the order they are consumed, from the end of the input

    def number(self, value, low, high):
        span = high - low
        assert low <= value <= high
        digits = []
        offset = 0
        while offset < 64 and (span >> offset) > 0:
            digits.append(((value - low) >> offset) & 0xFF)
            offset += 8
        # The first byte consumed is the most significant one.
        self.numbers.extend(reversed(digits))

    def bytes(self, data, most):
        self.number(len(data), 0, most)
        self.front += data

    def data(self):
        return self.front + bytes(reversed(self.numbers))


# Records as the target describes them: (name 0-5, variant bits, status). Variant bits: 1 another
# URL, 2 upper-case info, 4 a sub-folder, 8 host folder with backslash, 16 without, 32 account
# removed, 64 an error text (ended records).
def record(p, name, variant=0, status=0, any_status=True):
    p.number(name, 0, 5)
    p.number(variant, 0, 255)
    if any_status:
        p.number(status, -1, 6)
    else:
        p.number([0, 2, 3, 4].index(status), 0, 3)


VALUES = ["URL", "Destination", "Info", "SubPath", "Flags", "Status", "Error", "VeskPath", "AccountRemoved", "Id"]
MOST_SERIAL = 4


# stored: list of (name, variant, status, serial, damage) with serial 0 for none (a record of an
# earlier version) and damage None or (missing value names, replaced value or None: (name, type,
# bytes)); count: number, None (no count) or bytes of another
# type; target: list of (name, variant, status); cut: store operations allowed, -1 for none.
def queue_seed(file, stored, count, target, cut):
    p = Provider()
    p.number(len(stored), 0, 10)
    for name, variant, status, serial, damage in stored:
        record(p, name, variant, status)
        p.number(serial, 0, MOST_SERIAL)
        if damage is None:
            p.number(1, 0, 3)
            continue
        p.number(0, 0, 3)
        missing, replaced = damage
        p.number(sum(1 << VALUES.index(v) for v in missing), 0, 0xFFFF)
        p.number(1 if replaced else 0, 0, 255)
        if replaced:
            value, kind, data = replaced
            p.number(VALUES.index(value), 0, len(VALUES) - 1)
            p.number(kind, 0, 11)
            p.bytes(data, 12)
    if count is None:
        p.number(0, 0, 7)
    elif isinstance(count, bytes):
        p.number(1, 0, 7)
        p.bytes(count, 6)
        p.number(3, 0, 11)  # a binary value
    else:
        p.number(2, 0, 7)
        p.number(count, -1, len(stored) + 2)
    p.number(len(target), 0, 10)
    for name, variant, status in target:
        record(p, name, variant, status, any_status=False)
    p.number(cut, -1, 300)
    write("queue_records", file, p.data())


# A waiting item moves ahead of two others and an ended one stays; written whole.
queue_seed("moved", [(0, 0, 0, 1, None), (1, 0, 0, 2, None), (2, 0, 0, 3, None), (3, 64, 2, 4, None)], 4,
           [(2, 0, 0), (0, 0, 0), (1, 0, 0), (3, 64, 2)], -1)
# What a cut-short move leaves: the cycle's copy of item 1 above the others, inside the count, with
# its record's serial; the items change places again and the write is cut after a few operations.
queue_seed("copy", [(1, 0, 0, 2, None), (0, 0, 0, 1, None), (2, 8, 1, 3, None), (1, 0, 0, 2, None)], 4,
           [(0, 0, 0), (1, 0, 0), (2, 8, 0)], 12)
# Two equal waiting items and two equal ended ones, each with a serial of its own, and a third
# request for the first item; they turn round.
queue_seed("equal", [(0, 0, 0, 1, None), (0, 0, 0, 2, None), (3, 64, 2, 3, None), (3, 64, 2, 4, None)], 4,
           [(3, 64, 2), (0, 0, 0), (3, 64, 2), (0, 0, 0), (0, 0, 0)], 20)
# Leftovers of a shrunk queue above the count, one record without its URL, one in upper case; the
# records of an earlier version, without serials.
queue_seed("leftovers", [(0, 2, 0, 0, None), (1, 0, 0, 0, (["URL"], None)), (2, 0, 4, 0, None),
                         (3, 0, 0, 0, None), (4, 0, 3, 0, None)], 2,
           [(3, 0, 0), (0, 0, 0), (5, 4, 0), (4, 0, 3)], 30)
# Damaged records: one holds its flags as text, one misses its error text, one its serial and one
# holds its serial as text, and the count is larger than the records there.
queue_seed("damaged", [(0, 0, 0, 1, ([], ("Flags", 1, b"7\0"))), (1, 64, 2, 2, (["Error"], None)),
                       (2, 32, 0, 3, (["Id"], None)), (3, 0, 0, 4, ([], ("Id", 1, b"4\0")))], 6,
           [(2, 32, 0), (1, 64, 2), (3, 0, 0), (0, 0, 0)], 40)
# A record that reads although its flags are missing changes places with the one after it.
queue_seed("incomplete", [(0, 0, 0, 1, (["Flags"], None)), (1, 0, 0, 2, None)], 2, [(1, 0, 0), (0, 0, 0)], 8)
# A count of another type reads as no queue; everything goes.
queue_seed("emptied", [(0, 0, 0, 1, None), (1, 0, 2, 0, None)], b"\x02\x00", [], -1)
