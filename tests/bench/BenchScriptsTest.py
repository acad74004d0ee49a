#!/usr/bin/env python3
"""The benchmark scripts judge what their programs report: each part's failure, time-out or
unreadable figure makes the script exit non-zero with its failure line, and only a clean run
passes; the soak's goals are judged on every sample of the liveness stamp. The programs are stand-ins: a WINE64 that ends as the case says and a build folder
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


# The soak's figures as its program prints them: every stamp sample fresh, no client refused.
CLEAN_SOAK = {"samples": 306, "fresh": 306, "old": 0, "closed": 0, "gone": 0, "unread": 0, "largest_age_ms": 128,
              "period_ms": 50, "fresh_below_ms": 1000, "run_ms": 15400, "refused": 0, "extra_starts": 0,
              "same_manager": 1}


def soak_figures(**changes):
    f = dict(CLEAN_SOAK, **changes)
    return ("soak stamp: samples=%(samples)d fresh=%(fresh)d old=%(old)d closed=%(closed)d gone=%(gone)d "
            "unread=%(unread)d "
            "largest_age_ms=%(largest_age_ms)d period_ms=%(period_ms)d fresh_below_ms=%(fresh_below_ms)d "
            "run_ms=%(run_ms)d\n"
            "soak clients: refused=%(refused)d extra_starts=%(extra_starts)d same_manager=%(same_manager)d\n" % f)


def run_app_bench(part, code, output=None):
    with tempfile.TemporaryDirectory() as folder:
        # The registry calls of the script succeed; the part's program prints its output (a clean
        # soak's figures unless given) and ends with the code.
        if output is None:
            output = soak_figures() if part == "soak" else ""
        stand_ins = StandIns(folder)
        with open(os.path.join(folder, "output.txt"), "w") as f:
            f.write(output)
        wine = 'if [ "$1" = reg ]; then exit 0; fi\ncat "%s"\nexit %d\n' % (os.path.join(folder, "output.txt"), code)
        return stand_ins.run("app", wine, {"VESK_APP_BENCH_PARTS": part})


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

    def test_the_soak_judges_every_stamp_sample(self):
        # (the soak's output, the script's exit code, the stamp goal's verdict, a line it must print)
        cases = [
            (soak_figures(), 0, "met", "refused attempts: 0  (goal: 0; met)"),
            (soak_figures(fresh=305, old=1, largest_age_ms=1233), 0, "NOT met", "1 aged 1000 ms or more"),
            # The closed stamp after the manager's end is excused: it was gone and said so. While
            # it still ran, a closed stamp counts against the goal.
            (soak_figures(fresh=300, gone=6), 0, "met", "0 closed while the manager ran, 6 after it ended saying so; "
                                                        "largest age 128 ms over the 300"),
            (soak_figures(fresh=300, closed=6), 0, "NOT met", "6 closed while the manager ran"),
            (soak_figures(refused=2, extra_starts=1), 0, "met", "extra manager starts: 1  (goal: 0; NOT met)"),
            (soak_figures(same_manager=0), 0, "met", ", and another manager serves now  (goal: 0; NOT met)"),
            # One sample read of 306: the unread ones count against the goal, and the reading failed.
            (soak_figures(fresh=1, unread=305), 1, "NOT met",
             "FAILED reading: 305 of 306 samples could not read the liveness stamp"),
            (soak_figures(fresh=0, unread=306, largest_age_ms=0), 1, "not judged", "the liveness stamp was never read"),
            # Samples that no group accounts for, or too many: the reading failed, and nothing is judged met.
            (soak_figures(fresh=1), 1, "not judged",
             "FAILED reading: the groups of the samples (1 fresh, 0 old, 0 closed, 0 gone, 0 unread) add up to 1, "
             "not to the 306 samples taken"),
            (soak_figures(fresh=300, old=1, gone=6), 1, "not judged", "add up to 307, not to the 306 samples taken"),
            # The samples fit the run's length: no more than its period allows, and not so few that
            # the sampling must have stalled.
            (soak_figures(run_ms=15250), 0, "met", "refused attempts: 0  (goal: 0; met)"),
            (soak_figures(run_ms=30500), 0, "met", "refused attempts: 0  (goal: 0; met)"),
            (soak_figures(run_ms=15000), 1, "not judged",
             "FAILED reading: 306 samples do not fit a run of 15000 ms sampled every 50 ms (301 at most"),
            (soak_figures(run_ms=60000), 1, "not judged", "306 samples do not fit a run of 60000 ms"),
            (soak_figures(samples=20, fresh=20, run_ms=300000), 1, "not judged",
             "20 samples do not fit a run of 300000 ms"),
            (soak_figures(samples=0, fresh=0), 1, "not judged",
             "the liveness stamp was never read (0 samples every 50 ms)"),
            ("the part printed no figures\n", 1, None, "FAILED reading: no figures of the liveness stamp and the clients"),
            (soak_figures().replace("fresh=306", "fresh=x"), 1, None, "FAILED reading: no figures of the liveness stamp"),
        ]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: run_app_bench("soak", 0, c[0]), cases))
        for (output, expected, stamp_verdict, line), (rc, printed) in zip(cases, results):
            with self.subTest(output=output):
                self.assertEqual(rc, expected, printed)
                self.assertIn(line, printed)
                stamp_lines = [l for l in printed.splitlines() if l.startswith("liveness stamp:")]
                if stamp_verdict is None:
                    self.assertEqual(stamp_lines, [], printed)
                else:
                    self.assertEqual(len(stamp_lines), 1, printed)
                    self.assertTrue(stamp_lines[0].endswith("; %s)" % stamp_verdict), stamp_lines[0])
                if expected != 0:
                    self.assertNotIn("; met)", printed)
                self.assertNotIn("Traceback", printed)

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
