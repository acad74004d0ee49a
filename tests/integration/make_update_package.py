#!/usr/bin/env python3
"""Writes the update package of the end-to-end tests with Python's zipfile module:
    make_update_package.py <next program.exe> <engine library.dll> <output package>

The package holds, below the folder three levels above the program folder
("Tarvenic/Vesk/Download Manager/"):
  VeskDownloadManager.exe   the program built with a higher version (deflated)
  VeskDownload.dll          the engine library followed by NEW_ENGINE_MARK (stored), so that a
                            replaced library can be told from the one it replaces
"""
import sys
import zipfile

PROGRAM_FOLDER = "Tarvenic/Vesk/Download Manager/"
NEW_ENGINE_MARK = b"NEW-ENGINE-LIBRARY-0002"
STAMP = (2020, 1, 1, 0, 0, 0)


def entry(z, name, data, method):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = method
    z.writestr(info, data)


def main():
    program, library, out = sys.argv[1:4]
    with open(program, "rb") as f:
        program_bytes = f.read()
    with open(library, "rb") as f:
        library_bytes = f.read() + NEW_ENGINE_MARK
    with zipfile.ZipFile(out, "w") as z:
        entry(z, PROGRAM_FOLDER + "VeskDownloadManager.exe", program_bytes, zipfile.ZIP_DEFLATED)
        entry(z, PROGRAM_FOLDER + "VeskDownload.dll", library_bytes, zipfile.ZIP_STORED)


if __name__ == "__main__":
    main()
