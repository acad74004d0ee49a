#!/usr/bin/env python3
"""Writes the installer test packages with Python's zipfile module (the independent tool that
fixes their bytes), around the fake program built by the tests:
    make_packages.py <FakeProgram.exe> <output folder>

Files made (P is "Tarvenic/Vesk/Download Manager", the program folder three levels deep):
old-program.exe          the fake program + mark b"OLD-VERSION-0001" (the installed manager)
update.veskinstaller     P/VeskDownloadManager.exe (fake program + b"NEW-VERSION-0002", stored),
                         P/VeskDownload.dll (b"new engine library"), P/Update/ (folder entry),
                         P/readme.txt (deflated), P/veskinstaller.exe (b"not the installer"),
                         Tarvenic/Shared/pattern.bin (deflated, 100000 pattern bytes)
traversal.veskinstaller  P/VeskDownloadManager.exe, then ../evil.txt
device.veskinstaller     P/VeskDownloadManager.exe, then P/data/nul.txt (a Windows device name)
noprogram.veskinstaller  P/VeskDownload.dll only
bzip2.veskinstaller      P/VeskDownloadManager.exe, then P/readme.txt compressed with bzip2 (method 12)
notprogram.veskinstaller P/VeskDownloadManager.exe holding b"this is not a program", P/VeskDownload.dll
damaged.veskinstaller    P/VeskDownload.dll, Tarvenic/Shared/pattern.bin whose stored bytes are
                         changed after writing (the CRC no longer matches), P/VeskDownloadManager.exe
unicode.veskinstaller    P/VeskDownloadManager.exe (fake program + NEW mark), P/<NOTES> (UTF-8 names,
                         flagged), P/<HELP>/ (folder entry), P/<HELP>/日本.txt, P/VeskDownload.dll,
                         P/zz last.txt: a later file to fail on
large.veskinstaller      P/VeskDownloadManager.exe (fake program + NEW mark), P/VeskDownload.dll,
                         Tarvenic/Shared/zeros.bin (64 MiB of zero bytes, deflated): more than
                         the small drive of the full-disk test holds
many.veskinstaller       P/VeskDownloadManager.exe (fake program + NEW mark), P/VeskDownload.dll,
                         Tarvenic/Shared/many/f0000.txt to f0999.txt (a few bytes each): their
                         declared sizes fit the small drive, the pages their files take do not
one-*.veskinstaller      P/VeskDownloadManager.exe (fake program + NEW mark), then two entries that are one
                         path on Windows: upper.veskinstaller P/É.dll and P/é.dll, sigma P/Σ.dll and
                         P/σ.dll, zhe P/Ж.dll and P/ж.dll, twice P/VeskDownload.dll twice, filefolder
                         the file P/help then P/help/index.txt, folderfile the other way round
shared.veskinstaller     P/VeskDownloadManager.exe, P/readme.txt, and a central header "P/readme2.txt"
                         added for readme.txt's local header: two entries share their data
workingnames.veskinstaller  P/VeskDownloadManager.exe (fake program + NEW mark), P/VeskDownload.dll,
                         P/VeskDownload.dll.vesknew and P/VESKDOWNLOADMANAGER.EXE.VESKOLD: names like
                         the install step's working names, plain files to install
deep.veskinstaller       P/VeskDownloadManager.exe, then P/a/a/.../a: 16,384 one-letter levels, a path
                         longer than any install writes
<NOTES> is "Übersicht café 日本.txt", <HELP> is "Hilfe für Ñ".
Pattern byte i is B[i % 65521] with B[j] = ((j * 7) ^ (j >> 8)) & 0xFF.
"""
import os
import struct
import sys
import warnings
import zipfile

PERIOD = 65521
BLOCK = bytes(((j * 7) ^ (j >> 8)) & 0xFF for j in range(PERIOD))
STAMP = (2020, 1, 1, 0, 0, 0)
P = "Tarvenic/Vesk/Download Manager/"
OLD_MARK = b"OLD-VERSION-0001"
NEW_MARK = b"NEW-VERSION-0002"
NOTES = "Übersicht café 日本.txt"
HELP = "Hilfe für Ñ/"


def pattern(n):
    return bytes(BLOCK[i % PERIOD] for i in range(n))


def entry(z, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = method
    z.writestr(info, data)


# The packages of the refusals of one-path entries: the entries after the program.
ONE_PATH = {
    "upper": [("É.dll", b"NEW upper"), ("é.dll", b"NEW lower")],
    "sigma": [("Σ.dll", b"NEW capital sigma"), ("σ.dll", b"NEW small sigma")],
    "zhe": [("Ж.dll", b"NEW capital zhe"), ("ж.dll", b"NEW small zhe")],
    "twice": [("VeskDownload.dll", b"new engine library"), ("VeskDownload.dll", b"another engine library")],
    "filefolder": [("help", b"a file named help"), ("help/index.txt", b"new help")],
    "folderfile": [("help/index.txt", b"new help"), ("help", b"a file named help")],
}


def with_shared_entry(data, name, new_name):
    """The archive with one more central header: a copy of name's, under new_name. Both then
    point at one local header and its data."""
    end = len(data) - 22
    count, size, offset = struct.unpack("<10xHII2x", data[end:])
    pos = offset
    while pos < offset + size:
        n, m, k = struct.unpack("<HHH", data[pos + 28:pos + 34])
        length = 46 + n + m + k
        if data[pos + 46:pos + 46 + n] == name.encode():
            header = data[pos:pos + 28] + struct.pack("<H", len(new_name.encode())) + data[pos + 30:pos + 46]
            added = header + new_name.encode() + data[pos + 46 + n:pos + length]
        pos += length
    directory = data[offset:offset + size] + added
    record = data[end:end + 8] + struct.pack("<HHII", count + 1, count + 1, len(directory), offset) + b"\0\0"
    return data[:offset] + directory + record


def main():
    program_file, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(program_file, "rb") as f:
        program = f.read()
    with open(os.path.join(out, "old-program.exe"), "wb") as f:
        f.write(program + OLD_MARK)

    with zipfile.ZipFile(os.path.join(out, "update.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "VeskDownload.dll", b"new engine library")
        entry(z, P + "Update/", b"", zipfile.ZIP_STORED)
        entry(z, P + "readme.txt", "Vesk Download Manager, new version\r\n" * 20)
        entry(z, P + "veskinstaller.exe", b"not the installer")
        entry(z, "Tarvenic/Shared/pattern.bin", pattern(100000))

    with zipfile.ZipFile(os.path.join(out, "traversal.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, "../evil.txt", b"outside\r\n")

    with zipfile.ZipFile(os.path.join(out, "device.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "data/nul.txt", b"to the device\r\n")

    with zipfile.ZipFile(os.path.join(out, "bzip2.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "readme.txt", "Vesk Download Manager, new version\r\n" * 20, zipfile.ZIP_BZIP2)

    with zipfile.ZipFile(os.path.join(out, "noprogram.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownload.dll", b"new engine library")

    with zipfile.ZipFile(os.path.join(out, "notprogram.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", b"this is not a program", zipfile.ZIP_STORED)
        entry(z, P + "VeskDownload.dll", b"new engine library")

    with zipfile.ZipFile(os.path.join(out, "unicode.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + NOTES, "new notes: café über 日本\r\n".encode())
        entry(z, P + HELP, b"", zipfile.ZIP_STORED)
        entry(z, P + HELP + "日本.txt", "help in a new folder\r\n".encode())
        entry(z, P + "VeskDownload.dll", b"new engine library")
        entry(z, P + "zz last.txt", b"the last file\r\n")

    with zipfile.ZipFile(os.path.join(out, "large.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "VeskDownload.dll", b"new engine library")
        entry(z, "Tarvenic/Shared/zeros.bin", bytes(64 << 20))

    with zipfile.ZipFile(os.path.join(out, "many.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "VeskDownload.dll", b"new engine library")
        for i in range(1000):
            entry(z, "Tarvenic/Shared/many/f%04d.txt" % i, b"file %d" % i, zipfile.ZIP_STORED)

    # zipfile warns of a name written twice, and writes it.
    warnings.simplefilter("ignore", UserWarning)
    for name, entries in ONE_PATH.items():
        with zipfile.ZipFile(os.path.join(out, "one-" + name + ".veskinstaller"), "w") as z:
            entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
            for path, data in entries:
                entry(z, P + path, data)

    shared = os.path.join(out, "shared.veskinstaller")
    with zipfile.ZipFile(shared, "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "readme.txt", "Vesk Download Manager, new version\r\n" * 20)
    with open(shared, "rb") as f:
        data = f.read()
    with open(shared, "wb") as f:
        f.write(with_shared_entry(data, P + "readme.txt", P + "readme2.txt"))

    with zipfile.ZipFile(os.path.join(out, "workingnames.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "VeskDownload.dll", b"new engine library")
        entry(z, P + "VeskDownload.dll.vesknew", b"a file named like a staged file")
        entry(z, P + "VESKDOWNLOADMANAGER.EXE.VESKOLD", b"a file named like a backup")

    with zipfile.ZipFile(os.path.join(out, "deep.veskinstaller"), "w") as z:
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
        entry(z, P + "/".join(["a"] * 16384), b"too deep")

    damaged = os.path.join(out, "damaged.veskinstaller")
    marker = b"DAMAGE-ME-" * 100
    with zipfile.ZipFile(damaged, "w") as z:
        entry(z, P + "VeskDownload.dll", b"new engine library")
        entry(z, "Tarvenic/Shared/pattern.bin", marker, zipfile.ZIP_STORED)
        entry(z, P + "VeskDownloadManager.exe", program + NEW_MARK, zipfile.ZIP_STORED)
    with open(damaged, "rb") as f:
        data = f.read()
    at = data.index(marker)
    with open(damaged, "wb") as f:
        f.write(data[:at] + b"X" + data[at + 1:])


if __name__ == "__main__":
    main()
