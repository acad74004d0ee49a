// The liveness stamp in the registry: whether a manager runs, and which window it has.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "link/StampRule.h"

// The multimedia timer's millisecond count (timeGetTime), the stamp's clock.
uint32_t StampClock();

// Where the stamp lives and which clock it reads; the program uses the defaults, tests their own.
struct TStampPlace {
  std::string KeyPath = kStampKeyPath;  // under HKEY_CURRENT_USER
  std::function<uint32_t()> Clock = StampClock;
};

// Reads the stamp's two values as stored, whatever they say; false when the key or a value is
// missing or not a REG_DWORD.
bool ReadLivenessStamp(uint32_t& Time, uint32_t& Handle, const TStampPlace& Place = {});

// Reads the stamp. True when it names a live manager: LastTime and Handle then hold its tick and
// window. False (LastTime -1, Handle 0) when the key or a value is missing or not a REG_DWORD,
// when the stamp was cleared, or when it is stale.
bool IsManagerRunning(int32_t& LastTime, HWND& Handle, const TStampPlace& Place = {});

// Writes the stamp: the current tick and Wnd, or with Clear the closed stamp (-1 and 0). Creates
// the key when missing. False when the key or a value could not be written; the stamp then keeps
// what it held and the next write tries again.
bool WriteLivenessStamp(bool Clear, HWND Wnd, const TStampPlace& Place = {});
