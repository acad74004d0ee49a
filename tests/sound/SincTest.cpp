// Quality levels, the resampler slots they fill, and the windowed-sinc resampler's response.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "SincVariants.h"
#include "SoundReference.h"
#include "sound/Interpolation.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(InterpolationQuality, LevelsFillTheSlots) {
  struct TCase {
    int32_t Asked, Level;
    TResampleProc Stereo16, Mono16;
    int32_t Points;  // 0: left as it was
  } cases[] = {
      {-5, 1, LinearStereo16, LinearMono16, 0},   {0, 1, LinearStereo16, LinearMono16, 0},
      {1, 1, LinearStereo16, LinearMono16, 0},    {2, 2, SixPointStereo16, SixPointMono16, 0},
      {3, 3, SincStereo16, SixPointMono16, 64},   {4, 4, SincStereo16, SixPointMono16, 128},
      {5, 5, SincStereo16, SixPointMono16, 256},  {9, 5, SincStereo16, SixPointMono16, 256},
      {2, 2, SixPointStereo16, SixPointMono16, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Asked);
    const int32_t pointsBefore = SincPoints;
    const double stepBefore = SincWindowStep;
    SetInterpolationQuality(c.Asked);
    EXPECT_EQ(InterpolationQuality, c.Level);
    EXPECT_EQ(ResampleStereo16, c.Stereo16);
    EXPECT_EQ(ResampleMono16, c.Mono16);
    EXPECT_EQ(ResampleStereoFloat, SixPointStereoFloat);
    EXPECT_EQ(ResampleMonoFloat, SixPointMonoFloat);
    if (c.Points == 0) {
      EXPECT_EQ(SincPoints, pointsBefore);
      EXPECT_EQ(SincWindowStep, stepBefore);
    } else {
      EXPECT_EQ(SincPoints, c.Points);
      EXPECT_EQ(SincWindowStep, kPi / (2 * c.Points));
    }
  }
}

TEST(InterpolationQuality, SincParametersPerLevel) {
  const float coef[] = {kSincWindowCoefLevel3, kSincWindowCoefLevel4, kSincWindowCoefLevel5};
  for (int32_t level = 3; level <= 5; ++level) {
    SetInterpolationQuality(level);
    EXPECT_EQ(std::bit_cast<uint32_t>(SincWindowCoef), std::bit_cast<uint32_t>(coef[level - 3])) << level;
  }
  EXPECT_NEAR(kSincWindowCoefLevel4, 1.9998494, 5e-8);
  // Level 4, then 2 keeps the 128 points, then 3 sets 64.
  SetInterpolationQuality(4);
  SetInterpolationQuality(2);
  EXPECT_EQ(SincPoints, 128);
  EXPECT_EQ(SincWindowStep, kPi / 256);
  SetInterpolationQuality(3);
  EXPECT_EQ(SincPoints, 64);
}

// A stereo sound of two tones (cycles per frame), amplitude 20000.
std::vector<int16_t> TwoTones(int frames, double left, double right) {
  std::vector<int16_t> sound(2 * frames);
  for (int i = 0; i < frames; ++i) {
    sound[2 * i] = int16_t(std::lround(20000 * std::sin(2 * kPi * left * i)));
    sound[2 * i + 1] = int16_t(std::lround(20000 * std::cos(2 * kPi * right * i)));
  }
  return sound;
}

// Largest difference between the output and the tones at the output positions, on the
// 16-bit scale divided by 32768, and the output's peak per channel.
struct TResponse {
  double Error[2] = {0, 0};
  double Peak[2] = {0, 0};
};

TResponse Resample(const std::vector<int16_t>& sound, double left, double right, int32_t step, uint32_t stepFrac,
                   double gainLeft, double gainRight) {
  const int frames = int(sound.size() / 2);
  TSampleCursor cursor{};
  cursor.Data = sound.data();
  cursor.LastFrame = frames - 1;
  cursor.Position = 600;
  cursor.PositionFrac = 0x1B2C3D4Eu;
  cursor.Step = step;
  cursor.StepFrac = stepFrac;
  TSampleCursor check = cursor;
  const int32_t count = 300;
  std::vector<float> out(2 * count);
  EXPECT_EQ(SincStereo16(cursor, out.data(), count), count);
  TResponse r;
  for (int i = 0; i < count; ++i) {
    const double x = check.Position + check.PositionFrac * 0x1p-32;
    const double expected[2] = {gainLeft * 20000 * std::sin(2 * kPi * left * x) / 32768,
                                gainRight * 20000 * std::cos(2 * kPi * right * x) / 32768};
    for (int ch = 0; ch < 2; ++ch) {
      r.Error[ch] = std::max(r.Error[ch], std::fabs(out[2 * i + ch] - expected[ch]));
      r.Peak[ch] = std::max(r.Peak[ch], double(std::fabs(out[2 * i + ch])));
    }
    AdvancePosition(check);
  }
  return r;
}

// Upsampling keeps the whole band: tones well inside it come through at their positions.
TEST(SincResample, BandLimitedTonesComeThrough) {
  const std::vector<int16_t> sound = TwoTones(1600, 0.05, 0.17);
  for (int32_t level = 3; level <= 5; ++level) {
    SetInterpolationQuality(level);
    const TResponse r = Resample(sound, 0.05, 0.17, 0, 0xC5A1B2C3u, 1, 1);
    // The 16-bit samples alone are off by up to 1.5e-5.
    EXPECT_LT(r.Error[0], 1e-4) << level;
    EXPECT_LT(r.Error[1], 1e-4) << level;
  }
}

// A step of 2.5 narrows the pass band to 0.4 of the source's: a tone at 0.06 cycles per frame
// (0.12 of the band) passes, one at 0.35 cycles per frame (0.7 of the band) is removed.
TEST(SincResample, ToneAboveTheCutoffIsRemoved) {
  const std::vector<int16_t> sound = TwoTones(1600, 0.06, 0.35);
  for (int32_t level = 3; level <= 5; ++level) {
    SetInterpolationQuality(level);
    const TResponse r = Resample(sound, 0.06, 0.35, 2, 0x80000000u, 1, 0);
    EXPECT_LT(r.Error[0], 1e-4) << level;
    EXPECT_LT(r.Peak[1], 20000.0 / 32768 * 1e-3) << level;  // at least 60 dB down
  }
}

// At a step of one frame or less the cutoff stays at the full band: the same high tone passes.
TEST(SincResample, NoCutoffAtUnitStep) {
  const std::vector<int16_t> sound = TwoTones(1600, 0.06, 0.35);
  SetInterpolationQuality(5);
  const TResponse r = Resample(sound, 0.06, 0.35, 1, 0, 1, 1);
  EXPECT_LT(r.Error[1], 1e-4);
}

// The filter reads exactly SincPoints taps a side: a full-scale frame at the outermost tap
// gives the weight the reference replays, one tap further out gives nothing, on both sides and
// in the scalar loop and every vector variant (frames at one position fill the vectors).
TEST(SincResample, ReadsSincPointsTapsEachSide) {
  const TSincLanes chosen = InstalledSincLanes();
  const std::vector<TSincVariant> variants = SincVariantsOfThisProcessor();
  for (const TSincImpulse& c : kSincImpulses) {
    SCOPED_TRACE("level " + std::to_string(c.Level) + (c.Side == 0 ? " left" : " right") + " tap " +
                 std::to_string(c.Tap));
    SetInterpolationQuality(c.Level);
    std::vector<int16_t> sound(2 * size_t(c.LastFrame + 1), 0);
    sound[2 * c.Frame] = 32767;
    sound[2 * c.Frame + 1] = -32768;
    for (const TSincVariant& v : variants) {
      SCOPED_TRACE(v.Name);
      InstallSincLanes(v.Lanes);
      TSampleCursor cursor{};
      cursor.Data = sound.data();
      cursor.LastFrame = c.LastFrame;
      cursor.Position = c.Position;
      cursor.PositionFrac = kSincImpulseFrac;
      float out[32];
      ASSERT_EQ(SincStereo16(cursor, out, 16), 16);
      for (int i = 0; i < 16; ++i) {
        const float expected[2] = {c.Left, c.Right};
        for (int ch = 0; ch < 2; ++ch) {
          const float actual = out[2 * i + ch];
          if (expected[ch] == 0.0f || kSincReplayExact) {
            EXPECT_EQ(std::bit_cast<uint32_t>(actual), std::bit_cast<uint32_t>(expected[ch])) << actual;
          } else {
            // The outermost weights lie far below the reference tests' absolute tolerance, and
            // come out of hundreds of recurrence steps that spread a last-bit difference.
            EXPECT_NEAR(actual, expected[ch], 5e-2 * std::fabs(expected[ch]));
          }
        }
      }
    }
  }
  InstallSincLanes(chosen);
}

}  // namespace
