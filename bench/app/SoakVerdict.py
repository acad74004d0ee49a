#!/usr/bin/env python3
"""The soak's goals, judged from the figures its program prints (the file of its output).

Every sample of the liveness stamp counts: it is fresh (it names a window and is less than the
freshness limit old), old, unread (no stamp, or one that could not be read), closed (the stamp a
manager writes when it closes, while the watched manager still ran) or gone (that stamp after
the watched manager's process had ended: it was gone and said so). The goal is met when no
sample is old, unread or closed and at least one is fresh; a gone sample counts neither way,
and the extra-starts goal shows whether another manager had to start. An unread sample is a
failed reading too: the benchmark fails, and no goal is printed as met. So are groups that do
not add up to the samples taken, and a sample count that does not fit the run's length (more
than its period allows, or fewer than half of that: the sampling stalled).

Exit status: 0 when every figure was read (goals met or not), 1 when a reading failed.
"""
import sys

PREFIX = "benchmark app, part soak"
STAMP_KEYS = ("samples", "fresh", "old", "closed", "gone", "unread", "largest_age_ms", "period_ms", "fresh_below_ms",
              "run_ms")
GROUPS = ("fresh", "old", "closed", "gone", "unread")
CLIENT_KEYS = ("refused", "extra_starts", "same_manager")


def figures(text, prefix, keys):
    """The integer "key=value" fields of the last line starting with prefix, or None."""
    lines = [line for line in text.splitlines() if line.startswith(prefix)]
    if not lines:
        return None
    fields = {}
    for word in lines[-1][len(prefix):].split():
        key, _, value = word.partition("=")
        fields[key] = value
    try:
        return {key: int(fields[key]) for key in keys}
    except (KeyError, ValueError):
        return None


def verdict(met, judged):
    if not judged:
        return "not judged"
    return "met" if met else "NOT met"


def judge(text):
    """The verdict lines and whether every reading succeeded."""
    stamp = figures(text, "soak stamp:", STAMP_KEYS)
    clients = figures(text, "soak clients:", CLIENT_KEYS)
    if stamp is None or clients is None:
        missing = [name for name, found in (("liveness stamp", stamp), ("clients", clients)) if found is None]
        return ["%s: FAILED reading: no figures of the %s; no goal is judged" % (PREFIX, " and the ".join(missing))], False

    failures = []
    grouped = sum(stamp[group] for group in GROUPS)
    if grouped != stamp["samples"]:
        failures.append("the groups of the samples (%s) add up to %d, not to the %d samples taken"
                        % (", ".join("%d %s" % (stamp[group], group) for group in GROUPS), grouped, stamp["samples"]))
    # The watch samples at once, then once a period.
    allowed = stamp["run_ms"] // stamp["period_ms"] + 1 if stamp["period_ms"] > 0 else 0
    if stamp["period_ms"] <= 0:
        failures.append("the sampling period is %d ms" % stamp["period_ms"])
    elif stamp["samples"] > allowed or stamp["samples"] * 2 < allowed:
        failures.append("%d samples do not fit a run of %d ms sampled every %d ms (%d at most, at least half of that)"
                        % (stamp["samples"], stamp["run_ms"], stamp["period_ms"], allowed))
    counted = not failures
    read = stamp["fresh"] + stamp["old"]
    if read == 0:
        failures.append("the liveness stamp was never read (%d samples every %d ms)"
                        % (stamp["samples"], stamp["period_ms"]))
    elif stamp["unread"] > 0:
        failures.append("%d of %d samples could not read the liveness stamp, and the manager had not said it was gone"
                        % (stamp["unread"], stamp["samples"]))
    ok = not failures

    lines = []
    stamp_met = read > 0 and stamp["old"] == 0 and stamp["unread"] == 0 and stamp["closed"] == 0
    lines.append("liveness stamp: %d samples every %d ms: %d fresh, %d aged %d ms or more, %d unread, %d closed while "
                 "the manager ran, %d after it ended saying so; largest age %s over the %d read  (goal: every sample "
                 "below %d ms, an unread or closed one counting against it and one after the end not; %s)"
                 % (stamp["samples"], stamp["period_ms"], stamp["fresh"], stamp["old"], stamp["fresh_below_ms"],
                    stamp["unread"], stamp["closed"], stamp["gone"],
                    "%d ms" % stamp["largest_age_ms"] if read else "none", read, stamp["fresh_below_ms"],
                    verdict(stamp_met, read > 0 and counted)))
    lines.append("refused attempts: %d  (goal: 0; %s)" % (clients["refused"], verdict(clients["refused"] == 0, ok)))
    same = clients["same_manager"] == 1
    lines.append("extra manager starts: %d%s  (goal: 0; %s)"
                 % (clients["extra_starts"], "" if same else ", and another manager serves now",
                    verdict(clients["extra_starts"] == 0 and same, ok)))
    for failure in failures:
        lines.append("%s: FAILED reading: %s; no goal is printed as met" % (PREFIX, failure))
    return lines, ok


def main():
    if len(sys.argv) != 2:
        print("usage: SoakVerdict.py <the soak's output>", file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        lines, ok = judge(f.read())
    print("\n".join(lines))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
