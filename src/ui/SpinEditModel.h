// The value rule of a spin edit: the number its text holds, kept within its limits.
#pragma once

#include <cstdint>
#include <string>

#include "util/StrConv.h"

// Value within min..max; when max is not above min the field has no limits and keeps any value.
inline int32_t ClampSpinValue(int32_t value, int32_t min, int32_t max) {
  if (max <= min) return value;
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// The text as a whole number by the class library's rules (leading blanks, a sign, "$" or "0x"
// hexadecimal), the minimum when it is none, then kept within min..max.
inline int32_t SpinEditValue(const std::string& text, int32_t min, int32_t max) {
  return ClampSpinValue(StrToIntDef(text, min), min, max);
}
