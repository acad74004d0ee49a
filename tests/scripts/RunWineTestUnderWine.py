#!/usr/bin/env python3
"""cmake/RunWineTest.sh with real Wine and a small Windows program that ends as each case says:
every case gets its verdict every time, with a display and without one. A crash fails at once
(Wine's crash dialog is off in the test prefix) even when Wine passes on exit status 0.

Environment: VESK_SOURCE_DIR (the source tree), VESK_CASE_PROGRAM (the case program), and Wine's
own (WINEPREFIX, DISPLAY) as the test command sets them for the Wine tests.
"""
import os
import subprocess
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

RUNNER = os.path.join(os.environ["VESK_SOURCE_DIR"], "cmake", "RunWineTest.sh")
PROGRAM = os.environ["VESK_CASE_PROGRAM"]
WINE64 = "/usr/lib/wine/wine64"
RUNS = 10
# A start takes well under a second; a crash that waits on a dialog would take until this.
LIMIT_S = 120


def run(case, display):
    env = dict(os.environ)
    if not display:
        env.pop("DISPLAY", None)
    start = time.monotonic()
    try:
        result = subprocess.run([RUNNER, WINE64, PROGRAM, case], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=LIMIT_S)
    except subprocess.TimeoutExpired as e:
        return None, "no verdict after %d s: %s" % (LIMIT_S, e.stdout), LIMIT_S
    return result.returncode, result.stdout + result.stderr, time.monotonic() - start


class RunWineTestUnderWine(unittest.TestCase):
    def test_every_case_gets_its_verdict_every_time(self):
        self.assertTrue(os.environ.get("WINEPREFIX"), "run under the test command's Wine set-up (WINEPREFIX)")
        self.assertTrue(os.environ.get("DISPLAY"), "run under the test command's Xvfb (DISPLAY)")
        # (case, with a display, the exit status or None for any failing one, lines the log holds)
        cases = [
            ("pass", True, 0, ["[  PASSED  ] 1 test."]),
            ("fail-printing", True, 1, ["[  FAILED  ] Case.Fails", "FAILED with exit status 1."]),
            ("fail-silent", True, 3, ["ended with exit status 3 and printed nothing",
                                      "the test fails with the first one's status 3", "FAILED with exit status 3."]),
            ("crash", True, None, ["about to crash", "CRASHED (it ended with exit status",
                                   "Unhandled page fault on write access"]),
            ("crash", False, None, ["about to crash", "CRASHED (it ended with exit status",
                                    "Unhandled page fault on write access"]),
        ]
        runs = [c for c in cases for _ in range(RUNS)]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: run(c[0], c[1]), runs))
        for (case, display, status, lines), (rc, output, took) in zip(runs, results):
            with self.subTest(case=case, display=display):
                self.assertIsNotNone(rc, output)
                if status is None:
                    self.assertNotEqual(rc, 0, output)
                else:
                    self.assertEqual(rc, status, output)
                for line in lines:
                    self.assertIn(line, output)
                if rc != 0:
                    # The last line says why the test failed.
                    self.assertTrue(output.rstrip().splitlines()[-1].startswith("RunWineTest: "), output)
                else:
                    self.assertNotIn("RunWineTest:", output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
