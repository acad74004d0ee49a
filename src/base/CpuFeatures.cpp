// Processor features read once from CPUID and FXSAVE: SSE, denormals-are-zero and 3DNow!.
#include "base/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr uint32_t kFxsrBit = 1u << 24;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t k3DNowBit = 1u << 31;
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
  return features;
}

TCpuidValues ReadCpuidValues() {
  TCpuidValues values;
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid checks that CPUID exists and that the leaf is supported.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) values.Leaf1Edx = edx;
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
