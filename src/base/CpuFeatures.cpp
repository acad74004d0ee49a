// Processor features read once from CPUID, XGETBV and FXSAVE: SSE, SSE2, AVX2, AVX-512,
// denormals-are-zero and 3DNow!.
#include "base/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr uint32_t kFxsrBit = 1u << 24;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t k3DNowBit = 1u << 31;
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t kOsxsaveBit = 1u << 27;  // leaf 1 ECX: the system enabled XGETBV
constexpr uint32_t kAvxBit = 1u << 28;      // leaf 1 ECX
constexpr uint32_t kAvx2Bit = 1u << 5;      // leaf 7 EBX
constexpr uint32_t kAvx512fBit = 1u << 16;  // leaf 7 EBX
constexpr uint32_t kXcr0SseAvxState = 0x6;  // XCR0: the system saves the XMM and YMM registers
constexpr uint32_t kXcr0Avx512State = 0xE0;  // XCR0: ... the mask and 512-bit registers
constexpr uint32_t kDazMaskBit = 0x40;
// A zero MXCSR mask in the FXSAVE area stands for this default, which lacks denormals-are-zero.
constexpr uint32_t kDefaultMxcsrMask = 0xFFBF;

}  // namespace

TCpuFeatures DecodeCpuFeatures(const TCpuidValues& values) {
  TCpuFeatures features;
  features.SSE = (values.Leaf1Edx & kSseBit) != 0;
  if (features.SSE && values.FxsaveDone) {
    uint32_t mask = values.MxcsrMask != 0 ? values.MxcsrMask : kDefaultMxcsrMask;
    features.DenormalsAreZero = (mask & kDazMaskBit) != 0;
  }
  features.ThreeDNow =
      values.MaxExtendedLeaf >= 0x80000001u && (values.Extended1Edx & k3DNowBit) != 0;
  features.SSE2 = features.SSE && (values.Leaf1Edx & kSse2Bit) != 0;
  // AVX2 code needs the processor's instructions and a system that saves the YMM registers.
  features.AVX2 = features.SSE2 && (values.Leaf1Ecx & (kOsxsaveBit | kAvxBit)) == (kOsxsaveBit | kAvxBit) &&
                  (values.Xcr0 & kXcr0SseAvxState) == kXcr0SseAvxState && values.MaxLeaf >= 7 &&
                  (values.Leaf7Ebx & kAvx2Bit) != 0;
  features.AVX512F = features.AVX2 && (values.Xcr0 & kXcr0Avx512State) == kXcr0Avx512State &&
                     (values.Leaf7Ebx & kAvx512fBit) != 0;
  return features;
}

TCpuidValues ReadCpuidValues() {
  TCpuidValues values;
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid checks that CPUID exists and that the leaf is supported.
  values.MaxLeaf = __get_cpuid_max(0, nullptr);
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    values.Leaf1Edx = edx;
    values.Leaf1Ecx = ecx;
  }
  if (values.MaxLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    values.Leaf7Ebx = ebx;
  }
  if ((values.Leaf1Ecx & kOsxsaveBit) != 0) {
    uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    values.Xcr0 = low;
  }
  values.MaxExtendedLeaf = __get_cpuid_max(0x80000000u, nullptr);
  if (values.MaxExtendedLeaf >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    values.Extended1Edx = edx;
  // CPUID has no denormals-are-zero bit: the MXCSR mask that FXSAVE stores tells instead.
  if ((values.Leaf1Edx & kFxsrBit) != 0 && (values.Leaf1Edx & kSseBit) != 0) {
    alignas(16) unsigned char area[512] = {};
    asm volatile("fxsave %0" : "=m"(area));
    values.MxcsrMask = static_cast<uint32_t>(area[28]) | static_cast<uint32_t>(area[29]) << 8 |
                       static_cast<uint32_t>(area[30]) << 16 | static_cast<uint32_t>(area[31]) << 24;
    values.FxsaveDone = true;
  }
#endif
  return values;
}

const TCpuFeatures& CpuFeatures() {
  static const TCpuFeatures features = DecodeCpuFeatures(ReadCpuidValues());
  return features;
}
