#!/usr/bin/env python3
"""cmake/RunWineTest.sh, ctest's emulator for the Wine runs: a test program's output and exit
status pass through, and a failure's status is the log's last line; one that fails without
printing anything also gets the output of a second start with WINEDEBUG=err+all in the log, and
stays failed whatever that second start does; Wine's report of an unhandled exception fails the
test whatever the status. The Wine program is a stand-in that behaves as each case says.

Environment: VESK_SOURCE_DIR (the source tree).
"""
import os
import stat
import subprocess
import tempfile
import unittest

RUNNER = os.path.join(os.environ["VESK_SOURCE_DIR"], "cmake", "RunWineTest.sh")

# The stand-in Wine: logs each start (its WINEDEBUG and arguments), then runs the case's body for
# that start; $n is the start's number.
STAND_IN = """#!/usr/bin/env bash
echo "start WINEDEBUG=${WINEDEBUG:-} args=$*" >>"$STARTS"
n=$(wc -l <"$STARTS")
%s
"""


class RunWineTest(unittest.TestCase):
    def run_case(self, body):
        with tempfile.TemporaryDirectory() as folder:
            wine = os.path.join(folder, "wine64")
            with open(wine, "w") as f:
                f.write(STAND_IN % body)
            os.chmod(wine, os.stat(wine).st_mode | stat.S_IXUSR)
            starts = os.path.join(folder, "starts.txt")
            env = dict(os.environ, STARTS=starts, WINEDEBUG="-all", TMPDIR=folder)
            result = subprocess.run([RUNNER, wine, "C:\\tests\\some test.exe", "--gtest_filter=A.*"], env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
            with open(starts) as f:
                logged = f.read().splitlines()
            left = sorted(set(os.listdir(folder)) - {"wine64", "starts.txt"})
            return result.returncode, result.stdout + result.stderr, logged, left

    def test_a_silent_failure_gets_its_status_and_wines_error_channel(self):
        # (the stand-in's body, the runner's exit status, starts, lines the log must hold)
        first = "start WINEDEBUG=-all args=C:\\tests\\some test.exe --gtest_filter=A.*"
        again = "start WINEDEBUG=err+all args=C:\\tests\\some test.exe --gtest_filter=A.*"
        cases = [
            # A program that speaks: its words and status pass through, and the status is told.
            ('echo "[  FAILED  ] A.B"; echo "to stderr" >&2; exit 1', 1, [first],
             ["[  FAILED  ] A.B", "to stderr", "some test.exe --gtest_filter=A.* FAILED with exit status 1."]),
            # Every test passed, yet the program failed: the status says it.
            ('echo "[  PASSED  ] 42 tests."; exit 5', 5, [first], ["FAILED with exit status 5."]),
            # A crash fails whatever Wine passes on, and at once: no second start.
            ('echo "[ RUN      ] A.B"; echo "wine: Unhandled page fault on write access to 0000000000000000 at '
             'address 0000000140001548 (thread 0024), starting debugger..." >&2; exit 0', 1, [first],
             ["CRASHED (it ended with exit status 0): wine: Unhandled page fault on write access"]),
            ('echo "Unhandled exception: page fault on read access to 0x00000000 in 64-bit code"; exit 5', 5, [first],
             ["CRASHED (it ended with exit status 5): Unhandled exception: page fault"]),
            # The words alone, inside a line, are no crash.
            ('echo "[  PASSED  ] A.ReportsAnUnhandled exception"; exit 0', 0, [first], []),
            ('echo "[  PASSED  ] 1 test."; exit 0', 0, [first], ["[  PASSED  ] 1 test."]),
            # Silent and passing: nothing to explain.
            ("exit 0", 0, [first], []),
            # Silent and failing: the status, and the second start's error channel.
            ('[ "$n" = 2 ] && echo "err:module:import_dll Library X.dll not found"; exit 53', 53, [first, again],
             ["ended with exit status 53 and printed nothing",
              "err:module:import_dll Library X.dll not found",
              "the second start ended with exit status 53; the test fails with the first one's status 53"]),
            # The second start passes: the test stays failed.
            ('[ "$n" = 2 ] && { echo "[  PASSED  ] 1 test."; exit 0; }; exit 3', 3, [first, again],
             ["ended with exit status 3 and printed nothing", "[  PASSED  ] 1 test.",
              "the second start ended with exit status 0; the test fails with the first one's status 3"]),
            ('[ "$n" = 1 ] && kill -9 $$; echo "err:virtual:map_view out of memory"; exit 1', 137, [first, again],
             ["ended with exit status 137 (signal 9, KILL) and printed nothing",
              "err:virtual:map_view out of memory"]),
        ]
        for body, status, expected_starts, lines in cases:
            with self.subTest(body=body):
                rc, output, logged, left = self.run_case(body)
                self.assertEqual(rc, status, output)
                self.assertEqual(logged, expected_starts, output)
                for line in lines:
                    self.assertIn(line, output)
                if rc == 0:
                    self.assertNotIn("RunWineTest:", output)
                else:
                    self.assertTrue(output.rstrip().splitlines()[-1].startswith("RunWineTest: "), output)
                self.assertEqual(left, [], "the runner's log file stays behind")

    def test_a_long_second_output_is_cut_to_its_ends(self):
        body = '[ "$n" = 2 ] && { seq 1000; echo "err:last words"; }; exit 1'
        rc, output, _, _ = self.run_case(body)
        self.assertEqual(rc, 1, output)
        self.assertIn("(its first 100 and last 300 of 1001 lines)", output)
        kept = output.splitlines()
        self.assertIn("100", kept)
        self.assertNotIn("101", kept)
        self.assertNotIn("701", kept)
        self.assertIn("702", kept)
        self.assertIn("err:last words", kept)


if __name__ == "__main__":
    unittest.main(verbosity=2)
