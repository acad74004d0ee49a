// The liveness stamp: reading and writing its two REG_DWORD values.
#include "link/LivenessStamp.h"

#include <mmsystem.h>

#include "base/UniqueHandle.h"
#include "link/LinkWindow.h"

namespace {

struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
using UniqueRegKey = UniqueHandle<HKEY, RegKeyTraits>;

bool ReadDword(HKEY key, const char* name, uint32_t& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  value = data;
  return true;
}

bool WriteDword(HKEY key, const char* name, uint32_t value) {
  DWORD data = value;
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

}  // namespace

uint32_t StampClock() {
  return timeGetTime();
}

bool IsManagerRunning(int32_t& LastTime, HWND& Handle, const TStampPlace& Place) {
  LastTime = kStampClosedTime;
  Handle = nullptr;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Place.KeyPath.c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return false;
  UniqueRegKey key(raw);
  uint32_t time = 0;
  uint32_t handle = 0;
  if (!ReadDword(key.Get(), kStampTimeValue, time) || !ReadDword(key.Get(), kStampHandleValue, handle)) return false;
  key.Reset();
  if (!IsStampFresh(static_cast<int32_t>(time), handle, Place.Clock())) return false;
  LastTime = static_cast<int32_t>(time);
  Handle = WindowFromValue(handle);
  return true;
}

bool WriteLivenessStamp(bool Clear, HWND Wnd, const TStampPlace& Place) {
  uint32_t time = static_cast<uint32_t>(kStampClosedTime);
  uint32_t handle = kStampClosedHandle;
  if (!Clear) {
    time = StampTimeToWrite(Place.Clock());
    handle = WindowValue(Wnd);
  }
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, Place.KeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &raw, nullptr) != ERROR_SUCCESS)
    return false;
  UniqueRegKey key(raw);
  // "Last time" first: a reader between the two writes sees the new tick beside the old window.
  return WriteDword(key.Get(), kStampTimeValue, time) && WriteDword(key.Get(), kStampHandleValue, handle);
}
