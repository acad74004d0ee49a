#!/usr/bin/env python3
"""Writes the seed inputs of the parser fuzz targets into corpus/<target>/ (Python's zipfile
module makes the ZIP seeds). Run from this folder: python3 make_seeds.py

zip             stored.zip (a stored and a deflated entry and a folder), unsafe.zip (../x.txt)
service         reply (an error reply), info (a download info string with a tail)
version_list    list (both versions and the package size)
installer_args  manager (the command line the manager starts the installer with)
slot            request (slot 1 holding a request, texts zero-terminated)
queue_records   edits (one stored text replaced, one count made huge, one value deleted)
"""
import os
import struct
import zipfile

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
# Edits: value index, new type (255 deletes), byte count, bytes.
write("queue_records", "edits",
      bytes([1, 1, 4]) + b"abc\0" + bytes([0, 4, 4]) + struct.pack("<I", 0x7FFFFFFF) + bytes([3, 255, 0]))
