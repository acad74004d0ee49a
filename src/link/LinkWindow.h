// Window handles as the link carries them: 32-bit values in messages and the registry.
#pragma once

#include <windows.h>

#include <cstdint>

// Window handles are 32-bit values on both targets.
inline uint32_t WindowValue(HWND Wnd) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Wnd));
}

// The handle back from its 32-bit value, sign-extended as the system does on 64-bit Windows.
inline HWND WindowFromValue(uint32_t Value) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(Value)));
}

// A window handle carried in a WParam or LParam; a 32-bit sender's value and a 64-bit sender's
// handle both come out as the same HWND.
inline HWND WindowFromParam(uintptr_t Param) {
  return WindowFromValue(static_cast<uint32_t>(Param));
}

// Only an existing window may be a client or receive a release: never 0, never the broadcast
// handle (a send to it would reach every top-level window), never junk.
inline bool IsClientWindow(HWND Wnd) {
  return Wnd != nullptr && Wnd != HWND_BROADCAST && IsWindow(Wnd);
}
