// Plain variants of the mix routines: scalar floating point for any x86 processor.
#include <bit>
#include <cstddef>

#include "sound/Mixer.h"
#include "sound/SoundMath.h"

namespace {

// Every product is rounded to single before the add, so these agree bit for bit with the
// SSE and 3DNow! variants of the fixed-gain operations. Ramped gains stay in double.

void MixStereoPlain(const float* Src, float* Dst, int32_t Count, float GainL, float GainR) {
  // A Count of 0 or below skips the loop. Each frame moves Src and Dst on by two floats.
  for (int32_t i = 0; i < Count; ++i, Src += 2, Dst += 2) {
    const float l = Single(Src[0] * GainL), r = Single(Src[1] * GainR);
    Dst[0] = Single(Dst[0] + l);
    Dst[1] = Single(Dst[1] + r);
  }
}

void MixStereoRampPlain(const float* Src, float* Dst, int32_t Count, float GainL, float GainR, float DeltaL,
                        float DeltaR) {
  // The ramps accumulate in double, so frame i uses the passed gain plus i deltas, rounded only in
  // the product. For example, 1000 deltas of 0.001 reach about 1.0 with no single-precision drift.
  double gainL = GainL, gainR = GainR;
  for (int32_t i = 0; i < Count; ++i, Src += 2, Dst += 2) {
    const float l = Single(Src[0] * gainL), r = Single(Src[1] * gainR);
    Dst[0] = Single(Dst[0] + l);
    Dst[1] = Single(Dst[1] + r);
    gainL += DeltaL;
    gainR += DeltaR;
  }
}

void MixMonoToStereoPlain(const float* Src, float* Dst, int32_t Count, float GainL, float GainR) {
  // The mono source moves one float per frame while the stereo destination moves two.
  for (int32_t i = 0; i < Count; ++i, ++Src, Dst += 2) {
    const float l = Single(*Src * GainL), r = Single(*Src * GainR);
    Dst[0] = Single(Dst[0] + l);
    Dst[1] = Single(Dst[1] + r);
  }
}

void MixMonoToStereoRampPlain(const float* Src, float* Dst, int32_t Count, float GainL, float GainR, float DeltaL,
                              float DeltaR) {
  double gainL = GainL, gainR = GainR;
  for (int32_t i = 0; i < Count; ++i, ++Src, Dst += 2) {
    const float l = Single(*Src * gainL), r = Single(*Src * gainR);
    Dst[0] = Single(Dst[0] + l);
    Dst[1] = Single(Dst[1] + r);
    gainL += DeltaL;
    gainR += DeltaR;
  }
}

void MixMonoPlain(const float* Src, float* Dst, int32_t Count, float Gain) {
  // Count here is in samples, not frames.
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Single(Dst[i] + Single(Src[i] * Gain));
}

void ScaleMonoPlain(const float* Src, float* Dst, int32_t Count, float Gain) {
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Single(Src[i] * Gain);
}

// Non-negative singles order like their bit patterns read as signed integers.
constexpr uint32_t kMagnitude = 0x7FFFFFFFu;
// A clamped value keeps its own sign bit and takes the limit's magnitude.
constexpr uint32_t kSign = 0x80000000u;

void PeakStereoPlain(const float* Src, int32_t Count, float* PeakL, float* PeakR) {
  // Peaks are kept as bit patterns. Masking off the sign gives the magnitude: -0.5 (0xBF000000)
  // becomes 0x3F000000, which is 0.5.
  int32_t peakL = 0, peakR = 0;
  if (Count > 0) {
    // Count 1 still reads frame 0, because 1/2 is 0 and is raised to 1. Count 5 reads frames 0 and
    // 2.
    const int32_t frames = Count / 2 > 0 ? Count / 2 : 1;
    // Src moves four floats, two frames, per step, so odd frames are skipped.
    for (int32_t k = 0; k < frames; ++k, Src += 4) {
      const int32_t l = int32_t(std::bit_cast<uint32_t>(Src[0]) & kMagnitude);
      const int32_t r = int32_t(std::bit_cast<uint32_t>(Src[1]) & kMagnitude);
      if (l > peakL) peakL = l;
      if (r > peakR) peakR = r;
    }
  }
  *PeakL = std::bit_cast<float>(peakL);
  *PeakR = std::bit_cast<float>(peakR);
}

void ClampStereoPlain(float* Buf, int32_t Count, float Limit) {
  // A negative limit acts as its magnitude: -1.0 clamps like 1.0.
  const uint32_t limit = std::bit_cast<uint32_t>(Limit) & kMagnitude;
  // The sample count is taken in 64 bits so that Count * 2 cannot overflow int32. A Count of 0 or
  // below gives no iterations.
  for (int64_t i = 0, n = int64_t(Count) * 2; i < n; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(Buf[i]);
    // For example, -1.5 with a limit of 1.0 becomes -1.0. Values at or below the limit are not
    // written.
    if (int32_t(bits & kMagnitude) > int32_t(limit)) Buf[i] = std::bit_cast<float>((bits & kSign) | limit);
  }
}

bool NonZero(float x) { return std::bit_cast<uint32_t>(x) != 0; }

// The Add form rounds the sum to single, like the mix routines. The plain form stores the value as
// computed.
template <bool Add>
void Put(float* dst, float value) {
  if constexpr (Add) {
    *dst = Single(*dst + value);
  } else {
    *dst = value;
  }
}

template <bool Add>
bool MatrixPlain(const float* Src, float* Dst, int32_t Count, const TStereoMatrix* Matrix) {
  if (Count <= 0) return false;
  const TStereoMatrix& m = *Matrix;
  // Any delta with set bits, -0.0 included, selects the ramped path, whose four gains accumulate
  // in double.
  if (NonZero(m.DeltaLL) || NonZero(m.DeltaRR) || NonZero(m.DeltaRL) || NonZero(m.DeltaLR)) {
    double gLL = m.GainLL, gRR = m.GainRR, gRL = m.GainRL, gLR = m.GainLR;
    for (int32_t i = 0; i < Count; ++i, Src += 2, Dst += 2) {
      const float l = Src[0], r = Src[1];
      // Each product is rounded to single, then their sum is rounded again.
      const float outL = Single(Single(l * gLL) + Single(r * gRL));
      const float outR = Single(Single(r * gRR) + Single(l * gLR));
      Put<Add>(Dst, outL);
      Put<Add>(Dst + 1, outR);
      gLL += m.DeltaLL;
      gRR += m.DeltaRR;
      gRL += m.DeltaRL;
      gLR += m.DeltaLR;
    }
    return true;
  }
  if (NonZero(m.GainRL) || NonZero(m.GainLR)) {
    for (int32_t i = 0; i < Count; ++i, Src += 2, Dst += 2) {
      const float l = Src[0], r = Src[1];
      const float outL = Single(Single(l * m.GainLL) + Single(r * m.GainRL));
      const float outR = Single(Single(r * m.GainRR) + Single(l * m.GainLR));
      Put<Add>(Dst, outL);
      Put<Add>(Dst + 1, outR);
    }
    return false;
  }
  // Reaching this point means both cross gains are +0.0, so only the direct gains matter. The
  // in-place unity shortcut applies to the overwrite form only; the Add form still runs and
  // doubles the buffer.
  if (!Add && Src == Dst && m.GainLL == 1.0f && m.GainRR == 1.0f) return false;
  for (int32_t i = 0; i < Count; ++i, Src += 2, Dst += 2) {
    const float outL = Single(Src[0] * m.GainLL), outR = Single(Src[1] * m.GainRR);
    Put<Add>(Dst, outL);
    Put<Add>(Dst + 1, outR);
  }
  return false;
}

}  // namespace

// The entries must follow TMixRoutines' field order, because InstallMixRoutines copies them by
// field name into the matching slots.
const TMixRoutines kPlainMixRoutines = {
    MixStereoPlain, MixStereoRampPlain, MixMonoToStereoPlain, MixMonoToStereoRampPlain, MixMonoPlain,
    ScaleMonoPlain, PeakStereoPlain,    MatrixPlain<false>,   MatrixPlain<true>,        ClampStereoPlain,
};
