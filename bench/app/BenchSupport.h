// What the manager's benchmark parts share: the part's time limit, failures, clocks, the
// processor time of Linux processes as /proc reports it, and a client that sends steadily.
#pragma once

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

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

// A client that sends a window WM_NULL from a thread of its own every periodMs, as long as it
// lives, each time waiting for the answer; it measures what another process's steady messages
// cost the window's thread.
class TSteadySender {
public:
  TSteadySender(HWND target, DWORD periodMs);
  ~TSteadySender() { Stop(); }
  TSteadySender(const TSteadySender&) = delete;
  TSteadySender& operator=(const TSteadySender&) = delete;

  // Ends the sending; returns the number of messages answered.
  long Stop();

private:
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0};
  std::thread thread_;
};
