#!/usr/bin/env bash
# Runs one test program under Wine for ctest: RunWineTest.sh <wine> <program> [arguments...].
# The program's output passes through as it comes. The verdict is its exit status, and a crash
# fails whatever the status: Wine's report of an unhandled exception in the output (of the
# program or of any process it started) fails the test, since Wine can pass on 0 for a process
# that crashed. Whenever the test fails, the last line of the log says why: the exit status, or
# the crash. A program that fails without printing a word is started once more with
# WINEDEBUG=err+all, and what Wine's error channel says goes to the log (that second start's
# verdict does not count: the test stays failed). The test prefixes have Wine's crash dialog
# off (scripts/common.sh), so a crash ends at once with a display too.
wine=$1
shift
log="${TMPDIR:-/tmp}/vesk-wine-test.$$"
trap 'rm -f "$log"' EXIT
"$wine" "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}

# Wine's own line ("wine: Unhandled page fault on write access to ...") and its debugger's
# ("Unhandled exception: page fault on ...").
crash=$(grep -a -m 1 -E '^(wine: )?Unhandled (exception|page fault|stack overflow|illegal instruction)' "$log")

status="exit status $rc"
# Wine passes on a Windows exit code's low byte; above 128 the shell's count of a signal.
[ "$rc" -gt 128 ] && status="$status (signal $((rc - 128)), $(kill -l $((rc - 128)) 2>/dev/null || echo unknown))"

if [ -n "$crash" ]; then
  echo "RunWineTest: $wine $* CRASHED (it ended with $status): $crash"
  [ "$rc" -eq 0 ] && rc=1
  exit "$rc"
fi
[ "$rc" -eq 0 ] && exit 0

if [ ! -s "$log" ]; then
  echo "RunWineTest: $wine $* ended with $status and printed nothing."
  echo "RunWineTest: the same start once more with WINEDEBUG=err+all (at most ${VESK_WINE_RETRY_LIMIT:-300} s):"
  WINEDEBUG=err+all timeout -k 10 "${VESK_WINE_RETRY_LIMIT:-300}" "$wine" "$@" >"$log" 2>&1
  again=$?
  lines=$(wc -l <"$log")
  if [ "$lines" -gt 400 ]; then
    echo "RunWineTest: (its first 100 and last 300 of $lines lines)"
    head -n 100 "$log"
    echo "..."
    tail -n 300 "$log"
  else
    cat "$log"
  fi
  echo "RunWineTest: the second start ended with exit status $again; the test fails with the first one's status $rc."
fi
echo "RunWineTest: $wine $* FAILED with $status."
exit "$rc"
