// The liveness stamp's freshness test.
#include "link/StampRule.h"

bool IsStampFresh(int32_t LastTime, uint32_t Handle, uint32_t Now) {
  if (Handle == kStampClosedHandle || LastTime == kStampClosedTime) return false;
  // Unsigned subtraction wraps; read as signed it is the distance either side of Now.
  int64_t distance = static_cast<int32_t>(Now - static_cast<uint32_t>(LastTime));
  if (distance < 0) distance = -distance;
  return distance < kStampFreshMs;
}

uint32_t StampTimeToWrite(uint32_t Now) {
  return Now == static_cast<uint32_t>(kStampClosedTime) ? Now - 1 : Now;
}
