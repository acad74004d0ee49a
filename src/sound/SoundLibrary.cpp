// Start-up of the sound library, its public constants and the level-to-gain curve.
#include "sound/SoundLibrary.h"

#include <cmath>

#include "base/CpuFeatures.h"
#include "sound/Interpolation.h"
#include "sound/Mixer.h"
#include "sound/SincLanes.h"
#include "sound/SoundMath.h"

float Ln2Div2 = 0.0f;
float Ln2Div1200 = 0.0f;
float Ln601 = 0.0f;
float Ln11 = 0.0f;
float InvLn11 = 0.0f;
float Sqrt2 = 0.0f;

// GainMode starts at 0, so unless a mode is set before SoundStartUp, start-up applies mode 0 and
// ModeGain becomes Sqrt2.
int32_t GainMode = 0;
float ModeGain = 0.0f;
float VolumeNormalizer = 0.0f;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kTenth = 0.1f;
constexpr float kPerVolume = static_cast<float>(1.0 / 12800);  // 7.8125e-05
}  // namespace

float LevelToGain(float Level) {
  // Level 1 is answered exactly, because the formula uses the single-rounded Ln11 and kTenth and
  // need not give exactly 1.0 there.
  if (Level == 1.0f) return 1.0f;
  // The formula is worked in double and rounded to single once. For example, level 0.5 gives
  // (sqrt(11) - 1) * 0.1, about 0.2317.
  return Single((std::exp(double(Level) * Ln11) - 1.0) * kTenth);
}

float VolumeToGain(float Volume) { return LevelToGain(Single(Volume * kPerVolume)); }

void SetGainMode(int32_t Mode) {
  GainMode = Mode;
  ModeGain = Mode == 1 ? 1.0f : Sqrt2;
  // The curve is flat zero until the constants exist; no normaliser then rather than infinity.
  const float reference = VolumeToGain(10000);
  // VolumeToGain(10000) is LevelToGain(0.78125), about (6.51 - 1) / 10 = 0.551. The normaliser is
  // then about 1.815 in mode 1 and about 2.567 with Sqrt2.
  VolumeNormalizer = reference != 0.0f ? Single(double(ModeGain) / reference) : 0.0f;
}

void SoundStartUp() {
  SetInterpolationQuality(1);

  Ln2Div2 = Single(std::log(2.0) / 2);
  Ln2Div1200 = Single(std::log(2.0) / 1200);
  Ln601 = Single(std::log(601.0));
  Ln11 = Single(std::log(11.0));
  InvLn11 = Single(1.0 / Ln11);
  // 1 / sin(pi/4) equals sqrt(2), about 1.41421.
  Sqrt2 = Single(1.0 / std::sin(kPi / 4));

  // This reapplies the mode already set, now that the constants are non-zero.
  SetGainMode(GainMode);

  const TCpuFeatures& features = CpuFeatures();
  // The mix routines and sinc lanes are picked from the processor's feature flags.
  InstallMixRoutines(ChooseMixRoutines(features.ThreeDNow, features.SSE));
  InstallSincLanes(ChooseSincLanes(features.SSE2, features.AVX2, features.AVX512F));
}
