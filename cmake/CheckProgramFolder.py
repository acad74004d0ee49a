#!/usr/bin/env python3
"""Fails unless a program folder holds what Windows users get, ready to ship.

  CheckProgramFolder.py <program folder> <debug file folder>

The folder holds exactly the manager, its engine library and the installer. Each file carries no
debug sections and no symbol table, its version resource with its own file name, and a debug link
to "<file>.debug" in the debug file folder whose checksum matches that file, which holds the
debug information. Each program carries its manifest with the execution level and the supported
Windows versions below; the manager also its common controls and its three selection cursors.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import CheckProgramCursors
from PeFile import Pe, RT_MANIFEST, RT_VERSION, read_file, version_strings

# file name: (execution level or None for a library, needs common controls and cursors)
EXPECTED = {
    "VeskDownloadManager.exe": ("asInvoker", True),
    "VeskDownload.dll": (None, False),
    "veskinstaller.exe": ("asInvoker", False),
}
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
DEBUG_INFORMATION = (".debug_info", ".debug_line")


def check_sections(pe):
    problems = ["debug section %s" % s.name for s in pe.sections if s.name.startswith((".debug", ".zdebug"))]
    if pe.symbol_count:
        problems.append("a symbol table of %d entries" % pe.symbol_count)
    return problems


def check_version(pe, name):
    blocks = pe.resources(RT_VERSION)
    if 1 not in blocks:
        return ["no version resource"]
    strings = version_strings(blocks[1])
    problems = []
    if not strings.get("FileVersion"):
        problems.append("the version resource has no FileVersion")
    if strings.get("OriginalFilename", "").lower() != name.lower():
        problems.append("the version resource names %r, not %s" % (strings.get("OriginalFilename"), name))
    return problems


def check_manifest(manifest, level, common_controls):
    """Problems of a program's manifest text (None when the program has none)."""
    if manifest is None:
        return ["no application manifest"]
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        return ["the manifest is not well-formed XML: %s" % error]
    problems = []
    levels = root.findall("%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                          % (ASM_V3, ASM_V3, ASM_V3, ASM_V3))
    if len(levels) != 1:
        problems.append("the manifest has %d execution levels, not one" % len(levels))
    elif (levels[0].get("level"), levels[0].get("uiAccess")) != (level, "false"):
        problems.append("the manifest asks for level %r with uiAccess %r, not %r without it"
                        % (levels[0].get("level"), levels[0].get("uiAccess"), level))
    listed = {entry.get("Id", "").lower() for entry in root.iter(COMPATIBILITY + "supportedOS")}
    for guid, version in SUPPORTED_OS.items():
        if guid not in listed:
            problems.append("the manifest does not declare %s" % version)
    dependencies = {identity.get("name") for identity in
                    root.findall("%sdependency/%sdependentAssembly/%sassemblyIdentity" % (ASM_V1, ASM_V1, ASM_V1))}
    if common_controls and "Microsoft.Windows.Common-Controls" not in dependencies:
        problems.append("the manifest does not ask for the common controls version 6")
    return problems


def check_debug_link(pe, name, symbols):
    link = pe.section_data(".gnu_debuglink")
    if link is None:
        return ["no debug link"]
    end = link.find(b"\0")
    if end < 0 or len(link) < ((end + 4) & ~3) + 4:
        return ["the debug link is damaged"]
    target = link[:end].decode("latin-1")
    crc, = struct.unpack_from("<I", link, (end + 4) & ~3)
    if target != name + ".debug":
        return ["the debug link names %r, not %s.debug" % (target, name)]
    path = os.path.join(symbols, target)
    if not os.path.isfile(path):
        return ["its debug file %s is missing" % path]
    data = read_file(path)
    if zlib.crc32(data) != crc:
        return ["its debug file %s is not the one it was linked with (checksum)" % path]
    sections = {s.name for s in Pe(data).sections}
    return ["its debug file %s has no %s section" % (path, s) for s in DEBUG_INFORMATION if s not in sections]


def check_file(path, symbols):
    name = os.path.basename(path)
    level, is_manager = EXPECTED[name]
    try:
        pe = Pe(read_file(path))
        problems = check_sections(pe) + check_version(pe, name) + check_debug_link(pe, name, symbols)
        if level is not None:
            problems += check_manifest(pe.resources(RT_MANIFEST).get(1), level, is_manager)
        if is_manager:
            problems += CheckProgramCursors.check(path)
    except (OSError, ValueError, struct.error) as error:
        return ["cannot be read: %s" % error]
    return problems


def check_folder(folder, symbols):
    """[(file, problem)] of a program folder; empty when it is ready to ship."""
    if not os.path.isdir(folder):
        return [(folder, "no such folder")]
    present = set(os.listdir(folder))
    problems = [(name, "missing") for name in sorted(set(EXPECTED) - present)]
    problems += [(name, "does not belong in the program folder") for name in sorted(present - set(EXPECTED))]
    for name in sorted(set(EXPECTED) & present):
        problems += [(name, problem) for problem in check_file(os.path.join(folder, name), symbols)]
    return problems


def main():
    if len(sys.argv) != 3:
        print("usage: CheckProgramFolder.py <program folder> <debug file folder>", file=sys.stderr)
        return 2
    problems = check_folder(sys.argv[1], sys.argv[2])
    for name, problem in problems:
        print("%s: %s" % (os.path.join(sys.argv[1], name), problem), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
