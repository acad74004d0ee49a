// What the manager's benchmark parts share: the part's time limit, failures, clocks and the
// processor time of Linux processes as /proc reports it.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

// A failure ends the part; unwinding ends the manager it started.
class TBenchFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The part ran out of its time; what names what it was waiting for.
class TTimeLimitExceeded : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& what) { throw TBenchFailure(what); }

// The part's time limit, set once at its start.
class TPartDeadline {
public:
  static void Start(DWORD limitMs);
  // Milliseconds left, 0 once the limit has passed.
  static DWORD RemainingMs();
  // Throws TTimeLimitExceeded when the limit has passed.
  static void Check(const std::string& waitingFor);
};

// Seconds on the performance counter.
double Now();
double Seconds(const FILETIME& t);

// User and kernel seconds of a Linux process from its stat file (all its threads, ended ones
// included), or -1 when it cannot be read.
double LinuxSeconds(const std::string& statFile);
