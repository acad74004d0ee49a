// Windowed-sinc resampling of stereo 16-bit sounds.
#include <cmath>
#include <cstddef>

#include "sound/Interpolation.h"
#include "sound/LoopTaps.h"
#include "sound/SoundMath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiSingle = static_cast<float>(kPi);

// One side of the filter: the squared-cosine window, the sine of the low-pass and the
// abscissa, each moved one tap on by a Chebyshev recurrence (next = value*2cos(step) - prev)
// held in single precision, so a tap costs no trigonometric call.
struct TSincSide {
  float window, window2;
  float sine, sine2;
  float abscissa;

  // Weight of the current tap: cos^2(pi*u/(2N)) * sin(pi*c*u) / (pi*u).
  double Weight() const { return double(window) * window * sine / abscissa; }

  void Next(float windowCoef, float sineCoef, float abscissaStep) {
    const float window3 = Single(double(window2) * windowCoef - window);
    window = window2;
    window2 = window3;
    const float sine3 = Single(double(sine2) * sineCoef - sine);
    sine = sine2;
    sine2 = sine3;
    abscissa = Single(abscissa + abscissaStep);
  }
};

// Start values for the taps at distances u, u+du, u+2du, ... (u = d on the left, d-1 going
// down on the right), computed in double and stored as singles.
TSincSide StartSide(double u, double du, double theta, double w) {
  TSincSide side;
  side.window = Single(std::cos(u * theta));
  side.window2 = Single(std::cos((u + du) * theta));
  side.sine = Single(std::sin(u * w));
  side.sine2 = Single(std::sin((u + du) * w));
  side.abscissa = Single(u * kPiSingle);
  return side;
}

}  // namespace

int32_t SincStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  if (Count <= 0) return 0;
  const int16_t* data = static_cast<const int16_t*>(Cursor.Data);

  // Pass band as a fraction of the source's Nyquist frequency: 1/step above one frame a step.
  const double step = Cursor.Step + Cursor.StepFrac * 0x1p-32;
  const double cutoff = step > 1.0 ? 1.0 / step : 1.0;
  const float w = Single(kPi * cutoff);
  const float sineCoef = Single(2.0 * std::cos(double(w)));
  const int32_t points = SincPoints;
  const double theta = SincWindowStep;
  const float windowCoef = SincWindowCoef;

  for (int32_t written = 0; written < Count; ++written) {
    const int64_t position = Cursor.Position;
    if (position < 0 || position > Cursor.LastFrame) return written;
    // Lowest frame a left tap reads directly; below it TapBefore decides.
    const int64_t firstDirect = Cursor.LoopCount > 0 && Cursor.LoopStart > 0 ? Cursor.LoopStart : 0;

    // A fraction of 0 would put a tap at distance 0, where the weight is 0/0.
    const double d = Cursor.PositionFrac != 0 ? Cursor.PositionFrac * 0x1p-32 : 0x1p-32;
    TSincSide left = StartSide(d, 1.0, theta, w);
    TSincSide right = StartSide(d - 1.0, -1.0, theta, w);
    float accL = 0.0f, accR = 0.0f;
    bool leftOn = true, rightOn = true;

    for (int32_t j = 0; j < points && (leftOn || rightOn); ++j) {
      if (leftOn) {
        int64_t index = position - j;
        if (index < firstDirect) index = TapBefore(index, Cursor);
        if (index < 0) {
          leftOn = false;  // every later tap on this side lies further out
        } else {
          const double h = left.Weight();
          left.Next(windowCoef, sineCoef, kPiSingle);
          accL = Single(accL + data[index * 2] * h);
          accR = Single(accR + data[index * 2 + 1] * h);
        }
      }
      if (rightOn) {
        int64_t index = position + 1 + j;
        if (index > Cursor.LastFrame) index = TapAfter(index, Cursor, Cursor.LoopLength);
        if (index < 0) {
          rightOn = false;
        } else {
          const double h = right.Weight();
          right.Next(windowCoef, sineCoef, -kPiSingle);
          accL = Single(accL + data[index * 2] * h);
          accR = Single(accR + data[index * 2 + 1] * h);
        }
      }
    }
    float* out = Dest + static_cast<ptrdiff_t>(written) * 2;
    out[0] = accL * (1.0f / 32768);
    out[1] = accR * (1.0f / 32768);

    if (!AdvanceAndWrap(Cursor)) return written + 1;
  }
  return Count;
}
