#!/usr/bin/env python3
"""The benchmark scripts judge what their programs report: each part's failure, time-out or
unreadable figure makes the script exit non-zero with its failure line, and only a clean run
passes. The programs are stand-ins: a WINE64 that ends as the case says and a build folder
with empty program files; the loopback service is the real one.

Environment: VESK_SOURCE_DIR (the source tree).
"""
import os
import stat
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.environ["VESK_SOURCE_DIR"]
GIB = 1024 ** 3


class StandIns:
    """A build folder of empty programs, and WINE64 and curl stand-ins on a PATH of their own."""

    def __init__(self, folder):
        self.folder = folder
        self.build = os.path.join(folder, "build")
        for program in ("src/app/VeskDownloadManager.exe", "peers/engine/VeskDownload.dll"):
            path = os.path.join(self.build, program)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        # The scripts' python3 is this test's interpreter (a version manager's shim costs seconds a start).
        self.bin = os.path.join(folder, "bin")
        os.makedirs(self.bin)
        os.symlink(sys.executable, os.path.join(self.bin, "python3"))

    def script(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/usr/bin/env bash\n" + body)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def run(self, bench, wine_body, extra=None):
        env = dict(os.environ)
        env.update({
            "VESK_ROOT": ROOT,
            "VESK_BENCH_X64": self.build,
            "VESK_BENCH_NATIVE": self.build,
            "WINE64": self.script("wine64", wine_body),
            "WINEPREFIX": os.path.join(self.folder, "prefix"),
            "PATH": self.bin + os.pathsep + env["PATH"],
        })
        env.update(extra or {})
        result = subprocess.run(["bash", os.path.join(ROOT, "bench", bench, "run.sh")], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr


def run_app_bench(part, code):
    with tempfile.TemporaryDirectory() as folder:
        # The registry calls of the script succeed; the part's program ends with the code.
        wine = 'if [ "$1" = reg ]; then exit 0; fi\nexit %d\n' % code
        return StandIns(folder).run("app", wine, {"VESK_APP_BENCH_PARTS": part})


def run_engine_bench(engine_seconds, loop_seconds):
    with tempfile.TemporaryDirectory() as folder:
        stand_ins = StandIns(folder)
        stand_ins.script("curl", 'echo "%d 2.0"\n' % GIB)
        # Bytes and seconds as the engine's program and the bare loop print them.
        wine = ('case "$1" in\n'
                '  *engine_bench.exe) echo "1 %d %s 0.4" ;;\n'
                '  *winhttp_read_loop.exe) echo "%d %s 0.5 1024 0" ;;\n'
                'esac\n') % (GIB, engine_seconds, GIB, loop_seconds)
        return stand_ins.run("engine", wine)


class BenchScripts(unittest.TestCase):
    def check(self, run, cases):
        """Runs each case's script side by side (each starts its own loopback service)."""
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: run(*c[:2]), cases))
        for (first, second, expected, line), (rc, output) in zip(cases, results):
            with self.subTest(case=(first, second)):
                self.assertEqual(rc, expected, output)
                if line:
                    self.assertIn(line, output)
                self.assertNotIn("Traceback", output)

    def test_every_app_part_fails_on_its_failure_or_time_out(self):
        # (part, the part program's exit code, the script's exit code, a line it must print)
        self.check(run_app_bench, [
            ("soak", 0, 0, None),
            ("soak", 3, 1, None),  # the part said itself that it ran out of time
            ("soak", 124, 1, "part soak: time limit of 600 s exceeded"),
            ("soak", 137, 1, "part soak: time limit of 600 s exceeded"),
            ("download", 2, 1, "part download: FAILED (exit code 2)"),
        ])

    def test_engine_figures_are_judged_only_when_every_run_was_read(self):
        # (engine seconds, bare loop seconds, the script's exit code, a line it must print)
        self.check(run_engine_bench, [
            ("1.0", "1.5", 0, "(goal: at least 0.95; met)"),
            ("0", "1.5", 1, "benchmark engine: FAILED: a run took no time: ['engine1', 'engine2']"),
            ("nan", "1.5", 1, "benchmark engine: FAILED: unreadable figures of ['engine1', 'engine2']"),
            ("", "1.5", 1, "benchmark engine: FAILED: unreadable figures of ['engine1', 'engine2']"),
        ])


if __name__ == "__main__":
    unittest.main(verbosity=2)
