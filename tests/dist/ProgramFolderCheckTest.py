#!/usr/bin/env python3
"""The program folder's check: the built folder passes, and every fault planted in a copy fails it.

Environment: VESK_CMAKE_DIR (the check's folder), VESK_DIST_DIR, VESK_SYMBOLS_DIR (the built
folder and its debug files), VESK_UNSTRIPPED_MANAGER (the manager as linked, with its debug
information).
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["VESK_CMAKE_DIR"])
import CheckProgramFolder  # noqa: E402
from PeFile import Pe, read_file  # noqa: E402

DIST = os.environ["VESK_DIST_DIR"]
SYMBOLS = os.environ["VESK_SYMBOLS_DIR"]
UNSTRIPPED_MANAGER = os.environ["VESK_UNSTRIPPED_MANAGER"]

MANAGER = "VeskDownloadManager.exe"
ENGINE = "VeskDownload.dll"
INSTALLER = "veskinstaller.exe"

LEVEL = '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
COMMON_CONTROLS = ('<dependency><dependentAssembly><assemblyIdentity type="win32" '
                   'name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" '
                   'publicKeyToken="6595b64144ccf1df" language="*"/></dependentAssembly></dependency>')
WINDOWS_7 = '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>'
WINDOWS_8 = '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>'
WINDOWS_81 = '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>'
WINDOWS_10 = '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'


def manifest(level=LEVEL, dependencies=COMMON_CONTROLS, systems=(WINDOWS_7, WINDOWS_8, WINDOWS_81, WINDOWS_10)):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
            '<assemblyIdentity type="win32" name="Test" version="1.0.0.0"/>' + dependencies +
            '<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>' + level +
            '</requestedPrivileges></security></trustInfo>'
            '<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>' + "".join(systems) +
            '</application></compatibility></assembly>').encode()


class ManifestCheck(unittest.TestCase):
    def test_manifests(self):
        # (what, manifest text, level asked for, common controls needed, a problem it must report)
        cases = [
            ("the manager's manifest", manifest(), "asInvoker", True, None),
            ("the installer's manifest", manifest(dependencies=""), "asInvoker", False, None),
            ("no manifest", None, "asInvoker", False, "no application manifest"),
            ("not XML", b"<assembly>", "asInvoker", False, "not well-formed"),
            ("no execution level", manifest(level=""), "asInvoker", True, "0 execution levels"),
            ("two execution levels", manifest(level=LEVEL + LEVEL), "asInvoker", True, "2 execution levels"),
            ("raised to administrator", manifest(level=LEVEL.replace("asInvoker", "requireAdministrator")),
             "asInvoker", True, "'requireAdministrator'"),
            ("highest available", manifest(level=LEVEL.replace("asInvoker", "highestAvailable")),
             "asInvoker", True, "'highestAvailable'"),
            ("user-interface access", manifest(level=LEVEL.replace("false", "true")), "asInvoker", True,
             "uiAccess 'true'"),
            ("level outside trustInfo's namespace", manifest().replace(b"asm.v3", b"asm.v9"), "asInvoker", True,
             "0 execution levels"),
            ("Windows 7 left out", manifest(systems=(WINDOWS_8, WINDOWS_81, WINDOWS_10)), "asInvoker", True,
             "Windows 7"),
            ("Windows 10 left out", manifest(systems=(WINDOWS_7, WINDOWS_8, WINDOWS_81)), "asInvoker", True,
             "Windows 10 and 11"),
            ("no common controls", manifest(dependencies=""), "asInvoker", True, "common controls"),
        ]
        for what, text, level, common_controls, expected in cases:
            with self.subTest(what):
                problems = CheckProgramFolder.check_manifest(text, level, common_controls)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in p for p in problems), problems)


def patch_resources(path, old, new):
    """Replaces bytes inside a program's resource section, keeping every offset."""
    assert len(old) == len(new)
    data = bytearray(read_file(path))
    rsrc = Pe(bytes(data)).section(".rsrc")
    start, end = rsrc.raw, rsrc.raw + rsrc.raw_size
    found = bytes(data[start:end]).count(old)
    assert found, "%r is not in the resources of %s" % (old, path)
    data[start:end] = bytes(data[start:end]).replace(old, new)
    with open(path, "wb") as f:
        f.write(data)


def utf16(text):
    return text.encode("utf-16-le")


class PlantedFaults(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vesk-folder-check-")
        self.folder = os.path.join(self.work, "win")
        self.symbols = os.path.join(self.work, "symbols")
        self.fresh_copy()

    def fresh_copy(self):
        for copy in (self.folder, self.symbols):
            shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(DIST, self.folder)
        shutil.copytree(SYMBOLS, self.symbols)

    def tearDown(self):
        shutil.rmtree(self.work)

    def problems(self):
        return ["%s: %s" % problem for problem in CheckProgramFolder.check_folder(self.folder, self.symbols)]

    def test_the_built_folder_passes(self):
        self.assertEqual(CheckProgramFolder.check_folder(DIST, SYMBOLS), [])
        self.assertEqual(self.problems(), [])

    def test_each_fault_is_reported(self):
        def unstripped():
            shutil.copy(UNSTRIPPED_MANAGER, os.path.join(self.folder, MANAGER))

        def swapped():
            shutil.copy(os.path.join(self.folder, INSTALLER), os.path.join(self.folder, ENGINE))

        def append_to(path):
            def plant():
                with open(path, "ab") as f:
                    f.write(b"\0")
            return plant

        folder = lambda name: os.path.join(self.folder, name)  # noqa: E731
        debug = lambda name: os.path.join(self.symbols, name + ".debug")  # noqa: E731
        # (what, fault, problems it must report)
        cases = [
            ("the manager as linked", unstripped,
             [MANAGER + ": debug section .debug_info", MANAGER + ": a symbol table", MANAGER + ": no debug link"]),
            ("the installer under the engine library's name", swapped,
             [ENGINE + ": the version resource names 'veskinstaller.exe'",
              ENGINE + ": the debug link names 'veskinstaller.exe.debug'"]),
            ("a version resource without its FileVersion",
             lambda: patch_resources(folder(ENGINE), utf16("FileVersion"), utf16("FileVersiom")),
             [ENGINE + ": the version resource has no FileVersion"]),
            ("a manager without the cursor SELDOWN",
             lambda: patch_resources(folder(MANAGER), utf16("SELDOWN"), utf16("SELDOWX")),
             [MANAGER + ": no group cursor SELDOWN"]),
            ("an installer manifest without its level",
             lambda: patch_resources(folder(INSTALLER), b"<requestedExecutionLevel ", b"<requestedExecutionLevex "),
             [INSTALLER + ": the manifest has 0 execution levels"]),
            ("a debug file from another build", append_to(debug(ENGINE)),
             [ENGINE + ": its debug file %s is not the one it was linked with" % debug(ENGINE)]),
            ("a missing debug file", lambda: os.remove(debug(INSTALLER)),
             [INSTALLER + ": its debug file %s is missing" % debug(INSTALLER)]),
            ("a missing engine library", lambda: os.remove(folder(ENGINE)), [ENGINE + ": missing"]),
            ("a folder left behind in it", lambda: os.mkdir(folder("Update")),
             ["Update: does not belong in the program folder"]),
        ]
        for what, plant, expected in cases:
            with self.subTest(what):
                self.fresh_copy()
                plant()
                problems = self.problems()
                for problem in expected:
                    self.assertTrue(any(p.startswith(problem) for p in problems), "%r not in %s" % (problem, problems))


if __name__ == "__main__":
    unittest.main()
