// TStampWatch: reads the liveness stamp on a thread of its own at a fixed period, as a client
// deciding whether a manager runs would, and keeps the largest age it saw.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "link/LivenessStamp.h"

struct TStampReading {
  uint32_t Samples = 0;
  // Samples after which a client would have been told that no manager runs.
  uint32_t Stale = 0;
  // Samples that read a stamp naming a window (not a missing, unreadable or cleared one): the
  // ones MaxAgeMs is taken over. With none, MaxAgeMs says nothing.
  uint32_t Read = 0;
  // Of those, the ones kStampFreshMs old or older.
  uint32_t Old = 0;
  // Samples that found the stamp a manager writes when it closes, while the watched manager's
  // process still ran (or none was watched).
  uint32_t Closed = 0;
  // Samples that found that stamp after the watched manager's process had ended: it was gone,
  // and said so.
  uint32_t Gone = 0;
  // Samples that found no stamp, or one that could not be read: Samples - Read - Closed - Gone.
  uint32_t Unread = 0;
  // The largest distance between a sample's clock and the stamp's "Last time", in ms.
  uint32_t MaxAgeMs = 0;
  // The window the last fresh sample named.
  HWND Window = nullptr;
};

class TStampWatch {
public:
  // Starts sampling at once, every periodMs. manager, when given, is the process of the manager
  // being watched (with SYNCHRONIZE access); it tells Closed from Gone.
  explicit TStampWatch(DWORD periodMs, TStampPlace place = {}, HANDLE manager = nullptr);
  ~TStampWatch();
  TStampWatch(const TStampWatch&) = delete;
  TStampWatch& operator=(const TStampWatch&) = delete;

  // Ends the sampling; what was read stays readable.
  void Stop();
  TStampReading Reading() const;

private:
  void Run();
  void Sample();

  const DWORD periodMs_;
  const TStampPlace place_;
  const HANDLE manager_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  TStampReading reading_;
  std::thread thread_;  // last: it starts once everything above is ready
};
