// The liveness stamp's stored values and the test that tells a live manager from a gone one.
#pragma once

#include <cstdint>

// Under HKEY_CURRENT_USER; other programs read this key, so its names and values stay as they are.
inline constexpr char kStampKeyPath[] = "Software\\Tarvenic\\Shared\\Downloader manager";
inline constexpr char kStampTimeValue[] = "Last time";
inline constexpr char kStampHandleValue[] = "Handle";
// What a manager writes when it closes: "Last time" all bits set and "Handle" 0.
inline constexpr int32_t kStampClosedTime = -1;
inline constexpr uint32_t kStampClosedHandle = 0;
// A stamp counts as fresh while it is less than this far from the reader's clock, either way.
inline constexpr uint32_t kStampFreshMs = 1000;

// True when a stamp of (LastTime, Handle) read at tick Now names a live manager. The distance is
// taken modulo 2^32, so the test holds across the wrap of the millisecond count and at any uptime.
bool IsStampFresh(int32_t LastTime, uint32_t Handle, uint32_t Now);

// The tick to store for a write at Now: a tick equal to the closed marker is stored one lower.
uint32_t StampTimeToWrite(uint32_t Now);
