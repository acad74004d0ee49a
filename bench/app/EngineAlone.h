// The engine library on its own, for the same transfer the manager makes: the figure the
// manager's processor time is compared with.
#pragma once

#include <string>

struct TEngineRun {
  double Wall = 0;  // seconds
  double Cpu = 0;   // processor seconds of this whole process, the engine's worker included
};

// Downloads url to destination through the engine library at dllPath, delivering its events on
// this thread with a callback that only records them. Fails (TBenchFailure) when the transfer
// does not end complete; throws TTimeLimitExceeded when the part's time runs out.
TEngineRun RunEngineAlone(const std::string& dllPath, const std::string& url, const std::string& destination);
