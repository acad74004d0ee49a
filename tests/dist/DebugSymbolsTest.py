#!/usr/bin/env python3
"""Addresses of the stripped programs resolve to their functions and lines through the debug files.

As with a crash report: the shipped program, its debug file put beside it, and the toolchain's
addr2line. Environment: VESK_CMAKE_DIR, VESK_DIST_DIR, VESK_SYMBOLS_DIR, VESK_SOURCE_DIR,
VESK_ADDR2LINE, VESK_NM, VESK_UNSTRIPPED_MANAGER.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["VESK_CMAKE_DIR"])
from PeFile import Pe, read_file  # noqa: E402

DIST = os.environ["VESK_DIST_DIR"]
SYMBOLS = os.environ["VESK_SYMBOLS_DIR"]
SOURCE = os.environ["VESK_SOURCE_DIR"]
ADDR2LINE = os.environ["VESK_ADDR2LINE"]
NM = os.environ["VESK_NM"]
UNSTRIPPED_MANAGER = os.environ["VESK_UNSTRIPPED_MANAGER"]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def symbol_address(debug_file, function):
    """The address of a function's code symbol, from nm of the debug file."""
    for line in run(NM, "-C", debug_file).splitlines():
        address, kind, name = line.split(" ", 2) if line.count(" ") >= 2 else ("", "", "")
        if kind in ("T", "t") and name.startswith(function + "(") and not name.endswith("[clone .cold]"):
            return int(address, 16)
    raise AssertionError("%s has no code symbol %s" % (debug_file, function))


def export_address(program, name):
    """The address of an export, read from the stripped program itself."""
    pe = Pe(read_file(program))
    return pe.image_base + pe.exports()[name]


def code(program, address):
    pe = Pe(read_file(program))
    return pe.read(address - pe.image_base, 64)


class DebugSymbols(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vesk-symbols-")

    def tearDown(self):
        shutil.rmtree(self.work)

    def resolve(self, program, address):
        """(function, file, line) of the outermost function at an address of the program."""
        lines = run(ADDR2LINE, "-f", "-i", "-C", "-e", program, "%#x" % address).splitlines()
        self.assertGreaterEqual(len(lines), 2, lines)
        function, location = lines[-2], lines[-1]
        match = re.fullmatch(r"(.*):(\d+)(?: \(discriminator \d+\))?", location)
        self.assertIsNotNone(match, location)
        return function, match.group(1), int(match.group(2))

    def test_addresses_resolve_through_the_debug_link(self):
        # (program, its function, the source file that defines it, where the address comes from)
        manager = os.path.join(DIST, "VeskDownloadManager.exe")
        engine = os.path.join(DIST, "VeskDownload.dll")
        cases = [
            ("VeskDownloadManager.exe", "ParseCommandLine", "src/app/CommandLine.cpp",
             symbol_address(os.path.join(SYMBOLS, "VeskDownloadManager.exe.debug"), "ParseCommandLine")),
            ("VeskDownload.dll", "addinstance", "peers/engine/Engine.cpp", export_address(engine, "addinstance")),
        ]
        for name, function, source, address in cases:
            with self.subTest(name):
                program = os.path.join(self.work, name)
                shutil.copy(os.path.join(DIST, name), program)
                # The stripped program alone names nothing.
                found, _, _ = self.resolve(program, address)
                self.assertEqual(found, "??")
                # With its debug file beside it, as the debug link expects.
                shutil.copy(os.path.join(SYMBOLS, name + ".debug"), self.work)
                found, file, line = self.resolve(program, address)
                # The i686 addr2line prints C++ names mangled and one underscore short ("Z16Parse..."),
                # and stdcall names with their argument size ("addinstance@4").
                self.assertRegex(found, r"^(Z\d+)?%s(\(|[A-Z]|@\d+$|$)" % function)
                self.assertTrue(os.path.normpath(file).endswith(os.path.normpath(source)), file)
                with open(os.path.join(SOURCE, source), encoding="utf-8") as f:
                    text = f.read().splitlines()
                self.assertIn(function, text[line - 1], "line %d of %s" % (line, source))
                # A debug file that is not the program's own is refused by its checksum.
                with open(os.path.join(self.work, name + ".debug"), "ab") as f:
                    f.write(b"\0")
                self.assertEqual(self.resolve(program, address)[0], "??")
        # The manager's code at the address is the code that was linked: stripping moved nothing.
        self.assertEqual(code(manager, cases[0][3]), code(UNSTRIPPED_MANAGER, cases[0][3]))


if __name__ == "__main__":
    unittest.main()
