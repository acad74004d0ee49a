// Floating-point mode: the truncating float-to-integer conversion and the SSE control value.
#pragma once

#include <cstdint>

// x87 control words: all six exceptions masked and 64-bit precision; rounding toward zero
// during the conversion, to nearest afterwards.
constexpr uint16_t kTruncControlWord = 0x0F3F;
constexpr uint16_t kNearestControlWord = 0x033F;

// SSE control values: flush to zero, all six exceptions masked, rounding to nearest;
// with denormals-are-zero added when the processor has it. -1: nothing to load.
constexpr int32_t kSseControl = 0x9F80;
constexpr int32_t kSseControlDaz = 0x9FC0;
constexpr int32_t kNoSseControl = -1;

// The value ApplyMXCSR loads; kSseControl until start-up chooses it by the processor.
extern int32_t SseControlValue;

// The SSE control value for a processor with these features.
int32_t SseControlValueFor(bool sse, bool denormalsAreZero);

// X truncated toward zero; -2147483648 for NaN, infinities and values outside 32 bits.
// Leaves the x87 control word at kNearestControlWord, so x87 faults are masked from then on.
int32_t FastTrunc(float x);

// Loads SseControlValue into the SSE control and status register, unless it is -1.
void ApplyMXCSR();

// Sets the floating-point mode of the calling thread by the processor's features.
void FloatUnitStartUp();

// Direct register access; the MXCSR pair needs SSE. Both read 0 on non-x86 builds.
uint16_t ReadX87ControlWord();
void LoadX87ControlWord(uint16_t word);
uint32_t ReadMXCSR();
void LoadMXCSR(uint32_t value);
