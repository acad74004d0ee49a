// Interpolation quality levels and the resampler slots they fill.
#include "sound/Interpolation.h"

#include <cmath>

#include "sound/SoundMath.h"
#include "util/Colors.h"

// Starts at level 1 to match the header. The resampler slots stay null until
// SetInterpolationQuality runs.
int32_t InterpolationQuality = 1;
TResampleProc ResampleStereo16 = nullptr;
TResampleProc ResampleMono16 = nullptr;
TResampleProc ResampleStereoFloat = nullptr;
TResampleProc ResampleMonoFloat = nullptr;
int32_t SincPoints = 0;
double SincWindowStep = 0.0;
float SincWindowCoef = 0.0f;

namespace {
constexpr int32_t kSincPointsOfLevel[3] = {64, 128, 256};  // levels 3, 4, 5
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void SetInterpolationQuality(int32_t Level) {
  // Out-of-range levels are pulled to the nearest end: 0 becomes 1 and 9 becomes 5.
  InterpolationQuality = IntClamp(Level, 1, 5);
  ResampleStereoFloat = SixPointStereoFloat;
  ResampleMonoFloat = SixPointMonoFloat;
  switch (InterpolationQuality) {
    case 1:
      ResampleStereo16 = LinearStereo16;
      ResampleMono16 = LinearMono16;
      break;
    case 2:
      ResampleStereo16 = SixPointStereo16;
      ResampleMono16 = SixPointMono16;
      break;
    default:
      ResampleStereo16 = SincStereo16;
      // Only stereo 16-bit sources get the sinc routine; mono 16-bit stays on six points at levels
      // 3 to 5.
      ResampleMono16 = SixPointMono16;
      // The default case only sees 3 to 5 after the clamp, so the index is 0 to 2: level 4 gives
      // 128.
      SincPoints = kSincPointsOfLevel[InterpolationQuality - 3];
      // Example with 64 points: the step is pi/128, about 0.024544, and the coefficient is about
      // 1.999398, rounded to single.
      SincWindowStep = kPi / (2.0 * SincPoints);
      SincWindowCoef = Single(2.0 * std::cos(SincWindowStep));
      break;
  }
}
