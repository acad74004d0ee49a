// Small arithmetic helpers shared by the sound routines: single rounding and loop-wrap counts.
#pragma once

#include <cstdint>

// Rounds a value to single precision. Where float expressions are evaluated in x87 extended
// precision (the 32-bit build), only a store to memory rounds; elsewhere this is free.
inline float Single(float x) {
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
  volatile float stored = x;
  return stored;
#else
  return x;
#endif
}

// Rounds a double to single precision (one rounding).
inline float Single(double x) { return Single(static_cast<float>(x)); }

// How many subtractions of Length bring Index (above Last) to Last or below: the count a
// "while Index > Last: Index -= Length" loop would run, without running it.
inline int64_t WrapCount(int64_t index, int64_t last, int64_t length) {
  return (index - last + length - 1) / length;
}

// Adds N to a counter without signed overflow (the count wraps like a 32-bit register).
inline int32_t AddWrapping(int32_t value, int64_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(n));
}
