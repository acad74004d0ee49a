#!/usr/bin/env bash
# Runs one test program under Wine for ctest: RunWineTest.sh <wine> <program> [arguments...].
# The program's output passes through as it comes and its exit status is the verdict. A program
# that fails without printing a word gets one in the log: its exit status, and what Wine's error
# channel says when it is started once more with WINEDEBUG=err+all (that second start's verdict
# does not count: the test stays failed).
wine=$1
shift
log="${TMPDIR:-/tmp}/vesk-wine-test.$$"
trap 'rm -f "$log"' EXIT
"$wine" "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && [ ! -s "$log" ]; then
  status="exit status $rc"
  # Wine passes on a Windows exit code's low byte; above 128 the shell's count of a signal.
  [ "$rc" -gt 128 ] && status="$status (signal $((rc - 128)), $(kill -l $((rc - 128)) 2>/dev/null || echo unknown))"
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
exit "$rc"
