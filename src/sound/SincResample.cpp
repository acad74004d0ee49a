// Windowed-sinc resampling of stereo 16-bit sounds: the scalar loop, and the vector variant that
// takes the frames whose taps all lie inside the sound.
#include <cmath>
#include <cstddef>

#include "sound/Interpolation.h"
#include "sound/LoopTaps.h"
#include "sound/SincLanes.h"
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

// Cosine and sine of one and of two angle steps.
struct TAngleStep {
  double cos1, sin1, cos2, sin2;
};

TAngleStep AngleStep(double step) {
  return {std::cos(step), std::sin(step), std::cos(2 * step), std::sin(2 * step)};
}

// What one call shares among its frames.
struct TSincCall {
  const int16_t* data;
  int32_t points;
  double theta;      // window step per tap
  float w;           // pi * cutoff
  float sineCoef;    // 2cos(w)
  float windowCoef;  // 2cos(theta)
  TAngleStep window;  // of theta
  TAngleStep sine;    // of w
};

// Start values of both sides at distance d from the reading point: the window at d*theta and
// (d+1)*theta on the left, (d-1)*theta and (d-2)*theta on the right, the sine likewise with w,
// computed in double from one cosine and sine of d*theta and of d*w by angle addition (two
// sine-cosine pairs instead of eight calls), then stored as singles.
void StartSides(const TSincCall& call, double d, TSincSide& left, TSincSide& right) {
  const double c = std::cos(d * call.theta), s = std::sin(d * call.theta);
  const TAngleStep& wt = call.window;
  left.window = Single(c);
  left.window2 = Single(c * wt.cos1 - s * wt.sin1);
  right.window = Single(c * wt.cos1 + s * wt.sin1);
  right.window2 = Single(c * wt.cos2 + s * wt.sin2);
  const double cw = std::cos(d * call.w), sw = std::sin(d * call.w);
  const TAngleStep& st = call.sine;
  left.sine = Single(sw);
  left.sine2 = Single(sw * st.cos1 + cw * st.sin1);
  right.sine = Single(sw * st.cos1 - cw * st.sin1);
  right.sine2 = Single(sw * st.cos2 - cw * st.sin2);
  left.abscissa = Single(d * kPiSingle);
  right.abscissa = Single((d - 1.0) * kPiSingle);
}

// A fraction of 0 would put a tap at distance 0, where the weight is 0/0.
double Distance(uint32_t positionFrac) { return positionFrac != 0 ? positionFrac * 0x1p-32 : 0x1p-32; }

// One output frame by the scalar loop, which handles the ends of the sound and the loop wraps.
void SincFrame(const TSincCall& call, const TSampleCursor& cursor, float* out) {
  const int64_t position = cursor.Position;
  // Lowest frame a left tap reads directly; below it TapBefore decides.
  const int64_t firstDirect = cursor.LoopCount > 0 && cursor.LoopStart > 0 ? cursor.LoopStart : 0;
  const double d = Distance(cursor.PositionFrac);
  TSincSide left, right;
  StartSides(call, d, left, right);
  float accL = 0.0f, accR = 0.0f;
  bool leftOn = true, rightOn = true;

  for (int32_t j = 0; j < call.points && (leftOn || rightOn); ++j) {
    if (leftOn) {
      int64_t index = position - j;
      if (index < firstDirect) index = TapBefore(index, cursor);
      if (index < 0) {
        leftOn = false;  // every later tap on this side lies further out
      } else {
        const double h = left.Weight();
        left.Next(call.windowCoef, call.sineCoef, kPiSingle);
        accL = Single(accL + call.data[index * 2] * h);
        accR = Single(accR + call.data[index * 2 + 1] * h);
      }
    }
    if (rightOn) {
      int64_t index = position + 1 + j;
      if (index > cursor.LastFrame) index = TapAfter(index, cursor, cursor.LoopLength);
      if (index < 0) {
        rightOn = false;
      } else {
        const double h = right.Weight();
        right.Next(call.windowCoef, call.sineCoef, -kPiSingle);
        accL = Single(accL + call.data[index * 2] * h);
        accR = Single(accR + call.data[index * 2 + 1] * h);
      }
    }
  }
  out[0] = accL * (1.0f / 32768);
  out[1] = accR * (1.0f / 32768);
}

void StoreSide(const TSincSide& side, TSincLaneSide& lanes, int32_t lane) {
  lanes.Window[lane] = side.window;
  lanes.Window2[lane] = side.window2;
  lanes.Sine[lane] = side.sine;
  lanes.Sine2[lane] = side.sine2;
  lanes.Abscissa[lane] = side.abscissa;
}

// Prepares the next Frames output frames for a lane routine when every tap of each lies inside
// the sound and is read without a wrap; on success Last holds the cursor at the last of them.
bool PrepareLanes(const TSincCall& call, const TSampleCursor& cursor, int32_t frames, TSincLaneJob& job,
                  TSampleCursor& last) {
  const int64_t firstDirect = cursor.LoopCount > 0 && cursor.LoopStart > 0 ? cursor.LoopStart : 0;
  last = cursor;
  for (int32_t lane = 0;; ++lane) {
    const int64_t position = last.Position;
    if (position < 0 || position - (call.points - 1) < firstDirect || position + call.points > last.LastFrame)
      return false;
    job.Position[lane] = last.Position;
    if (lane == frames - 1) break;
    AdvancePosition(last);  // no wrap: this position lies below LastFrame
  }
  TSampleCursor frame = cursor;
  for (int32_t lane = 0; lane < frames; ++lane, AdvancePosition(frame)) {
    TSincSide left, right;
    StartSides(call, Distance(frame.PositionFrac), left, right);
    StoreSide(left, job.Left, lane);
    StoreSide(right, job.Right, lane);
  }
  job.Data = call.data;
  job.Points = call.points;
  job.WindowCoef = call.windowCoef;
  job.SineCoef = call.sineCoef;
  job.Pi = kPiSingle;
  return true;
}

TSincLanes sincLanes = kScalarSincLanes;

}  // namespace

TSincLanes ChooseSincLanes(bool HasSse2, bool HasAvx2, bool HasAvx512) {
  if (HasAvx512) return kAvx512SincLanes;
  if (HasAvx2) return kAvx2SincLanes;
  if (HasSse2) return kSse2SincLanes;
  return kScalarSincLanes;
}

void InstallSincLanes(const TSincLanes& Lanes) { sincLanes = Lanes; }

TSincLanes InstalledSincLanes() { return sincLanes; }

int32_t SincStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  if (Count <= 0) return 0;
  TSincCall call;
  call.data = static_cast<const int16_t*>(Cursor.Data);
  // Pass band as a fraction of the source's Nyquist frequency: 1/step above one frame a step.
  const double step = Cursor.Step + Cursor.StepFrac * 0x1p-32;
  const double cutoff = step > 1.0 ? 1.0 / step : 1.0;
  call.w = Single(kPi * cutoff);
  call.sineCoef = Single(2.0 * std::cos(double(call.w)));
  call.points = SincPoints;
  call.theta = SincWindowStep;
  call.windowCoef = SincWindowCoef;
  call.window = AngleStep(call.theta);
  call.sine = AngleStep(call.w);
  const TSincLanes lanes = sincLanes;
  TSincLaneJob job;

  for (int32_t written = 0; written < Count;) {
    if (Cursor.Position < 0 || Cursor.Position > Cursor.LastFrame) return written;
    float* out = Dest + static_cast<ptrdiff_t>(written) * 2;
    TSampleCursor last;
    if (lanes.Proc != nullptr && Count - written >= lanes.Frames &&
        PrepareLanes(call, Cursor, lanes.Frames, job, last)) {
      lanes.Proc(job, out);
      Cursor.Position = last.Position;
      Cursor.PositionFrac = last.PositionFrac;
      written += lanes.Frames;
    } else {
      SincFrame(call, Cursor, out);
      ++written;
    }
    if (!AdvanceAndWrap(Cursor)) return written;
  }
  return Count;
}
