// Floating-point mode: the truncating float-to-integer conversion and the SSE control value.
#include "util/FloatUnit.h"

#include "base/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#define VESK_X86 1
#else
#define VESK_X86 0
#endif

int32_t SseControlValue = kSseControl;

int32_t SseControlValueFor(bool sse, bool denormalsAreZero) {
  if (!sse) return kNoSseControl;
  return denormalsAreZero ? kSseControlDaz : kSseControl;
}

int32_t FastTrunc(float x) {
#if VESK_X86
  // One store under a truncating control word. Invalid operations are masked, so the
  // processor writes its integer indefinite (-2147483648) for NaN, infinities and overflow;
  // a C++ conversion would be undefined there, and gcc folds constants differently.
  static const uint16_t truncWord = kTruncControlWord;
  static const uint16_t nearestWord = kNearestControlWord;
  int32_t result;
  asm volatile(
      "fldcw %2\n\t"
      "fistpl %0\n\t"
      "fldcw %3"
      : "=m"(result)
      : "t"(x), "m"(truncWord), "m"(nearestWord)
      : "st");
  return result;
#else
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
#endif
}

void ApplyMXCSR() {
  if (SseControlValue != kNoSseControl) LoadMXCSR(static_cast<uint32_t>(SseControlValue));
}

void FloatUnitStartUp() {
  const TCpuFeatures& features = CpuFeatures();
  SseControlValue = SseControlValueFor(features.SSE, features.DenormalsAreZero);
  ApplyMXCSR();
}

uint16_t ReadX87ControlWord() {
#if VESK_X86
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
#else
  return 0;
#endif
}

void LoadX87ControlWord(uint16_t word) {
#if VESK_X86
  asm volatile("fldcw %0" : : "m"(word));
#else
  (void)word;
#endif
}

uint32_t ReadMXCSR() {
#if VESK_X86
  uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
#else
  return 0;
#endif
}

void LoadMXCSR(uint32_t value) {
#if VESK_X86
  asm volatile("ldmxcsr %0" : : "m"(value));
#else
  (void)value;
#endif
}
