// The sinc resampler's vector variants against its scalar loop, and the choice among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "SincVariants.h"
#include "SoundReference.h"
#include "sound/Interpolation.h"

namespace {

// Where double arithmetic is plain IEEE double (SSE), the vector variants give the scalar
// loop's bits. The x87 unit (32-bit build) keeps products in extended precision instead.
constexpr bool kExactDoubles = FLT_EVAL_METHOD == 0;
constexpr double kX87Tolerance = 2e-6;  // the reference tests' tolerance

// Counts the frames a vector variant computes, passing every call on to it.
TSincLanes spyTarget = kScalarSincLanes;
int64_t spyFrames = 0;
void SpyLanes(const TSincLaneJob& Job, float* Dest) {
  spyFrames += spyTarget.Frames;
  spyTarget.Proc(Job, Dest);
}

// Restores the variant start-up chose when a test ends.
class SincLanesTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = InstalledSincLanes(); }
  void TearDown() override { InstallSincLanes(saved_); }

 private:
  TSincLanes saved_ = kScalarSincLanes;
};

// A full-scale pseudo-random stereo sound of exactly Frames frames, so that the sanitizer
// build catches a read outside it.
std::vector<int16_t> Noise(int32_t frames, uint32_t seed) {
  std::vector<int16_t> sound(2 * size_t(frames));
  for (int16_t& v : sound) {
    seed = seed * 1664525u + 1013904223u;
    v = int16_t(seed >> 16);
  }
  return sound;
}

struct TRun {
  int32_t Written;
  TSampleCursor End;
  std::vector<float> Out;
};

TRun ResampleWith(const std::vector<int16_t>& sound, const TCursorFields& f, int32_t count) {
  TSampleCursor c = MakeCursor(sound.data(), f);
  TRun run;
  run.Out.assign(2 * size_t(count), -7.0f);
  run.Written = SincStereo16(c, run.Out.data(), count);
  run.End = c;
  return run;
}

TEST_F(SincLanesTest, VectorVariantsGiveTheScalarLoopsBits) {
  constexpr uint32_t kUp = 0xEB2A2AD8u;    // 44.1 kHz -> 48 kHz: step 0.91875
  constexpr int32_t kDown = 1;             // 48 kHz -> 44.1 kHz: step 1.0884
  constexpr uint32_t kDownFrac = 0x16A2A2A3u;
  struct TCase {
    const char* Name;
    int32_t Level, Frames;  // quality level, frames in the sound
    TCursorFields Start;    // LastFrame, LoopStart, LoopEnd, LoopLength, LoopCount, Position, Frac, Step, StepFrac
    int32_t Count;
    bool VectorRuns;        // some frames lie inside: the variant must compute them
  } cases[] = {
      {"inside, upsampling, odd count", 3, 1500, {1499, 0, 0, 0, 0, 400, 0x12345678u, 0, kUp}, 301, true},
      {"inside, downsampling", 4, 1500, {1499, 0, 0, 0, 0, 500, 0x9ABCDEF0u, kDown, kDownFrac}, 203, true},
      {"inside, level 5, step 2.5", 5, 2500, {2499, 0, 0, 0, 0, 600, 0x0F0F0F0Fu, 2, 0x80000000u}, 157, true},
      {"inside, lanes further apart than eight frames", 3, 2000, {1999, 0, 0, 0, 0, 200, 0x2F2F2F2Fu, 3, 0xB3333333u},
       99, true},
      {"backwards (a cursor the caller broke)", 3, 1500, {1499, 0, 0, 0, 0, 1200, 0x7654321u, -1, 0x16A2A2A3u}, 301,
       true},
      {"zero fractions, unit step", 3, 600, {599, 0, 0, 0, 0, 100, 0, 1, 0}, 41, true},
      {"no step at all", 4, 600, {599, 0, 0, 0, 0, 300, 0x55555555u, 0, 0}, 19, true},
      {"from the start of the sound", 3, 800, {799, 0, 0, 0, 0, 0, 0x40000000u, 0, kUp}, 250, true},
      {"runs off the end", 4, 900, {899, 0, 0, 0, 0, 500, 0x77777777u, kDown, kDownFrac}, 600, true},
      {"across a loop wrap", 3, 1200, {1199, 300, 1199, 900, 0, 1000, 0x2468ACE0u, 0, kUp}, 701, true},
      {"loop passed: taps before its start", 4, 1300, {1299, 200, 1299, 1100, 3, 210, 0x13579BDFu, kDown, kDownFrac},
       333, true},
      {"loop shorter than the filter", 3, 300, {299, 250, 299, 50, 1, 260, 0x3C3C3C3Cu, 0, kUp}, 97, false},
      {"two-frame loop", 3, 40, {39, 10, 11, 2, 1, 10, 0x30000000u, 0, 0xB0000000u}, 23, false},
      {"sound shorter than the filter", 5, 300, {299, 0, 0, 0, 0, 20, 0x11111111u, 0, kUp}, 250, false},
      {"fewer frames than a vector holds", 3, 600, {599, 0, 0, 0, 0, 300, 0x01020304u, 0, kUp}, 3, false},
  };
  const std::vector<TSincVariant> variants = SincVariantsOfThisProcessor();
#if defined(__x86_64__)
  ASSERT_GE(variants.size(), 2u) << "every x86_64 processor has SSE2";
#endif
  double largest = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetInterpolationQuality(c.Level);
    const std::vector<int16_t> sound = Noise(c.Frames, uint32_t(c.Frames * 7 + c.Level));
    InstallSincLanes(kScalarSincLanes);
    const TRun plain = ResampleWith(sound, c.Start, c.Count);
    ASSERT_GT(plain.Written, 0);
    for (const TSincVariant& v : variants) {
      if (v.Lanes.Proc == nullptr) continue;
      SCOPED_TRACE(v.Name);
      spyTarget = v.Lanes;
      spyFrames = 0;
      InstallSincLanes({SpyLanes, v.Lanes.Frames});
      const TRun fast = ResampleWith(sound, c.Start, c.Count);
      if (c.VectorRuns) {
        EXPECT_GT(spyFrames, 0);
      } else {
        EXPECT_EQ(spyFrames, 0);
      }
      EXPECT_EQ(fast.Written, plain.Written);
      EXPECT_EQ(fast.End.Position, plain.End.Position);
      EXPECT_EQ(fast.End.PositionFrac, plain.End.PositionFrac);
      EXPECT_EQ(fast.End.LoopCount, plain.End.LoopCount);
      for (size_t i = 0; i < fast.Out.size(); ++i) {
        if (kExactDoubles) {
          ASSERT_EQ(std::bit_cast<uint32_t>(fast.Out[i]), std::bit_cast<uint32_t>(plain.Out[i]))
              << "value " << i << ": " << fast.Out[i] << " " << plain.Out[i];
        } else {
          ASSERT_NEAR(fast.Out[i], plain.Out[i], kX87Tolerance) << "value " << i;
          largest = std::max(largest, double(std::fabs(fast.Out[i] - plain.Out[i])));
        }
      }
    }
  }
  if (!kExactDoubles) std::printf("x87 scalar loop against the vector variants: largest difference %.3g\n", largest);
}

TEST(SincLanesChoice, AllFeatureCombinations) {
  struct TCase {
    bool Sse2, Avx2, Avx512;
    TSincLaneProc Proc;
    int32_t Frames;
  } cases[] = {
      {false, false, false, nullptr, 1},
      {true, false, false, SincLanesSse2, 4},
      {true, true, false, SincLanesAvx2, 8},
      {true, true, true, SincLanesAvx512, 16},
  };
  for (const TCase& c : cases) {
    const TSincLanes lanes = ChooseSincLanes(c.Sse2, c.Avx2, c.Avx512);
    EXPECT_EQ(lanes.Proc, c.Proc) << c.Sse2 << c.Avx2 << c.Avx512;
    EXPECT_EQ(lanes.Frames, c.Frames) << c.Sse2 << c.Avx2 << c.Avx512;
  }
}

}  // namespace
