#!/usr/bin/env python3
"""Makes one small tree and packs it with the archivers people use, for the engine's install
test (EngineArchiverTest.cpp), which installs each package and compares the result with the tree:
    make_archiver_packages.py <output folder>
    make_archiver_packages.py --clean <output folder>

The tree (<output folder>/tree):
    big.bin                   5 MiB + 7 bytes: text lines, then bytes that do not compress
    empty.txt                 0 bytes
    name with blanks.txt
    a/b/c/deep.txt
    a/b/void/                 an empty folder, nested
    empty/                    an empty folder
    sub/café über 日本.txt

Each package is <output folder>/<case>.zip. A tool that is missing leaves <case>.missing instead,
which says what to install; the test then fails with that text. The script exits with 0 then
(the other cases still run) and with 1 when a tool that is there fails.
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile

UNICODE_NAME = "café über 日本.txt"


def make_tree(tree):
    shutil.rmtree(tree, ignore_errors=True)
    for folder in ("a/b/c", "a/b/void", "empty", "sub"):
        os.makedirs(os.path.join(tree, folder))
    text = b"".join(b"%08d the quick brown fox jumps over the lazy dog\n" % i for i in range(48000))
    noise = random.Random(30).randbytes(5 * 1024 * 1024 + 7 - len(text))
    files = {
        "big.bin": text + noise,
        "empty.txt": b"",
        "name with blanks.txt": b"a name with blanks\n",
        "a/b/c/deep.txt": b"three folders deep\n",
        "sub/" + UNICODE_NAME: "accents and CJK: café über 日本\n".encode(),
    }
    for name, data in files.items():
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)


def python_zip(tree, out, method, force_zip64=False):
    with zipfile.ZipFile(out, "w", method) as z:
        for folder, dirs, files in os.walk(tree):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(folder, name)
                arcname = os.path.relpath(path, tree).replace(os.sep, "/")
                if os.path.isdir(path):
                    z.mkdir(arcname)
                    continue
                info = zipfile.ZipInfo.from_file(path, arcname)
                info.compress_type = method
                with open(path, "rb") as src, z.open(info, "w", force_zip64=force_zip64) as dst:
                    shutil.copyfileobj(src, dst)


# Case name: (tool, Debian package, command run in the tree with {out} for the package).
TOOL_CASES = {
    "infozip": ("zip", "zip", ["zip", "-q", "-r", "{out}", "."]),
    "infozip-zip64": ("zip", "zip", ["zip", "-q", "-r", "-fz", "{out}", "."]),
    "7zip-stored": ("7z", "p7zip-full", ["7z", "a", "-bd", "-tzip", "-mx0", "{out}", "."]),
    "7zip-deflated": ("7z", "p7zip-full", ["7z", "a", "-bd", "-tzip", "-mm=Deflate", "{out}", "."]),
    # "./" first, then "./a/"...
    "bsdtar": ("bsdtar", "libarchive-tools", ["bsdtar", "--format", "zip", "-cf", "{out}", "."]),
    # Written to a pipe: padded with zeros to a 10,240-byte block.
    "bsdtar-padded": ("bsdtar", "libarchive-tools",
                      ["sh", "-c", 'bsdtar --format zip --options zip:compression=store -cf - . > "$0"', "{out}"]),
}
PYTHON_CASES = {
    "python-stored": (zipfile.ZIP_STORED, False),
    "python-deflated": (zipfile.ZIP_DEFLATED, False),
    "python-zip64": (zipfile.ZIP_DEFLATED, True),
}


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--clean":
        shutil.rmtree(sys.argv[2], ignore_errors=True)
        return 0
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    tree = os.path.join(out, "tree")
    make_tree(tree)
    # The archivers read the tree's names as UTF-8.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    failed = False
    for case in list(TOOL_CASES) + list(PYTHON_CASES):
        package = os.path.join(out, case + ".zip")
        missing = os.path.join(out, case + ".missing")
        for stale in (package, missing):
            if os.path.exists(stale):
                os.remove(stale)
        if case in PYTHON_CASES:
            python_zip(tree, package, *PYTHON_CASES[case])
            continue
        tool, debian, command = TOOL_CASES[case]
        if shutil.which(tool) is None:
            with open(missing, "w") as f:
                f.write(f"{tool} is not installed: the Debian package {debian} provides it\n")
            print(f"{case}: {tool} is missing (Debian package {debian})", file=sys.stderr)
            continue
        run = subprocess.run([part.replace("{out}", package) for part in command], cwd=tree, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0 or not os.path.exists(package):
            print(f"{case}: {' '.join(command)} failed ({run.returncode}): {run.stderr}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
