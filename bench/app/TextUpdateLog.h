// The log that the text update hook keeps in the manager's process and the benchmark reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr LONG kTextUpdateLogSize = 65536;

// One entry per WM_SETTEXT sent to a window of the hooked thread; Count goes on past the end.
// BarUpdates counts the progress bar positions set (PBM_SETPOS) beside them.
struct TTextUpdateLog {
  volatile LONG Count;
  volatile LONG BarUpdates;
  uint32_t Window[kTextUpdateLogSize];  // the window's 32-bit handle value
  uint32_t Time[kTextUpdateLogSize];    // timeGetTime when the text was sent, the clock the manager reads
};

// The log's mapping name for one hooked thread.
inline std::string TextUpdateLogName(DWORD threadId) {
  return "Local\\VeskBenchTextUpdates." + std::to_string(threadId);
}
