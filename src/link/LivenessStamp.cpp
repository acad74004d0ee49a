// The liveness stamp: reading and writing its two REG_DWORD values.
#include "link/LivenessStamp.h"

#include <mmsystem.h>

#include <cstring>
#include <vector>

#include "base/Registry.h"
#include "link/LinkWindow.h"

namespace {

// Accepts only a REG_DWORD of exactly four bytes; any other type or size counts as missing and
// leaves value unchanged.
bool ReadDword(const TRegKey& key, const char* name, uint32_t& value) {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  if (key.QueryValueEx(name, type, data, sizeof(DWORD)) != ERROR_SUCCESS || type != REG_DWORD ||
      data.size() != sizeof(DWORD))
    return false;
  std::memcpy(&value, data.data(), sizeof value);
  return true;
}

// True only when SetValueEx reports ERROR_SUCCESS.
bool WriteDword(const TRegKey& key, const char* name, uint32_t value) {
  const DWORD data = value;
  return key.SetValueEx(name, REG_DWORD, &data, sizeof data) == ERROR_SUCCESS;
}

}  // namespace

uint32_t StampClock() {
  return timeGetTime();
}

bool ReadLivenessStamp(uint32_t& Time, uint32_t& Handle, const TStampPlace& Place) {
  TRegKey key;
  // Opened for querying only, so a missing key is never created by a read.
  if (key.OpenKeyEx(HKEY_CURRENT_USER, Place.KeyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  return ReadDword(key, kStampTimeValue, Time) && ReadDword(key, kStampHandleValue, Handle);
}

bool IsManagerRunning(int32_t& LastTime, HWND& Handle, const TStampPlace& Place) {
  // Set before any read so that every false return leaves the closed values (-1 and null).
  LastTime = kStampClosedTime;
  Handle = nullptr;
  uint32_t time = 0;
  uint32_t handle = 0;
  if (!ReadLivenessStamp(time, handle, Place)) return false;
  // The stored tick is compared as signed against the clock's current value; a stale or cleared
  // stamp reads as no manager.
  if (!IsStampFresh(static_cast<int32_t>(time), handle, Place.Clock())) return false;
  LastTime = static_cast<int32_t>(time);
  Handle = WindowFromValue(handle);
  return true;
}

bool WriteLivenessStamp(bool Clear, HWND Wnd, const TStampPlace& Place) {
  uint32_t time = static_cast<uint32_t>(kStampClosedTime);
  uint32_t handle = kStampClosedHandle;
  // Clear keeps the closed pair; otherwise the tick comes from StampTimeToWrite on Place's clock.
  if (!Clear) {
    time = StampTimeToWrite(Place.Clock());
    handle = WindowValue(Wnd);
  }
  TRegKey key;
  // CreateKeyEx creates the key when missing, so the first write also succeeds.
  if (key.CreateKeyEx(HKEY_CURRENT_USER, Place.KeyPath, KEY_SET_VALUE) != ERROR_SUCCESS) return false;
  // "Last time" first: a reader between the two writes sees the new tick beside the old window.
  return WriteDword(key, kStampTimeValue, time) && WriteDword(key, kStampHandleValue, handle);
}
