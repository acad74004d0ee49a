// Linear, six-point and sinc resampling against reference values, and their cursor rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SincVariants.h"
#include "SoundReference.h"
#include "sound/Interpolation.h"
#include "sound/SampleCursor.h"

namespace {

// A quiet NaN no routine computes. A signalling one would come out quiet wherever the 32-bit
// build copies it through the x87 unit (as its fill loops do), and look written.
constexpr uint32_t kSentinelBits = 0x7FDADBADu;
constexpr int kSentinels = 4;


struct TRoutineInfo {
  TResampleProc Proc;
  int Channels;
  bool IsFloat;
  const void* Sound;
  int SoundFrames;
};

TRoutineInfo Info(TRoutineId id) {
  switch (id) {
    case kLinearStereo16: return {LinearStereo16, 2, false, kSoundStereo16, 40};
    case kLinearMono16: return {LinearMono16, 1, false, kSoundMono16, 40};
    case kSixPointStereo16: return {SixPointStereo16, 2, false, kSoundStereo16, 40};
    case kSixPointMono16: return {SixPointMono16, 1, false, kSoundMono16, 40};
    case kSixPointStereoFloat: return {SixPointStereoFloat, 2, true, kSoundStereoFloat, 40};
    case kSixPointMonoFloat: return {SixPointMonoFloat, 1, true, kSoundMonoFloat, 40};
    case kSincStereo16: return {SincStereo16, 2, false, kSoundSinc, 700};
  }
  return {};
}

// The frames 0..LastFrame of a reference sound in a buffer of exactly that size, so that the
// sanitizer build catches any read outside the sound.
struct TSound {
  std::vector<int16_t> Ints;
  std::vector<float> Floats;
  const void* Data() const { return Ints.empty() ? static_cast<const void*>(Floats.data()) : Ints.data(); }
};

TSound CopySound(const TRoutineInfo& info, int32_t lastFrame) {
  TSound sound;
  const size_t values = size_t(lastFrame + 1) * info.Channels;
  if (info.IsFloat) {
    const float* src = static_cast<const float*>(info.Sound);
    sound.Floats.assign(src, src + values);
  } else {
    const int16_t* src = static_cast<const int16_t*>(info.Sound);
    sound.Ints.assign(src, src + values);
  }
  return sound;
}

// An output buffer of Values singles followed by sentinels.
struct TOutput {
  std::vector<float> Buffer;
  explicit TOutput(size_t values) : Buffer(values + kSentinels, std::bit_cast<float>(kSentinelBits)) {}
  float* Data() { return Buffer.data(); }
  // Number of leading values a routine wrote (sentinels left alone count as unwritten).
  bool UntouchedFrom(size_t first) const {
    for (size_t i = first; i < Buffer.size(); ++i)
      if (std::bit_cast<uint32_t>(Buffer[i]) != kSentinelBits) return false;
    return true;
  }
};

float UlpOf(float x) {
  const float a = std::fabs(x);
  return std::nextafter(a, INFINITY) - a;
}

// One reference case: the return value, the cursor and the outputs.
void CheckReferenceCase(const TResampleCase& rc) {
  const TRoutineInfo info = Info(rc.Routine);
  if (rc.Level != 0) SetInterpolationQuality(rc.Level);
  const TSound sound = CopySound(info, rc.Start.LastFrame);
  TSampleCursor cursor = MakeCursor(sound.Data(), rc.Start);
  TOutput out(size_t(rc.Count) * info.Channels);

  ASSERT_EQ(info.Proc(cursor, out.Data(), rc.Count), rc.Returned);
  EXPECT_EQ(cursor.Position, rc.EndPosition);
  EXPECT_EQ(cursor.PositionFrac, rc.EndFrac);
  EXPECT_EQ(cursor.LoopCount, rc.EndLoopCount);
  EXPECT_EQ(cursor.UserValue, 0xC0FFEEu);
  EXPECT_EQ(cursor.Data, sound.Data());
  EXPECT_EQ(cursor.Step, rc.Start.Step);
  EXPECT_EQ(cursor.StepFrac, rc.Start.StepFrac);
  EXPECT_TRUE(out.UntouchedFrom(size_t(rc.Returned) * info.Channels));

  for (int i = 0; i < rc.Returned * info.Channels; ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    const float expected = kResampleOutputs[rc.FirstOutput + i];
    const float actual = out.Buffer[i];
    switch (rc.Routine) {
      case kLinearStereo16:
      case kLinearMono16:
        // One rounding of an exact integer value: bit for bit.
        EXPECT_EQ(std::bit_cast<uint32_t>(actual), std::bit_cast<uint32_t>(expected)) << actual << " " << expected;
        break;
      case kSincStereo16:
        // The recurrences replayed in Python (double arithmetic, the same C library's cos and
        // sin). Under Windows the trigonometric start values may differ in the last bit; on
        // the x87 unit products keep extended precision.
        if (kSincReplayExact) {
          EXPECT_EQ(std::bit_cast<uint32_t>(actual), std::bit_cast<uint32_t>(expected)) << actual << " " << expected;
        } else {
          EXPECT_NEAR(actual, expected, 2e-6);
        }
        break;
      default:
        // Exact polynomial against one in double: at most one rounding step apart.
        EXPECT_NEAR(actual, expected, std::max(UlpOf(expected), 1e-12f));
        break;
    }
  }
}

TEST(Resample, ReferenceCases) {
  // The sinc cases run in the scalar loop and in every vector variant of this processor.
  const TSincLanes chosen = InstalledSincLanes();
  const std::vector<TSincVariant> variants = SincVariantsOfThisProcessor();
  for (const TResampleCase& rc : kResampleCases) {
    SCOPED_TRACE(rc.Name);
    if (rc.Routine != kSincStereo16) {
      CheckReferenceCase(rc);
      continue;
    }
    for (const TSincVariant& v : variants) {
      SCOPED_TRACE(v.Name);
      InstallSincLanes(v.Lanes);
      CheckReferenceCase(rc);
    }
  }
  InstallSincLanes(chosen);
}

TEST(Resample, LinearRoundsTheExactValueOnce) {
  for (const TLinearFrame& frame : kLinearFrames) {
    SCOPED_TRACE(std::to_string(frame.S0) + " " + std::to_string(frame.S1) + " " + std::to_string(frame.Frac));
    const std::vector<int16_t> mono = {frame.S0, frame.S1};
    const std::vector<int16_t> stereo = {frame.S0, frame.S1, frame.S1, frame.S0};
    TSampleCursor cursor = MakeCursor(mono.data(), {1, 0, 0, 0, 0, 0, frame.Frac, 0, 0});
    float out[2] = {};
    ASSERT_EQ(LinearMono16(cursor, out, 1), 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), std::bit_cast<uint32_t>(frame.Expected));
    cursor = MakeCursor(stereo.data(), {1, 0, 0, 0, 0, 0, frame.Frac, 0, 0});
    ASSERT_EQ(LinearStereo16(cursor, out, 1), 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), std::bit_cast<uint32_t>(frame.Expected));
  }
}

// A ramp of 256 per frame lies exactly on the line: the linear routine reproduces it to the bit.
TEST(Resample, LinearReproducesARamp) {
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = int16_t(256 * i - 12800);
  TSampleCursor cursor = MakeCursor(ramp.data(), {99, 0, 0, 0, 0, 2, 0x12345678u, 0, 0xB7E15163u});
  std::vector<float> out(120);
  const int32_t written = LinearMono16(cursor, out.data(), 120);
  EXPECT_EQ(written, 120);
  TSampleCursor check = MakeCursor(ramp.data(), {99, 0, 0, 0, 0, 2, 0x12345678u, 0, 0xB7E15163u});
  for (int i = 0; i < written; ++i) {
    const double position = check.Position + (check.PositionFrac >> 16) / 65536.0;
    EXPECT_EQ(out[i], float((256 * position - 12800) / 32768)) << i;
    AdvancePosition(check);
  }
}

// The six-point polynomial is exact for polynomials up to the fourth degree.
TEST(Resample, SixPointReproducesAQuartic) {
  auto quartic = [](double u) { return std::pow(u - 10, 4) - 2 * std::pow(u - 10, 3) + 5; };
  std::vector<int16_t> ints(21);
  std::vector<float> floats(21);
  for (int i = 0; i <= 20; ++i) {
    ints[i] = int16_t(quartic(i));
    floats[i] = float(quartic(i) / 16);
  }
  const TCursorFields start = {20, 0, 0, 0, 0, 2, 0x0F0F0F0Fu, 0, 0x2E8BA2E9u};  // inside from frame 2 to 17
  TSampleCursor a = MakeCursor(ints.data(), start), b = MakeCursor(floats.data(), start);
  TSampleCursor check = MakeCursor(ints.data(), start);
  std::vector<float> outInts(80), outFloats(80);
  ASSERT_EQ(SixPointMono16(a, outInts.data(), 80), 80);
  ASSERT_EQ(SixPointMonoFloat(b, outFloats.data(), 80), 80);
  for (int i = 0; i < 80; ++i) {
    // The routine's offset t is rounded to single; the curve is evaluated where t puts it.
    const float t = float(check.PositionFrac * 0x1p-32 - 0.5);
    const double u = check.Position + 0.5 + t;
    EXPECT_NEAR(outInts[i], quartic(u) / 32768, 1e-6 * std::fabs(quartic(u) / 32768) + 1e-9) << i;
    EXPECT_NEAR(outFloats[i], quartic(u) / 16 / 32768, 1e-6 * std::fabs(quartic(u) / 16 / 32768) + 1e-9) << i;
    AdvancePosition(check);
  }
}

// At a fraction of 0 every routine gives the sample at Position (the six-point up to rounding).
TEST(Resample, ZeroFractionGivesTheSample) {
  SetInterpolationQuality(3);
  const std::vector<int16_t> stereo(kSoundSinc, kSoundSinc + 2 * 700);
  const std::vector<float> floats(kSoundStereoFloat, kSoundStereoFloat + 2 * 40);
  for (TRoutineId id : {kLinearStereo16, kSixPointStereo16, kSixPointStereoFloat, kSincStereo16}) {
    SCOPED_TRACE(int(id));
    const TRoutineInfo info = Info(id);
    const void* data = info.IsFloat ? static_cast<const void*>(floats.data()) : stereo.data();
    TSampleCursor cursor = MakeCursor(data, {39, 0, 0, 0, 0, 20, 0, 1, 0});
    float out[2];
    ASSERT_EQ(info.Proc(cursor, out, 1), 1);
    for (int ch = 0; ch < 2; ++ch) {
      const float sample = info.IsFloat ? floats[40 + ch] : float(stereo[40 + ch]);
      const double tolerance = id == kLinearStereo16 ? 0.0 : id == kSincStereo16 ? 5e-6 : 1e-7;
      EXPECT_NEAR(out[ch], sample / 32768, tolerance);
    }
  }
}

// At the end of a sound without loop the linear routine holds the last frame, then stops.
TEST(Resample, LinearEndOfSound) {
  std::vector<int16_t> mono(10);
  for (int i = 0; i < 10; ++i) mono[i] = int16_t(1000 * i);
  TSampleCursor cursor = MakeCursor(mono.data(), {9, 0, 0, 0, 0, 9, 0x80000000u, 1, 0});
  TOutput out(4);
  EXPECT_EQ(LinearMono16(cursor, out.Data(), 4), 1);
  EXPECT_EQ(out.Buffer[0], 9000.0f / 32768);
  EXPECT_EQ(cursor.Position, 10);
  EXPECT_TRUE(out.UntouchedFrom(1));
}

// Stereo sources interleave: a silent right channel gives 0 in every right slot.
TEST(Resample, SilentRightChannelStaysSilent) {
  SetInterpolationQuality(5);
  std::vector<int16_t> stereo(2 * 300, 0);
  for (int i = 0; i < 300; ++i) stereo[2 * i] = int16_t(i * 97 % 2000 - 1000);
  for (TRoutineId id : {kLinearStereo16, kSixPointStereo16, kSincStereo16}) {
    TSampleCursor cursor = MakeCursor(stereo.data(), {299, 0, 0, 0, 0, 0, 0x12345678u, 1, 0x9E3779B9u});
    std::vector<float> out(2 * 50);
    ASSERT_EQ(Info(id).Proc(cursor, out.data(), 50), 50);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(out[2 * i + 1], 0.0f) << int(id) << " frame " << i;
      EXPECT_NE(out[2 * i], 0.0f) << int(id) << " frame " << i;
    }
  }
}

// After the first wrap the taps before LoopStart come from the loop's end; before it they are
// silence. A single non-zero frame at the loop's end shows which.
TEST(Resample, TapsBeforeTheLoopComeFromItsEndAfterTheFirstWrap) {
  SetInterpolationQuality(3);
  std::vector<int16_t> mono(200, 0), stereo(400, 0);
  mono[199] = 10000;
  stereo[2 * 199] = stereo[2 * 199 + 1] = 10000;
  for (TRoutineId id : {kSixPointMono16, kSincStereo16}) {
    const TRoutineInfo info = Info(id);
    const void* data = info.Channels == 1 ? static_cast<const void*>(mono.data()) : stereo.data();
    float out[2] = {};
    TSampleCursor wrapped = MakeCursor(data, {199, 100, 199, 100, 1, 101, 0x40000000u, 1, 0});
    ASSERT_EQ(info.Proc(wrapped, out, 1), 1);
    EXPECT_NE(out[0], 0.0f) << int(id);
    TSampleCursor first = MakeCursor(data, {199, 100, 199, 100, 0, 101, 0x40000000u, 1, 0});
    ASSERT_EQ(info.Proc(first, out, 1), 1);
    EXPECT_EQ(out[0], 0.0f) << int(id);  // frames 99 and below are read directly: silent
  }
  // Six-point x0 for Position 101 after a wrap is frame 199 and x5 for Position 198 is frame 101.
  std::vector<int16_t> impulse(200, 0);
  impulse[101] = 10000;
  TSampleCursor end = MakeCursor(impulse.data(), {199, 100, 199, 100, 1, 198, 0x40000000u, 1, 0});
  float out = 0;
  ASSERT_EQ(SixPointMono16(end, &out, 1), 1);
  EXPECT_NE(out, 0.0f);
  EXPECT_EQ(end.Position, 199);
  // Before the loop after a wrap, x0 comes from one loop size further on, not from the frame
  // that wrapping modulo the loop would give: loop 200..299, Position 50 reads frame 148.
  for (const auto& [frame, read] : {std::pair{148, true}, std::pair{248, false}}) {
    std::vector<int16_t> sound(300, 0);
    sound[frame] = 10000;
    TSampleCursor before = MakeCursor(sound.data(), {299, 200, 299, 100, 1, 50, 0x40000000u, 1, 0});
    ASSERT_EQ(SixPointMono16(before, &out, 1), 1);
    EXPECT_EQ(out != 0.0f, read) << frame;
  }
}

// The six-point routines count every loop wrap; a step over several loop lengths counts each.
TEST(Resample, SixPointCountsWraps) {
  std::vector<int16_t> mono(200, 100);
  TSampleCursor cursor = MakeCursor(mono.data(), {199, 100, 199, 100, 0, 150, 0, 250, 0});
  float out[3];
  ASSERT_EQ(SixPointMono16(cursor, out, 3), 3);
  // 150+250 = 400 -> 100 (3 wraps), 350 -> 150 (2 wraps), 400 -> 100 (3 wraps).
  EXPECT_EQ(cursor.Position, 100);
  EXPECT_EQ(cursor.LoopCount, 8);
  TSampleCursor linear = MakeCursor(mono.data(), {199, 100, 199, 100, 0, 150, 0, 250, 0});
  ASSERT_EQ(LinearMono16(linear, out, 3), 3);
  EXPECT_EQ(linear.LoopCount, 0);
}

// Count 0 writes nothing; the six-point and sinc routines leave the cursor alone, the linear
// ones may still wrap the position into the loop.
TEST(Resample, CountZeroWritesNothing) {
  SetInterpolationQuality(3);
  for (TRoutineId id : {kLinearStereo16, kLinearMono16, kSixPointStereo16, kSixPointMono16, kSixPointStereoFloat,
                        kSixPointMonoFloat, kSincStereo16}) {
    SCOPED_TRACE(int(id));
    const TRoutineInfo info = Info(id);
    const TSound sound = CopySound(info, 39);
    TSampleCursor cursor = MakeCursor(sound.Data(), {39, 20, 39, 20, 0, 30, 0x1234u, 1, 0});
    TOutput out(0);
    EXPECT_EQ(info.Proc(cursor, out.Data(), 0), 0);
    EXPECT_TRUE(out.UntouchedFrom(0));
    EXPECT_EQ(cursor.Position, 30);
    EXPECT_EQ(cursor.PositionFrac, 0x1234u);
    EXPECT_EQ(cursor.LoopCount, 0);
  }
}

// A position past the end of the sound is never read: the routines write nothing.
TEST(Resample, PositionPastTheEndWritesNothing) {
  SetInterpolationQuality(4);
  for (TRoutineId id : {kLinearStereo16, kLinearMono16, kSixPointStereo16, kSixPointMono16, kSixPointStereoFloat,
                        kSixPointMonoFloat, kSincStereo16}) {
    SCOPED_TRACE(int(id));
    const TRoutineInfo info = Info(id);
    const TSound sound = CopySound(info, 9);
    for (int32_t position : {10, 11, 1000, 0x7FFFFFFF}) {
      TSampleCursor cursor = MakeCursor(sound.Data(), {9, 0, 0, 0, 0, position, 0, 1, 0});
      TOutput out(2 * 4);
      EXPECT_EQ(info.Proc(cursor, out.Data(), 4), 0);
      EXPECT_TRUE(out.UntouchedFrom(0));
    }
  }
}

// Cursors that break the loop invariants (the caller's job) still never make a routine read
// outside the sound or loop for ever; the sanitizer build checks the reads.
TEST(Resample, BrokenCursorsStayInsideTheSound) {
  const TCursorFields cursors[] = {
      {9, 3, 9, 30, 1, 5, 0x80000000u, 3, 0},         // loop length longer than the sound
      {9, -4, 9, 14, 1, 1, 0x80000000u, 1, 0},        // loop starting before the sound
      {9, 2, 15, 14, 1, 8, 0x80000000u, 1, 0},        // loop ending after the sound
      {9, 6, 4, 3, 1, 5, 0x80000000u, 2, 0},          // loop end before its start
      {9, 0, 9, -5, 0, 5, 0x80000000u, 2, 0},         // negative loop length
      {9, 0, 9, 10, 0, -3, 0x80000000u, 1, 0},        // negative position
      {-1, 0, 0, 0, 0, 0, 0, 1, 0},                   // empty sound
      {9, 0, 9, 10, 0x7FFFFFFF, 9, 0xFFFFFFFFu, 0x7FFFFFFF, 0xFFFFFFFFu},  // huge step
  };
  SetInterpolationQuality(5);
  for (TRoutineId id : {kLinearStereo16, kLinearMono16, kSixPointStereo16, kSixPointMono16, kSixPointStereoFloat,
                        kSixPointMonoFloat, kSincStereo16}) {
    const TRoutineInfo info = Info(id);
    const TSound sound = CopySound(info, 9);
    for (size_t k = 0; k < std::size(cursors); ++k) {
      SCOPED_TRACE("routine " + std::to_string(int(id)) + " cursor " + std::to_string(k));
      TSampleCursor cursor = MakeCursor(sound.Data(), cursors[k]);
      if (cursors[k].LastFrame < 0) cursor.Data = nullptr;
      TOutput out(2 * 16);
      const int32_t written = info.Proc(cursor, out.Data(), 16);
      EXPECT_GE(written, 0);
      EXPECT_LE(written, 16);
      EXPECT_TRUE(out.UntouchedFrom(size_t(written) * info.Channels));
    }
  }
}

}  // namespace
