// Processor features read once from CPUID, XGETBV and FXSAVE: SSE, SSE2, AVX2, AVX-512,
// denormals-are-zero and 3DNow!.
#pragma once

#include <cstdint>

struct TCpuFeatures {
  bool SSE = false;
  // The SSE control register accepts the denormals-are-zero bit (0x40).
  bool DenormalsAreZero = false;
  bool ThreeDNow = false;
  bool SSE2 = false;
  // AVX2 instructions, and the system saves the 256-bit registers on a task switch.
  bool AVX2 = false;
  // AVX-512 foundation instructions, and the system saves the 512-bit and mask registers.
  bool AVX512F = false;
};

// The raw processor values the features are decoded from.
struct TCpuidValues {
  uint32_t Leaf1Edx = 0;         // CPUID leaf 1, EDX
  uint32_t MaxExtendedLeaf = 0;  // CPUID leaf 80000000h, EAX
  uint32_t Extended1Edx = 0;     // CPUID leaf 80000001h, EDX
  bool FxsaveDone = false;       // FXSAVE ran and MxcsrMask holds its offset-28 field
  uint32_t MxcsrMask = 0;        // 0 means the processor's default mask 0xFFBF
  uint32_t MaxLeaf = 0;          // CPUID leaf 0, EAX
  uint32_t Leaf1Ecx = 0;         // CPUID leaf 1, ECX
  uint32_t Leaf7Ebx = 0;         // CPUID leaf 7 subleaf 0, EBX
  uint32_t Xcr0 = 0;             // XGETBV 0, low half (read only when leaf 1 reports OSXSAVE)
};

// Decodes the features from raw values; pure, so every combination can be tested.
TCpuFeatures DecodeCpuFeatures(const TCpuidValues& values);
// Reads the raw values from this processor (all zero where CPUID is unavailable).
TCpuidValues ReadCpuidValues();
// The features of this processor, read on first use.
const TCpuFeatures& CpuFeatures();
