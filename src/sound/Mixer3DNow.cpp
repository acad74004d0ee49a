// 3DNow! variants of the mix routines: packed pairs of singles in the MMX registers.
//
// Written in inline assembly: the compiler turns the 3DNow! intrinsics into SSE code, which
// would defeat the point of a variant for processors that have 3DNow! and not SSE. Each
// routine clears the MMX state (femms) on entry and on exit, so the x87 unit is free again.
#include <bit>

#include "sound/Mixer.h"

namespace {

// The MMX registers are the x87 registers: tell the compiler both are used. A target
// without MMX enabled (the 32-bit build) knows them only as the x87 stack.
#define X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc"
#ifdef __MMX__
#define MMX_CLOBBERS "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", X87_CLOBBERS
#else
#define MMX_CLOBBERS X87_CLOBBERS
#endif

struct alignas(8) TPair {
  float a, b;
};

struct alignas(8) TMask {
  uint32_t a, b;
};

void MixStereo3DNow(const float* Src, float* Dst, int32_t Count, float GainL, float GainR) {
  if (Count <= 0) return;
  const TPair gains = {GainL, GainR};
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "1:\n\t"
      "movq (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "pfadd (%[dst]), %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "add $8, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[count]\n\t"
      "jnz 1b\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [count] "+r"(Count)
      : [gains] "m"(gains)
      : MMX_CLOBBERS);
}

void MixStereoRamp3DNow(const float* Src, float* Dst, int32_t Count, float GainL, float GainR, float DeltaL,
                        float DeltaR) {
  if (Count <= 0) return;
  const TPair gains = {GainL, GainR}, deltas = {DeltaL, DeltaR};
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "movq %[deltas], %%mm3\n\t"
      "1:\n\t"
      "movq (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "pfadd (%[dst]), %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "pfadd %%mm3, %%mm2\n\t"
      "add $8, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[count]\n\t"
      "jnz 1b\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [count] "+r"(Count)
      : [gains] "m"(gains), [deltas] "m"(deltas)
      : MMX_CLOBBERS);
}

void MixMonoToStereo3DNow(const float* Src, float* Dst, int32_t Count, float GainL, float GainR) {
  if (Count <= 0) return;
  const TPair gains = {GainL, GainR};
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "1:\n\t"
      "movd (%[src]), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"  // the sample in both halves
      "pfmul %%mm2, %%mm0\n\t"
      "pfadd (%[dst]), %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "add $4, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[count]\n\t"
      "jnz 1b\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [count] "+r"(Count)
      : [gains] "m"(gains)
      : MMX_CLOBBERS);
}

void MixMonoToStereoRamp3DNow(const float* Src, float* Dst, int32_t Count, float GainL, float GainR,
                              float DeltaL, float DeltaR) {
  if (Count <= 0) return;
  const TPair gains = {GainL, GainR}, deltas = {DeltaL, DeltaR};
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "movq %[deltas], %%mm3\n\t"
      "1:\n\t"
      "movd (%[src]), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "pfadd (%[dst]), %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "pfadd %%mm3, %%mm2\n\t"
      "add $4, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[count]\n\t"
      "jnz 1b\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [count] "+r"(Count)
      : [gains] "m"(gains), [deltas] "m"(deltas)
      : MMX_CLOBBERS);
}

// Count div 2 pairs, then the odd last sample in the low half of a register.
void MixMono3DNow(const float* Src, float* Dst, int32_t Count, float Gain) {
  if (Count <= 0) return;
  const TPair gains = {Gain, Gain};
  int32_t pairs = Count >> 1;
  const int32_t odd = Count & 1;
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "test %[pairs], %[pairs]\n\t"
      "jz 2f\n\t"
      "1:\n\t"
      "movq (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "pfadd (%[dst]), %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "add $8, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[pairs]\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      "test %[odd], %[odd]\n\t"
      "jz 3f\n\t"
      "movd (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "movd (%[dst]), %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd %%mm0, (%[dst])\n\t"
      "3:\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [pairs] "+r"(pairs)
      : [odd] "r"(odd), [gains] "m"(gains)
      : MMX_CLOBBERS);
}

void ScaleMono3DNow(const float* Src, float* Dst, int32_t Count, float Gain) {
  if (Count <= 0) return;
  const TPair gains = {Gain, Gain};
  int32_t pairs = Count >> 1;
  const int32_t odd = Count & 1;
  asm volatile(
      "femms\n\t"
      "movq %[gains], %%mm2\n\t"
      "test %[pairs], %[pairs]\n\t"
      "jz 2f\n\t"
      "1:\n\t"
      "movq (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "movq %%mm0, (%[dst])\n\t"
      "add $8, %[src]\n\t"
      "add $8, %[dst]\n\t"
      "dec %[pairs]\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      "test %[odd], %[odd]\n\t"
      "jz 3f\n\t"
      "movd (%[src]), %%mm0\n\t"
      "pfmul %%mm2, %%mm0\n\t"
      "movd %%mm0, (%[dst])\n\t"
      "3:\n\t"
      "femms"
      : [src] "+r"(Src), [dst] "+r"(Dst), [pairs] "+r"(pairs)
      : [odd] "r"(odd), [gains] "m"(gains)
      : MMX_CLOBBERS);
}

constexpr TMask kMagnitudeMask = {0x7FFFFFFFu, 0x7FFFFFFFu};
constexpr TMask kSignMask = {0x80000000u, 0x80000000u};

// Frames 0, 2, 4, ...: Count div 2 of them, at least one.
void PeakStereo3DNow(const float* Src, int32_t Count, float* PeakL, float* PeakR) {
  TPair peaks = {0.0f, 0.0f};
  if (Count > 0) {
    int32_t frames = Count / 2 > 0 ? Count / 2 : 1;
    asm volatile(
        "femms\n\t"
        "movq %[mask], %%mm3\n\t"
        "pxor %%mm1, %%mm1\n\t"
        "1:\n\t"
        "movq (%[src]), %%mm0\n\t"
        "pand %%mm3, %%mm0\n\t"  // magnitudes
        "pfmax %%mm0, %%mm1\n\t"
        "add $16, %[src]\n\t"
        "dec %[frames]\n\t"
        "jnz 1b\n\t"
        "movq %%mm1, %[peaks]\n\t"
        "femms"
        : [src] "+r"(Src), [frames] "+r"(frames), [peaks] "=m"(peaks)
        : [mask] "m"(kMagnitudeMask)
        : MMX_CLOBBERS);
  }
  *PeakL = peaks.a;
  *PeakR = peaks.b;
}

void ClampStereo3DNow(float* Buf, int32_t Count, float Limit) {
  if (Count <= 0) return;
  // A negative limit (outside the contract) acts as its magnitude, as in the plain variant.
  const float magnitude = std::bit_cast<float>(std::bit_cast<uint32_t>(Limit) & 0x7FFFFFFFu);
  const TPair limits = {magnitude, magnitude};
  asm volatile(
      "femms\n\t"
      "movq %[limits], %%mm2\n\t"
      "movq %%mm2, %%mm3\n\t"
      "pxor %[sign], %%mm3\n\t"  // -Limit by flipping the sign bit
      "1:\n\t"
      "movq (%[buf]), %%mm0\n\t"
      "pfmax %%mm3, %%mm0\n\t"
      "pfmin %%mm2, %%mm0\n\t"
      "movq %%mm0, (%[buf])\n\t"
      "add $8, %[buf]\n\t"
      "dec %[count]\n\t"
      "jnz 1b\n\t"
      "femms"
      : [buf] "+r"(Buf), [count] "+r"(Count)
      : [limits] "m"(limits), [sign] "m"(kSignMask)
      : MMX_CLOBBERS);
}

bool NonZero(float x) { return std::bit_cast<uint32_t>(x) != 0; }

// One frame through the full matrix: mm0 = (L, R), mm1 = (R, L) with the halves swapped;
// (L*GainLL, R*GainRR) + (R*GainRL, L*GainLR). The matrix's pairs load straight from memory:
// (GainLL, GainRR) at 0, (DeltaLL, DeltaRR) at 8, (GainRL, GainLR) at 16, (DeltaRL, DeltaLR) at 24.
#define MATRIX_FRAME          \
  "movq (%[src]), %%mm0\n\t"  \
  "movq %%mm0, %%mm1\n\t"     \
  "psrlq $32, %%mm1\n\t"      \
  "punpckldq %%mm0, %%mm1\n\t" \
  "pfmul %%mm4, %%mm0\n\t"    \
  "pfmul %%mm5, %%mm1\n\t"    \
  "pfadd %%mm1, %%mm0\n\t"

#define MATRIX_ADD "pfadd (%[dst]), %%mm0\n\t"
#define MATRIX_RAMP        \
  "pfadd %%mm6, %%mm4\n\t" \
  "pfadd %%mm7, %%mm5\n\t"
#define MATRIX_DIRECT        \
  "movq (%[src]), %%mm0\n\t" \
  "pfmul %%mm4, %%mm0\n\t"

#define MATRIX_LOOP(body)              \
  asm volatile(                        \
      "femms\n\t"                      \
      "movq 0(%[m]), %%mm4\n\t"        \
      "movq 8(%[m]), %%mm6\n\t"        \
      "movq 16(%[m]), %%mm5\n\t"       \
      "movq 24(%[m]), %%mm7\n\t"       \
      "1:\n\t" body                    \
      "movq %%mm0, (%[dst])\n\t"       \
      "add $8, %[src]\n\t"             \
      "add $8, %[dst]\n\t"             \
      "dec %[count]\n\t"               \
      "jnz 1b\n\t"                     \
      "femms"                          \
      : [src] "+r"(Src), [dst] "+r"(Dst), [count] "+r"(Count) \
      : [m] "r"(Matrix)                \
      : MMX_CLOBBERS)

template <bool Add>
bool Matrix3DNow(const float* Src, float* Dst, int32_t Count, const TStereoMatrix* Matrix) {
  if (Count <= 0) return false;
  const TStereoMatrix& m = *Matrix;
  if (NonZero(m.DeltaLL) || NonZero(m.DeltaRR) || NonZero(m.DeltaRL) || NonZero(m.DeltaLR)) {
    if constexpr (Add) {
      MATRIX_LOOP(MATRIX_FRAME MATRIX_ADD MATRIX_RAMP);
    } else {
      MATRIX_LOOP(MATRIX_FRAME MATRIX_RAMP);
    }
    return true;
  }
  if (NonZero(m.GainRL) || NonZero(m.GainLR)) {
    if constexpr (Add) {
      MATRIX_LOOP(MATRIX_FRAME MATRIX_ADD);
    } else {
      MATRIX_LOOP(MATRIX_FRAME);
    }
    return false;
  }
  if constexpr (Add) {
    MATRIX_LOOP(MATRIX_DIRECT MATRIX_ADD);
  } else {
    if (Src == Dst && m.GainLL == 1.0f && m.GainRR == 1.0f) return false;
    MATRIX_LOOP(MATRIX_DIRECT);
  }
  return false;
}

}  // namespace

const TMixRoutines k3DNowMixRoutines = {
    MixStereo3DNow, MixStereoRamp3DNow, MixMonoToStereo3DNow, MixMonoToStereoRamp3DNow, MixMono3DNow,
    ScaleMono3DNow, PeakStereo3DNow,    Matrix3DNow<false>,   Matrix3DNow<true>,        ClampStereo3DNow,
};
