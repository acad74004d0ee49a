// The mix routines: every slot in every variant the processor runs, and the variant choice.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/CpuFeatures.h"
#include "sound/Mixer.h"

namespace {

// Sentinel and buffer floats are compared bit for bit through bit_cast, not as floats, so any
// write to them is caught.
constexpr uint32_t kSentinelBits = 0x7FBADBADu;
constexpr int kSentinels = 4;

// Set for the run on the emulated 3DNow! processor: its variants must then be tested.
bool Expect3DNow() {
  const char* value = std::getenv("VESK_EXPECT_3DNOW");
  // Only the exact text "1" counts; an unset variable or any other text means no expectation.
  return value != nullptr && std::string(value) == "1";
}

TMixRoutines SseMixRoutines() {
  // Only the two mono slots are filled; the stereo entries stay null, so HasSlot skips them for
  // this table.
  TMixRoutines routines = {};
  routines.MixMono = MixMonoSse;
  routines.ScaleMono = ScaleMonoSse;
  return routines;
}

// Deterministic values in [-2, 2] with full mantissas: normal range, nothing near overflow.
std::vector<float> Values(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step. Then int32_t times 2^-30 maps [-2^31, 2^31) onto [-2, 2); for
    // example a seed of 0x40000000 gives 1.0.
    seed = seed * 1664525u + 1013904223u;
    v[i] = float(int32_t(seed) * 0x1p-30);
  }
  return v;
}

// A buffer of Values floats surrounded by sentinels, optionally one float off 8-byte alignment.
struct TGuarded {
  std::vector<float> Storage;
  size_t Offset, Size;
  TGuarded(const std::vector<float>& values, bool misaligned)
      : Storage(values.size() + 2 * kSentinels + 1, std::bit_cast<float>(kSentinelBits)),
        Offset(kSentinels + (misaligned ? 1 : 0)),
        Size(values.size()) {
    std::copy(values.begin(), values.end(), Storage.begin() + Offset);
  }
  float* Data() { return Storage.data() + Offset; }
  std::vector<float> Contents() const {
    return std::vector<float>(Storage.begin() + Offset, Storage.begin() + Offset + Size);
  }
  // Every float outside the data, including the spare, must still hold the sentinel bits.
  bool SentinelsIntact() const {
    for (size_t i = 0; i < Storage.size(); ++i) {
      if (i >= Offset && i < Offset + Size) continue;
      if (std::bit_cast<uint32_t>(Storage[i]) != kSentinelBits) return false;
    }
    return true;
  }
};

// Expected value and allowed difference: exact where the routine's arithmetic is exact.
struct TExpect {
  double Value;
  // A tolerance of 0 makes ASSERT_NEAR an exact comparison.
  double Tolerance;
};

// Rounding allowance for a sum of products: a few single-precision steps of its terms' scale.
double Allow(double scale) { return 4 * FLT_EPSILON * scale; }

// One slot: how to call it and what it must compute, in double, from the inputs.
struct TSlot {
  const char* Name;
  // Floats read and written per count unit. DstFixed is a destination size independent of the
  // count, as for the two peaks of PeakStereo.
  int SrcPerItem, DstPerItem, DstFixed;
  bool InPlace;  // Src and Dst may be the same buffer
  // Run gets the source and destination pointers. In-place runs pass the destination buffer as
  // both.
  std::function<void(const TMixRoutines&, const float*, float*, int32_t)> Run;
  std::function<std::vector<TExpect>(const std::vector<float>& src, const std::vector<float>& dst, int32_t n)> Expected;
};

constexpr float kGainL = 0.7f, kGainR = -1.3f, kGain = 1.1f;
// Ramps with power-of-two deltas stay exact in single and double alike, so all variants agree.
constexpr float kRampL = 0.25f, kRampR = -1.5f, kDeltaL = 0x1p-9f, kDeltaR = 0x1p-10f;
// The first two entries are the direct left and right gains, as the unity {1, 1, 0, ...} case
// below shows. Only kRampMatrix is expected to report a ramp.
const TStereoMatrix kRampMatrix = {0.5f, 1.25f, 0x1p-10f, -0x1p-11f, -0.75f, 0.375f, 0x1p-12f, 0x1p-9f};
const TStereoMatrix kCrossMatrix = {0.6f, 1.4f, 0, 0, -0.3f, 0.9f, 0, 0};
const TStereoMatrix kDirectMatrix = {0.6f, -1.4f, 0, 0, 0, 0, 0, 0};
// Below the 2 that Values can reach, so clamping really happens.
constexpr float kLimit = 1.25f;

std::vector<TExpect> MatrixExpected(const TStereoMatrix& m, bool add, const std::vector<float>& s,
                                    const std::vector<float>& d, int32_t n) {
  std::vector<TExpect> out;
  for (int32_t i = 0; i < n; ++i) {
    // Gains at frame i are start plus i times delta, in double. With kRampMatrix at i = 2 the
    // first gain is 0.5 + 2*2^-10 = 0.501953125.
    const double ll = m.GainLL + double(i) * m.DeltaLL, rr = m.GainRR + double(i) * m.DeltaRR;
    const double rl = m.GainRL + double(i) * m.DeltaRL, lr = m.GainLR + double(i) * m.DeltaLR;
    const double l = s[2 * i], r = s[2 * i + 1];
    const double baseL = add ? d[2 * i] : 0, baseR = add ? d[2 * i + 1] : 0;
    // The tolerance scales with the magnitudes of the terms, not of their sum, since cancellation
    // does not cancel rounding.
    out.push_back({baseL + l * ll + r * rl, Allow(std::fabs(baseL) + std::fabs(l * ll) + std::fabs(r * rl))});
    out.push_back({baseR + r * rr + l * lr, Allow(std::fabs(baseR) + std::fabs(r * rr) + std::fabs(l * lr))});
  }
  return out;
}

// Built anew on each call. CheckVariant calls it once per variant, so every variant sees the same
// slot order.
std::vector<TSlot> Slots() {
  std::vector<TSlot> slots;
  slots.push_back({"MixStereo", 2, 2, 0, true,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) { r.MixStereo(s, d, n, kGainL, kGainR); },
                   [](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < 2 * n; ++i) {
                       // Even indexes are left samples and take kGainL; odd ones are right samples
                       // and take kGainR.
                       const double p = s[i] * double(i % 2 ? kGainR : kGainL);
                       out.push_back({d[i] + p, Allow(std::fabs(d[i]) + std::fabs(p))});
                     }
                     return out;
                   }});
  slots.push_back({"MixStereoRamp", 2, 2, 0, true,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) {
                     r.MixStereoRamp(s, d, n, kRampL, kRampR, kDeltaL, kDeltaR);
                   },
                   [](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < 2 * n; ++i) {
                       // The frame is i / 2, and frame 0 uses the start gain. Index 5 is frame 2
                       // on the right: -1.5 + 2*2^-10 = -1.498046875.
                       const double gain = i % 2 ? kRampR + (i / 2) * double(kDeltaR) : kRampL + (i / 2) * double(kDeltaL);
                       const double p = s[i] * gain;
                       out.push_back({d[i] + p, Allow(std::fabs(d[i]) + std::fabs(p))});
                     }
                     return out;
                   }});
  slots.push_back({"MixMonoToStereo", 1, 2, 0, false,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) {
                     r.MixMonoToStereo(s, d, n, kGainL, kGainR);
                   },
                   [](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < 2 * n; ++i) {
                       // Each mono sample s[i / 2] feeds both channels of its frame.
                       const double p = s[i / 2] * double(i % 2 ? kGainR : kGainL);
                       out.push_back({d[i] + p, Allow(std::fabs(d[i]) + std::fabs(p))});
                     }
                     return out;
                   }});
  slots.push_back({"MixMonoToStereoRamp", 1, 2, 0, false,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) {
                     r.MixMonoToStereoRamp(s, d, n, kRampL, kRampR, kDeltaL, kDeltaR);
                   },
                   [](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < 2 * n; ++i) {
                       const double gain = i % 2 ? kRampR + (i / 2) * double(kDeltaR) : kRampL + (i / 2) * double(kDeltaL);
                       const double p = s[i / 2] * gain;
                       out.push_back({d[i] + p, Allow(std::fabs(d[i]) + std::fabs(p))});
                     }
                     return out;
                   }});
  slots.push_back({"MixMono", 1, 1, 0, true,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) { r.MixMono(s, d, n, kGain); },
                   [](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < n; ++i) {
                       const double p = s[i] * double(kGain);
                       out.push_back({d[i] + p, Allow(std::fabs(d[i]) + std::fabs(p))});
                     }
                     return out;
                   }});
  slots.push_back({"ScaleMono", 1, 1, 0, true,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) { r.ScaleMono(s, d, n, kGain); },
                   [](const std::vector<float>& s, const std::vector<float>&, int32_t n) {
                     std::vector<TExpect> out;
                     // ScaleMono overwrites and ignores the old destination. Its expectation is
                     // the single-precision product with one rounding, compared exactly.
                     for (int32_t i = 0; i < n; ++i) out.push_back({float(s[i] * kGain), 0});
                     return out;
                   }});
  // The two peaks go into the destination's two fixed floats (DstPerItem 0, DstFixed 2).
  slots.push_back({"PeakStereo", 2, 0, 2, false,
                   [](const TMixRoutines& r, const float* s, float* d, int32_t n) { r.PeakStereo(s, n, d, d + 1); },
                   [](const std::vector<float>& s, const std::vector<float>&, int32_t n) {
                     double peak[2] = {0, 0};
                     // Only every other frame counts, with at least frame 0: n = 1 or 3 reads
                     // frame 0, and n = 4 reads frames 0 and 2. Peaks start at 0 and use absolute
                     // values.
                     for (int32_t k = 0; k < std::max(n / 2, 1); ++k)
                       for (int ch = 0; ch < 2; ++ch) peak[ch] = std::max(peak[ch], double(std::fabs(s[4 * k + ch])));
                     return std::vector<TExpect>{{peak[0], 0}, {peak[1], 0}};
                   }});
  // Six matrix slots: overwriting or adding, each with the ramped, cross and direct matrices.
  for (bool add : {false, true}) {
    for (const TStereoMatrix* m : {&kRampMatrix, &kCrossMatrix, &kDirectMatrix}) {
      const char* name = add ? (m == &kRampMatrix    ? "MatrixStereoAdd ramp"
                                : m == &kCrossMatrix ? "MatrixStereoAdd cross"
                                                     : "MatrixStereoAdd direct")
                             : (m == &kRampMatrix    ? "MatrixStereo ramp"
                                : m == &kCrossMatrix ? "MatrixStereo cross"
                                                     : "MatrixStereo direct");
      slots.push_back({name, 2, 2, 0, true,
                       [m, add](const TMixRoutines& r, const float* s, float* d, int32_t n) {
                         // Picks the routine by add. The return value must be true exactly for the
                         // ramp matrix.
                         const bool ramped = (add ? r.MatrixStereoAdd : r.MatrixStereo)(s, d, n, m);
                         EXPECT_EQ(ramped, m == &kRampMatrix);
                       },
                       [m, add](const std::vector<float>& s, const std::vector<float>& d, int32_t n) {
                         return MatrixExpected(*m, add, s, d, n);
                       }});
    }
  }
  // Clamping works in place on its one buffer: it is the "destination" here.
  slots.push_back({"ClampStereo", 0, 2, 0, false,
                   [](const TMixRoutines& r, const float*, float* d, int32_t n) { r.ClampStereo(d, n, kLimit); },
                   [](const std::vector<float>&, const std::vector<float>& d, int32_t n) {
                     std::vector<TExpect> out;
                     for (int32_t i = 0; i < 2 * n; ++i)
                       out.push_back({std::fabs(d[i]) > kLimit ? std::copysign(kLimit, d[i]) : d[i], 0});
                     return out;
                   }});
  return slots;
}

bool HasSlot(const TMixRoutines& r, const std::string& name) {
  // The SSE table has only mono entries, so a null MixStereo stands for the absence of every
  // stereo and matrix slot.
  if (name == "MixMono") return r.MixMono != nullptr;
  if (name == "ScaleMono") return r.ScaleMono != nullptr;
  return r.MixStereo != nullptr;
}

// Every count up to 9, both sides of 16 and of 64, and one large odd count.
const int32_t kCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 63, 64, 1001};

// Runs every slot of Routines over every count, apart and in place, aligned and not, and
// checks the results against the double reference and the sentinels around every buffer.
// Also collects all outputs in one list, for comparing variants with each other.
void CheckVariant(const TMixRoutines& routines, std::vector<float>& all) {
  // Restarts at 1 on each call. Two tables that skip the same slots therefore get identical
  // inputs, which the bitwise comparisons rely on.
  uint32_t seed = 1;
  for (const TSlot& slot : Slots()) {
    if (!HasSlot(routines, slot.Name)) continue;
    for (int32_t n : kCounts) {
      for (bool inPlace : {false, true}) {
        // Slots whose routines do not allow one shared buffer run only apart.
        if (inPlace && !slot.InPlace) continue;
        for (bool misaligned : {false, true}) {
          SCOPED_TRACE(std::string(slot.Name) + " count " + std::to_string(n) + (inPlace ? " in place" : " apart") +
                       (misaligned ? " misaligned" : ""));
          // Values above the clamp limit too: [-2, 2] against 1.25.
          const std::vector<float> srcValues = Values(size_t(n) * slot.SrcPerItem, seed++);
          const std::vector<float> dstValues =
              inPlace ? srcValues : Values(size_t(n) * slot.DstPerItem + slot.DstFixed, seed++);
          TGuarded src(srcValues, misaligned), dst(dstValues, misaligned);
          // Computed from the copies before the run, since the run writes the destination and, in
          // place, the source too.
          const std::vector<TExpect> expected = slot.Expected(srcValues, dstValues, n);
          slot.Run(routines, inPlace ? dst.Data() : src.Data(), dst.Data(), n);
          const std::vector<float> result = dst.Contents();
          ASSERT_EQ(result.size(), expected.size());
          for (size_t i = 0; i < result.size(); ++i)
            ASSERT_NEAR(result[i], expected[i].Value, expected[i].Tolerance) << "value " << i;
          EXPECT_TRUE(dst.SentinelsIntact());
          EXPECT_TRUE(src.SentinelsIntact());
          if (!inPlace) {
            EXPECT_EQ(src.Contents(), srcValues);  // Src is never written
          }
          // Collected in a fixed order, so the outputs of two variants can be compared element by
          // element.
          all.insert(all.end(), result.begin(), result.end());
        }
      }
    }
  }
}

// The behaviours every variant of a slot shares, from small hand-made cases.
void CheckHandCases(const TMixRoutines& r) {
  if (r.MixStereo != nullptr) {
    {
      const float src[] = {2, 3};
      float dst[] = {1, 1};
      // 1 + 2*0.5 = 2 on the left and 1 + 3*2 = 7 on the right.
      r.MixStereo(src, dst, 1, 0.5f, 2.0f);
      EXPECT_EQ(dst[0], 2.0f);
      EXPECT_EQ(dst[1], 7.0f);
    }
    {
      // Frame 0 uses the gains as passed, then they grow by the deltas.
      const float ones[] = {1, 1, 1, 1, 1, 1};
      float dst[6] = {};
      // Start gains 0, deltas 0.25 and 0.5: frame 1 gets 0.25/0.5 and frame 2 gets 0.5/1.0.
      r.MixStereoRamp(ones, dst, 3, 0, 0, 0.25f, 0.5f);
      EXPECT_EQ(std::vector<float>(dst, dst + 6), (std::vector<float>{0, 0, 0.25f, 0.5f, 0.5f, 1.0f}));
      const float mono[] = {1, 1, 1};
      float dst2[6] = {};
      r.MixMonoToStereoRamp(mono, dst2, 3, 0, 0, 0.25f, 0.5f);
      EXPECT_EQ(std::vector<float>(dst2, dst2 + 6), (std::vector<float>{0, 0, 0.25f, 0.5f, 0.5f, 1.0f}));
    }
    {
      // Only frames 0 and 2 count; the -0.9 of frame 1 never does.
      const float src[] = {0.5f, -0.25f, -0.9f, 0.1f, 0.3f, -0.7f, 0.2f, 0.2f};
      float l = -1, rr = -1;
      // n = 3 reads frame 0 only: 0.5 and 0.25. n = 4 adds frame 2, raising the right peak to 0.7.
      // n = 1 reads frame 0 again. Each call overwrites both outputs.
      r.PeakStereo(src, 3, &l, &rr);
      EXPECT_EQ(l, 0.5f);
      EXPECT_EQ(rr, 0.25f);
      r.PeakStereo(src, 4, &l, &rr);
      EXPECT_EQ(l, 0.5f);
      EXPECT_EQ(rr, 0.7f);
      r.PeakStereo(src, 1, &l, &rr);
      EXPECT_EQ(l, 0.5f);
      EXPECT_EQ(rr, 0.25f);
    }
    {
      float buf[] = {-1.5f, 2.0f, 1.0f, -0.99f, -1.0f, 0.0f};
      // Values exactly at the limit (1.0, -1.0) and inside it (-0.99) are unchanged.
      r.ClampStereo(buf, 3, 1.0f);
      EXPECT_EQ(std::vector<float>(buf, buf + 6), (std::vector<float>{-1.0f, 1.0f, 1.0f, -0.99f, -1.0f, 0.0f}));
      float again[] = {-1.5f, 2.0f, 0.5f, -0.25f};
      r.ClampStereo(again, 2, -0.5f);  // a negative limit acts as its magnitude
      EXPECT_EQ(std::vector<float>(again, again + 4), (std::vector<float>{-0.5f, 0.5f, 0.5f, -0.25f}));
    }
    {
      // In place at unity: untouched, no ramps. With other direct gains every frame scales.
      float buf[] = {0.1f, 0.2f, std::bit_cast<float>(kSentinelBits), -0.4f};
      const TStereoMatrix unity = {1, 1, 0, 0, 0, 0, 0, 0};
      // The sentinel bits in buf[2] must survive bit for bit, and the call must report no ramp.
      EXPECT_FALSE(r.MatrixStereo(buf, buf, 2, &unity));
      EXPECT_EQ(std::bit_cast<uint32_t>(buf[2]), kSentinelBits);
      buf[2] = 0.3f;
      const TStereoMatrix scale = {0.5f, 2, 0, 0, 0, 0, 0, 0};
      EXPECT_FALSE(r.MatrixStereo(buf, buf, 2, &scale));
      // Halving and doubling are exact in binary: 0.1*0.5 = 0.05 and -0.4*2 = -0.8 match the float
      // literals, so EXPECT_EQ holds.
      EXPECT_EQ(std::vector<float>(buf, buf + 4), (std::vector<float>{0.05f, 0.4f, 0.15f, -0.8f}));
      // Adding a buffer into itself at unity doubles it.
      EXPECT_FALSE(r.MatrixStereoAdd(buf, buf, 2, &unity));
      // 0.05, 0.4, 0.15 and -0.8 each added to itself.
      EXPECT_EQ(std::vector<float>(buf, buf + 4), (std::vector<float>{0.1f, 0.8f, 0.3f, -1.6f}));
      // Apart, unity copies.
      float copy[4] = {};
      EXPECT_FALSE(r.MatrixStereo(buf, copy, 2, &unity));
      EXPECT_EQ(std::vector<float>(copy, copy + 4), std::vector<float>(buf, buf + 4));
    }
    {
      // A delta of -0.0 takes the ramp path, with the fixed path's results.
      const float src[] = {0.3f, -0.6f, 0.9f, 0.45f};
      const TStereoMatrix fixed = {0.5f, 1.5f, 0, 0, 0.25f, -0.75f, 0, 0};
      TStereoMatrix negativeZero = fixed;
      negativeZero.DeltaLL = -0.0f;
      float a[4] = {}, b[4] = {};
      EXPECT_FALSE(r.MatrixStereo(src, a, 2, &fixed));
      // A delta of -0.0 makes the call report a ramp, yet every sample must match the fixed
      // result.
      EXPECT_TRUE(r.MatrixStereo(src, b, 2, &negativeZero));
      EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>(b, b + 4));
      TStereoMatrix crossOnly = {0, 0, 0, 0, -0.0f, 0, 0, 0};  // -0.0 cross gain: full matrix
      EXPECT_FALSE(r.MatrixStereo(src, a, 2, &crossOnly));
      // The full matrix adds -0.6*0 to 0.3*0, giving +0; the direct gains alone would give
      // -0.6*0 = -0 for the first right value.
      for (float v : a) EXPECT_EQ(std::bit_cast<uint32_t>(v), 0u) << v;
    }
    {
      // The caller's matrix is only read.
      const TStereoMatrix before = kRampMatrix;
      float src[4] = {1, 2, 3, 4}, dst[4] = {};
      r.MatrixStereoAdd(src, dst, 2, &kRampMatrix);
      // Compared byte for byte, so even a write of equal values or a changed -0.0 would fail.
      EXPECT_EQ(std::memcmp(&before, &kRampMatrix, sizeof before), 0);
    }
  }
  // Count 0 touches no buffer at all (null buffers would fault).
  if (r.MixStereo != nullptr) {
    r.MixStereo(nullptr, nullptr, 0, 1, 1);
    r.MixStereoRamp(nullptr, nullptr, 0, 1, 1, 1, 1);
    r.MixMonoToStereo(nullptr, nullptr, 0, 1, 1);
    r.MixMonoToStereoRamp(nullptr, nullptr, 0, 1, 1, 1, 1);
    float l = -1, rr = -1;
    // With count 0, both peaks are still written, as 0, over their starting -1.
    r.PeakStereo(nullptr, 0, &l, &rr);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(rr, 0.0f);
    EXPECT_FALSE(r.MatrixStereo(nullptr, nullptr, 0, &kRampMatrix));
    EXPECT_FALSE(r.MatrixStereoAdd(nullptr, nullptr, 0, &kCrossMatrix));
    r.ClampStereo(nullptr, 0, 1);
  }
  r.MixMono(nullptr, nullptr, 0, 1);
  r.ScaleMono(nullptr, nullptr, 0, 1);
  // A negative count must behave like 0 and touch no buffer.
  r.MixMono(nullptr, nullptr, -3, 1);
}

TEST(MixVariants, Plain) {
  std::vector<float> outputs;
  // Every slot the plain table has, then the shared hand cases.
  ASSERT_NO_FATAL_FAILURE(CheckVariant(kPlainMixRoutines, outputs));
  CheckHandCases(kPlainMixRoutines);
}

TEST(MixVariants, Sse) {
  // Without SSE the SSE routines cannot run, so the test is skipped.
  if (!CpuFeatures().SSE) GTEST_SKIP() << "this processor has no SSE";
  std::vector<float> sse, plain;
  ASSERT_NO_FATAL_FAILURE(CheckVariant(SseMixRoutines(), sse));
  CheckHandCases(SseMixRoutines());
  // The fixed-gain mono operations agree with the plain ones bit for bit.
  TMixRoutines plainMono = {};
  // Only the mono entries of the plain table, so CheckVariant runs the same slots with the same
  // seeds as for the SSE table.
  plainMono.MixMono = kPlainMixRoutines.MixMono;
  plainMono.ScaleMono = kPlainMixRoutines.ScaleMono;
  ASSERT_NO_FATAL_FAILURE(CheckVariant(plainMono, plain));
  ASSERT_EQ(sse.size(), plain.size());
  for (size_t i = 0; i < sse.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(sse[i]), std::bit_cast<uint32_t>(plain[i])) << i;
}

TEST(MixVariants, ThreeDNow) {
  if (!CpuFeatures().ThreeDNow) {
    // When the emulated run is expected, a missing 3DNow! flag fails the test instead of skipping
    // it.
    ASSERT_FALSE(Expect3DNow()) << "the emulated processor should report 3DNow!";
    GTEST_SKIP() << "this processor has no 3DNow! (the emulated run tests these variants)";
  }
  std::vector<float> amd, plain;
  ASSERT_NO_FATAL_FAILURE(CheckVariant(k3DNowMixRoutines, amd));
  CheckHandCases(k3DNowMixRoutines);
  // On normal-range inputs with exact ramps the packed operations match the plain ones.
  ASSERT_NO_FATAL_FAILURE(CheckVariant(kPlainMixRoutines, plain));
  ASSERT_EQ(amd.size(), plain.size());
  // Compared as floats, not bits as in the SSE test, so +0 and -0 count as equal.
  for (size_t i = 0; i < amd.size(); ++i) ASSERT_EQ(amd[i], plain[i]) << i;
}

// Ramps over non-representable deltas: the variants differ only by their rounding of the
// running gain (double in the plain one, single in the 3DNow! one).
TEST(MixVariants, RampsAccumulateByRepeatedAddition) {
  std::vector<const TMixRoutines*> variants = {&kPlainMixRoutines};
  if (CpuFeatures().ThreeDNow) variants.push_back(&k3DNowMixRoutines);
  // 0.001 and -0.0007 are not exact in binary, so rounding of the running gain accumulates over
  // 2000 frames. 1e-4 bounds the drift: at frame 1998 the left gain is about 2.098.
  const int32_t n = 2000;
  const std::vector<float> ones(2 * n, 1.0f);
  for (const TMixRoutines* r : variants) {
    std::vector<float> dst(2 * n, 0.0f);
    r->MixStereoRamp(ones.data(), dst.data(), n, 0.1f, 1.0f, 0.001f, -0.0007f);
    for (int32_t i = 0; i < n; i += 111) {
      EXPECT_NEAR(dst[2 * i], 0.1f + i * double(0.001f), 1e-4) << i;
      EXPECT_NEAR(dst[2 * i + 1], 1.0f + i * double(-0.0007f), 1e-4) << i;
    }
    std::vector<float> matrixOut(2 * n, 0.0f);
    const TStereoMatrix m = {0.1f, 1.0f, 0.001f, -0.0007f, 0, 0, 0, 0};
    // Nonzero deltas make the matrix report a ramp. Only the left channel is checked against the
    // ramp.
    EXPECT_TRUE(r->MatrixStereo(ones.data(), matrixOut.data(), n, &m));
    for (int32_t i = 0; i < n; i += 111) EXPECT_NEAR(matrixOut[2 * i], 0.1f + i * double(0.001f), 1e-4) << i;
  }
}

// The choice is a pure function of the two feature flags.
TEST(MixChoice, AllFeatureCombinations) {
  for (bool has3DNow : {false, true}) {
    for (bool hasSse : {false, true}) {
      SCOPED_TRACE(std::string(has3DNow ? "3DNow!" : "no 3DNow!") + (hasSse ? ", SSE" : ", no SSE"));
      // The 3DNow! flag picks the base table; SSE replaces only MixMono and ScaleMono.
      const TMixRoutines r = ChooseMixRoutines(has3DNow, hasSse);
      const TMixRoutines& base = has3DNow ? k3DNowMixRoutines : kPlainMixRoutines;
      EXPECT_EQ(r.MixStereo, base.MixStereo);
      EXPECT_EQ(r.MixStereoRamp, base.MixStereoRamp);
      EXPECT_EQ(r.MixMonoToStereo, base.MixMonoToStereo);
      EXPECT_EQ(r.MixMonoToStereoRamp, base.MixMonoToStereoRamp);
      EXPECT_EQ(r.MixMono, hasSse ? &MixMonoSse : base.MixMono);
      EXPECT_EQ(r.ScaleMono, hasSse ? &ScaleMonoSse : base.ScaleMono);
      EXPECT_EQ(r.PeakStereo, base.PeakStereo);
      EXPECT_EQ(r.MatrixStereo, base.MatrixStereo);
      EXPECT_EQ(r.MatrixStereoAdd, base.MatrixStereoAdd);
      EXPECT_EQ(r.ClampStereo, base.ClampStereo);
    }
  }
  // The two tables are really different routines.
  EXPECT_NE(kPlainMixRoutines.MixStereo, k3DNowMixRoutines.MixStereo);
  EXPECT_NE(kPlainMixRoutines.ClampStereo, k3DNowMixRoutines.ClampStereo);
}

TEST(MixChoice, InstallFillsEverySlot) {
  // The installed routines are only compared, never called, so installing 3DNow! and SSE routines
  // here works on any processor.
  const TMixRoutines r = ChooseMixRoutines(true, true);
  InstallMixRoutines(r);
  EXPECT_EQ(MixStereo, r.MixStereo);
  EXPECT_EQ(MixStereoRamp, r.MixStereoRamp);
  EXPECT_EQ(MixMonoToStereo, r.MixMonoToStereo);
  EXPECT_EQ(MixMonoToStereoRamp, r.MixMonoToStereoRamp);
  EXPECT_EQ(MixMono, r.MixMono);
  EXPECT_EQ(ScaleMono, r.ScaleMono);
  EXPECT_EQ(PeakStereo, r.PeakStereo);
  EXPECT_EQ(MatrixStereo, r.MatrixStereo);
  EXPECT_EQ(MatrixStereoAdd, r.MatrixStereoAdd);
  EXPECT_EQ(ClampStereo, r.ClampStereo);
  // Reinstalls the choice for this processor, so later code calls only routines it supports.
  InstallMixRoutines(ChooseMixRoutines(CpuFeatures().ThreeDNow, CpuFeatures().SSE));
}

}  // namespace
