// Library start-up, the public constants, the gain curve and the gain mode.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "SoundReference.h"
#include "EmulatedCpu.h"
#include "base/CpuFeatures.h"
#include "sound/Interpolation.h"
#include "sound/Mixer.h"
#include "sound/SincLanes.h"
#include "sound/SoundLibrary.h"

namespace {

// The library's state as the program finds it, taken before any test calls into it (the
// globals are constant-initialised, so they hold their start values here).
struct TLoadState {
  int32_t Quality = InterpolationQuality;
  bool ResamplersEmpty = !ResampleStereo16 && !ResampleMono16 && !ResampleStereoFloat && !ResampleMonoFloat;
  int32_t Points = SincPoints;
  int32_t Mode = GainMode;
  bool MixersEmpty = !MixStereo && !MixStereoRamp && !MixMonoToStereo && !MixMonoToStereoRamp && !MixMono &&
                     !ScaleMono && !PeakStereo && !MatrixStereo && !MatrixStereoAdd && !ClampStereo;
};
const TLoadState kAtLoad;

uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

TEST(SoundStartUp, StateBeforeStartUp) {
  EXPECT_EQ(kAtLoad.Quality, 1);
  EXPECT_TRUE(kAtLoad.ResamplersEmpty);
  EXPECT_EQ(kAtLoad.Points, 0);
  EXPECT_EQ(kAtLoad.Mode, 0);
  EXPECT_TRUE(kAtLoad.MixersEmpty);
}

TEST(SoundStartUp, SetsQualityConstantsGainModeAndMixers) {
  SetInterpolationQuality(4);  // start-up must bring level 1 back and leave the sinc points alone
  const int32_t points = SincPoints;
  SoundStartUp();

  EXPECT_EQ(InterpolationQuality, 1);
  EXPECT_EQ(ResampleStereo16, LinearStereo16);
  EXPECT_EQ(ResampleMono16, LinearMono16);
  EXPECT_EQ(ResampleStereoFloat, SixPointStereoFloat);
  EXPECT_EQ(ResampleMonoFloat, SixPointMonoFloat);
  EXPECT_EQ(SincPoints, points);

  EXPECT_EQ(Bits(Ln2Div2), Bits(kExpectedLn2Div2));
  EXPECT_EQ(Bits(Ln2Div1200), Bits(kExpectedLn2Div1200));
  EXPECT_EQ(Bits(Ln601), Bits(kExpectedLn601));
  EXPECT_EQ(Bits(Ln11), Bits(kExpectedLn11));
  EXPECT_EQ(Bits(InvLn11), Bits(kExpectedInvLn11));
  EXPECT_EQ(Bits(Sqrt2), Bits(kExpectedSqrt2));

  // Gain mode 0 from program start: the mode gain is Sqrt2.
  EXPECT_EQ(GainMode, 0);
  EXPECT_EQ(ModeGain, Sqrt2);
  EXPECT_EQ(Bits(VolumeNormalizer), Bits(kVolumeNormalizerMode0));
  EXPECT_NEAR(VolumeNormalizer, 2.5665812, 1e-6);
}

// SetGainMode before start-up (no constants yet: the curve is flat zero) leaves a normaliser of 0,
// not an infinity or a NaN.
TEST(SoundStartUp, GainModeBeforeStartUpGivesNoNormaliser) {
  SoundStartUp();
  const float ln11 = Ln11, sqrt2 = Sqrt2;
  Ln11 = 0.0f;  // the constants as they are before start-up
  Sqrt2 = 0.0f;
  for (int32_t mode : {0, 1, 2}) {
    SetGainMode(mode);
    EXPECT_EQ(Bits(VolumeNormalizer), 0u) << mode << ": " << VolumeNormalizer;
  }
  Ln11 = ln11;
  Sqrt2 = sqrt2;
  SetGainMode(0);
  EXPECT_EQ(Bits(VolumeNormalizer), Bits(kVolumeNormalizerMode0));
}

// Where the run is on a processor with 3DNow! (an emulated one), start-up must pick those
// routines, with SSE for the two mono operations; with SSE alone, only those two leave plain.
// The sinc resampler takes the widest vector variant the processor has.
TEST(SoundStartUp, PicksVariantsOfThisProcessor) {
  SoundStartUp();
  const TCpuFeatures& cpu = CpuFeatures();
  if (const auto emulated = EmulatedCpu()) {
    ASSERT_EQ(cpu.ThreeDNow, emulated->ThreeDNow);
    ASSERT_EQ(cpu.SSE, emulated->SSE);
    ASSERT_EQ(cpu.SSE2, emulated->SSE2);
    ASSERT_EQ(cpu.AVX2, emulated->AVX2);
    ASSERT_FALSE(cpu.AVX512F);
  }
  const TMixRoutines& base = cpu.ThreeDNow ? k3DNowMixRoutines : kPlainMixRoutines;
  EXPECT_EQ(MixStereo, base.MixStereo);
  EXPECT_EQ(MixStereoRamp, base.MixStereoRamp);
  EXPECT_EQ(MixMonoToStereo, base.MixMonoToStereo);
  EXPECT_EQ(MixMonoToStereoRamp, base.MixMonoToStereoRamp);
  EXPECT_EQ(MixMono, cpu.SSE ? &MixMonoSse : base.MixMono);
  EXPECT_EQ(ScaleMono, cpu.SSE ? &ScaleMonoSse : base.ScaleMono);
  EXPECT_EQ(PeakStereo, base.PeakStereo);
  EXPECT_EQ(MatrixStereo, base.MatrixStereo);
  EXPECT_EQ(MatrixStereoAdd, base.MatrixStereoAdd);
  EXPECT_EQ(ClampStereo, base.ClampStereo);
  // The sinc resampler's vector variant: AVX-512 over AVX2 over SSE2 over none.
  EXPECT_EQ(InstalledSincLanes().Proc, cpu.AVX512F ? &SincLanesAvx512
                                       : cpu.AVX2  ? &SincLanesAvx2
                                       : cpu.SSE2  ? &SincLanesSse2
                                                   : nullptr);
  // The slots work through the calls they were given.
  const float src[] = {1, 2, 3, 4, 5};
  float dst[] = {1, 1, 1, 1, 1};
  MixMono(src, dst, 5, 0.5f);
  EXPECT_EQ(dst[4], 3.5f);
  MixStereo(src, dst, 2, 2, 0.25f);
  EXPECT_EQ(dst[0], 3.5f);
  EXPECT_EQ(dst[1], 2.5f);
}

TEST(GainCurve, LevelToGain) {
  SoundStartUp();
  for (const auto& [level, gain] : kLevelGains) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Bits(LevelToGain(level)), Bits(gain)) << LevelToGain(level) << " " << gain;
  }
  EXPECT_EQ(LevelToGain(1.0f), 1.0f);
  EXPECT_EQ(LevelToGain(0.0f), 0.0f);
  EXPECT_NEAR(LevelToGain(0.5f), 0.2316625, 1e-7);
  EXPECT_NEAR(LevelToGain(0.78125f), 0.5510106, 1e-7);
}

TEST(GainCurve, VolumeToGain) {
  SoundStartUp();
  for (const auto& [volume, gain] : kVolumeGains) {
    SCOPED_TRACE(volume);
    EXPECT_EQ(Bits(VolumeToGain(volume)), Bits(gain)) << VolumeToGain(volume) << " " << gain;
  }
  EXPECT_EQ(VolumeToGain(12800), 1.0f);
  EXPECT_EQ(VolumeToGain(10000), LevelToGain(0.78125f));
  EXPECT_EQ(VolumeToGain(6400), LevelToGain(0.5f));
}

TEST(GainCurve, GainModes) {
  SoundStartUp();
  SetGainMode(1);
  EXPECT_EQ(GainMode, 1);
  EXPECT_EQ(ModeGain, 1.0f);
  EXPECT_EQ(Bits(VolumeNormalizer), Bits(kVolumeNormalizerMode1));
  EXPECT_NEAR(VolumeNormalizer, 1.8148471, 1e-6);
  for (int32_t mode : {0, 2, -7}) {
    SetGainMode(mode);
    EXPECT_EQ(GainMode, mode);
    EXPECT_EQ(ModeGain, Sqrt2);
    EXPECT_EQ(Bits(VolumeNormalizer), Bits(kVolumeNormalizerMode0));
  }
  SetGainMode(0);
}

}  // namespace
