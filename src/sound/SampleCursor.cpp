// Linear and six-point polynomial resampling of 16-bit and float sounds.
#include "sound/SampleCursor.h"

#include <cstddef>

#include "sound/LoopTaps.h"
#include "sound/SoundMath.h"

namespace {

// Wraps Index into the sound after it ran past LastFrame: LoopLength is subtracted until it is
// LastFrame or below. Returns false when the sound does not loop or the result lies outside.
bool WrapForward(int64_t& index, const TSampleCursor& cursor) {
  if (cursor.LoopLength <= 0) return false;
  index -= WrapCount(index, cursor.LastFrame, cursor.LoopLength) * cursor.LoopLength;
  return index >= 0;
}

template <int Channels>
int32_t Linear16(TSampleCursor& cursor, float* dest, int32_t count) {
  const int16_t* data = static_cast<const int16_t*>(cursor.Data);
  int32_t written = 0;
  for (;;) {
    // Bounds come before the frame is made, so Count 0 may still wrap the position.
    int64_t position = cursor.Position;
    if (position > cursor.LastFrame) {
      if (!WrapForward(position, cursor)) break;
      cursor.Position = static_cast<int32_t>(position);
    }
    if (position < 0) break;
    int64_t next = position + 1;
    if (next > cursor.LastFrame && !WrapForward(next, cursor)) next = position;  // hold the last frame
    if (written >= count) break;

    // s0*65536 + (s1-s0)*f fits in 32 bits; only the product needs 64. One rounding to single.
    const int64_t f = cursor.PositionFrac >> 16;
    const int16_t* s0 = data + position * Channels;
    const int16_t* s1 = data + next * Channels;
    float* out = dest + static_cast<ptrdiff_t>(written) * Channels;
    for (int ch = 0; ch < Channels; ++ch) {
      const int64_t v = int64_t(s0[ch]) * 65536 + (int64_t(s1[ch]) - s0[ch]) * f;
      out[ch] = static_cast<float>(static_cast<int32_t>(v)) * 0x1p-31f;
    }
    ++written;
    AdvancePosition(cursor);
  }
  return written;
}

// Coefficient weights of the six-point polynomial, as singles; denominators with a factor 3
// have no binary tie, so rounding through double gives the nearest single.
constexpr float kC5[3] = {float(-1.0 / 24), float(5.0 / 24), float(-5.0 / 12)};
constexpr float kC4[3] = {float(1.0 / 48), float(-1.0 / 16), float(1.0 / 24)};
constexpr float kC3[3] = {float(5.0 / 48), float(-11.0 / 16), float(37.0 / 24)};
constexpr float kC2[3] = {float(-5.0 / 96), float(13.0 / 32), float(-17.0 / 48)};
constexpr float kC1[3] = {float(-3.0 / 128), float(61.0 / 384), float(-87.0 / 64)};
constexpr float kC0[3] = {float(3.0 / 256), float(-25.0 / 256), float(75.0 / 128)};

// The quintic through x2 (t = -1/2) and x3 (t = +1/2) whose slopes there are the five-point
// central differences; divided by 32768.
float SixPointValue(const float x[6], float t) {
  const double so = Single(x[0] + x[5]), dOuter = Single(x[0] - x[5]);
  const double sm = Single(x[1] + x[4]), dMiddle = Single(x[1] - x[4]);
  const double si = Single(x[2] + x[3]), dInner = Single(x[2] - x[3]);
  const double c5 = kC5[0] * dOuter + kC5[1] * dMiddle + kC5[2] * dInner;
  const double c4 = kC4[0] * so + kC4[1] * sm + kC4[2] * si;
  const double c3 = kC3[0] * dOuter + kC3[1] * dMiddle + kC3[2] * dInner;
  const double c2 = kC2[0] * so + kC2[1] * sm + kC2[2] * si;
  const double c1 = kC1[0] * dOuter + kC1[1] * dMiddle + kC1[2] * dInner;
  const double c0 = kC0[0] * so + kC0[1] * sm + kC0[2] * si;
  const double y = ((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0;
  return Single(y / 32768.0);
}

template <typename TSample, int Channels>
int32_t SixPoint(TSampleCursor& cursor, float* dest, int32_t count) {
  const TSample* data = static_cast<const TSample*>(cursor.Data);
  for (int32_t written = 0; written < count;) {
    // A position outside the sound is never read (entry past the end, or a broken loop).
    const int64_t position = cursor.Position;
    if (position < 0 || position > cursor.LastFrame) return written;

    const float t = Single(double(cursor.PositionFrac) * 0x1p-32 - 0.5);
    const bool lowInside = cursor.LoopCount > 0 ? position > int64_t(cursor.LoopStart) + 1 : position > 1;
    const bool inside = lowInside && position >= 2 && position < int64_t(cursor.LastFrame) - 2;
    int64_t taps[6];
    for (int k = 0; k < 6; ++k) taps[k] = position - 2 + k;
    if (!inside) {
      const int64_t loopSize = int64_t(cursor.LoopEnd) - cursor.LoopStart + 1;
      taps[0] = SixPointTapBefore(taps[0], cursor);
      taps[1] = SixPointTapBefore(taps[1], cursor);
      for (int k = 3; k < 6; ++k) taps[k] = TapAfter(taps[k], cursor, loopSize);
    }
    float* out = dest + static_cast<ptrdiff_t>(written) * Channels;
    for (int ch = 0; ch < Channels; ++ch) {
      float x[6];
      for (int k = 0; k < 6; ++k) x[k] = taps[k] < 0 ? 0.0f : static_cast<float>(data[taps[k] * Channels + ch]);
      out[ch] = SixPointValue(x, t);
    }
    ++written;

    if (!AdvanceAndWrap(cursor)) return written;
  }
  return count < 0 ? 0 : count;
}

}  // namespace

int32_t LinearStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count) { return Linear16<2>(Cursor, Dest, Count); }
int32_t LinearMono16(TSampleCursor& Cursor, float* Dest, int32_t Count) { return Linear16<1>(Cursor, Dest, Count); }

int32_t SixPointStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  return SixPoint<int16_t, 2>(Cursor, Dest, Count);
}
int32_t SixPointMono16(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  return SixPoint<int16_t, 1>(Cursor, Dest, Count);
}
int32_t SixPointStereoFloat(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  return SixPoint<float, 2>(Cursor, Dest, Count);
}
int32_t SixPointMonoFloat(TSampleCursor& Cursor, float* Dest, int32_t Count) {
  return SixPoint<float, 1>(Cursor, Dest, Count);
}
