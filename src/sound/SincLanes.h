// Vector variants of the sinc resampler's tap loop: several output frames at once, one per lane.
#pragma once

#include <cstdint>

// Most frames one lane routine computes in a call.
constexpr int32_t kMaxSincLanes = 16;

// Start values of one side of the filter for every lane: singles, held in doubles (exactly).
struct TSincLaneSide {
  double Window[kMaxSincLanes];
  double Window2[kMaxSincLanes];
  double Sine[kMaxSincLanes];
  double Sine2[kMaxSincLanes];
  float Abscissa[kMaxSincLanes];
};

// One call: Frames output frames whose taps all lie inside the sound, read without wrap.
struct TSincLaneJob {
  const int16_t* Data;  // stereo 16-bit frames
  int32_t Points;       // taps per side
  double WindowCoef;    // the window recurrence's 2cos(step), a single
  double SineCoef;      // the sine recurrence's 2cos(step), a single
  float Pi;             // the abscissa step, single-precision pi
  int32_t Position[kMaxSincLanes];  // frame index of each output frame
  TSincLaneSide Left, Right;
};

// Computes the frames of Job exactly as the scalar loop does (double products, each sum and
// recurrence value rounded to single, taps in the same order) and stores them to Dest as
// left, right singles divided by 32768.
using TSincLaneProc = void (*)(const TSincLaneJob& Job, float* Dest);

struct TSincLanes {
  TSincLaneProc Proc;  // nullptr: every frame takes the scalar loop
  int32_t Frames;      // frames per call, at most kMaxSincLanes
};

void SincLanesSse2(const TSincLaneJob& Job, float* Dest);  // 4 frames, SSE2
void SincLanesAvx2(const TSincLaneJob& Job, float* Dest);  // 8 frames, AVX2
void SincLanesAvx512(const TSincLaneJob& Job, float* Dest);  // 16 frames, AVX-512

constexpr TSincLanes kScalarSincLanes = {nullptr, 1};
constexpr TSincLanes kSse2SincLanes = {SincLanesSse2, 4};
constexpr TSincLanes kAvx2SincLanes = {SincLanesAvx2, 8};
constexpr TSincLanes kAvx512SincLanes = {SincLanesAvx512, 16};

// The variant for a processor: AVX-512 over AVX2 over SSE2 over the scalar loop.
TSincLanes ChooseSincLanes(bool HasSse2, bool HasAvx2, bool HasAvx512);
// Sets the variant SincStereo16 uses (the scalar loop until start-up installs one).
void InstallSincLanes(const TSincLanes& Lanes);
// The variant in use.
TSincLanes InstalledSincLanes();
