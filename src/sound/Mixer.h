// Mixing routines on 32-bit float buffers: the ten slots and their processor variants.
#pragma once

#include <cstdint>

// A two-by-two channel matrix with per-frame increments, in this memory order.
struct TStereoMatrix {
  float GainLL;   // left into left
  float GainRR;   // right into right
  float DeltaLL;  // increments per frame of the two above
  float DeltaRR;
  float GainRL;   // right into left
  float GainLR;   // left into right
  float DeltaRL;
  float DeltaLR;
};

// Stereo buffers interleave left and right. Count is in frames for the stereo and the
// mono-to-stereo routines and in samples for the mono ones; a Count of 0 or below does
// nothing. Src and Dst are the same buffer or do not overlap.
using TMixStereoProc = void (*)(const float* Src, float* Dst, int32_t Count, float GainL, float GainR);
using TMixStereoRampProc = void (*)(const float* Src, float* Dst, int32_t Count, float GainL, float GainR,
                                    float DeltaL, float DeltaR);
using TMixMonoProc = void (*)(const float* Src, float* Dst, int32_t Count, float Gain);
using TPeakStereoProc = void (*)(const float* Src, int32_t Count, float* PeakL, float* PeakR);
using TMatrixStereoProc = bool (*)(const float* Src, float* Dst, int32_t Count, const TStereoMatrix* Matrix);
using TClampStereoProc = void (*)(float* Buf, int32_t Count, float Limit);

// Dst += Src * gain per channel.
extern TMixStereoProc MixStereo;
// As MixStereo; frame 0 uses the gains as passed, and the deltas are added after each frame.
extern TMixStereoRampProc MixStereoRamp;
// One mono sample feeds both channels of a stereo frame.
extern TMixStereoProc MixMonoToStereo;
extern TMixStereoRampProc MixMonoToStereoRamp;
// Dst += Src * Gain.
extern TMixMonoProc MixMono;
// Dst = Src * Gain.
extern TMixMonoProc ScaleMono;
// Largest magnitudes of the left and right values of frames 0, 2, 4, ...: Count div 2 frames,
// at least frame 0 (a cheap meter: odd frames never count). Count 0 gives peaks of 0.
extern TPeakStereoProc PeakStereo;
// Dst = Src through the matrix; returns true when the ramps ran (any delta with a non-zero
// bit pattern, -0.0 included). With no cross gains only the direct gains act, and an in-place
// call with both direct gains exactly 1.0 leaves the buffer alone.
extern TMatrixStereoProc MatrixStereo;
// As MatrixStereo, adding into Dst (an in-place unity call doubles the buffer, as it should).
extern TMatrixStereoProc MatrixStereoAdd;
// Limits every value to [-|Limit|, +|Limit|]; values within stay unchanged bit for bit.
extern TClampStereoProc ClampStereo;

// The ten routines of one choice, in slot order.
struct TMixRoutines {
  TMixStereoProc MixStereo;
  TMixStereoRampProc MixStereoRamp;
  TMixStereoProc MixMonoToStereo;
  TMixStereoRampProc MixMonoToStereoRamp;
  TMixMonoProc MixMono;
  TMixMonoProc ScaleMono;
  TPeakStereoProc PeakStereo;
  TMatrixStereoProc MatrixStereo;
  TMatrixStereoProc MatrixStereoAdd;
  TClampStereoProc ClampStereo;
};

// Scalar variants for any x86 processor: products are rounded to single before they are
// added, ramps accumulate in double.
extern const TMixRoutines kPlainMixRoutines;
// Packed-pair variants in 3DNow! instructions; ramps accumulate in single precision.
extern const TMixRoutines k3DNowMixRoutines;
// SSE variants of the two mono operations (groups of four, unaligned buffers allowed).
void MixMonoSse(const float* Src, float* Dst, int32_t Count, float Gain);
void ScaleMonoSse(const float* Src, float* Dst, int32_t Count, float Gain);

// Plain variants, then all 3DNow! ones when present, then SSE for MixMono and ScaleMono.
TMixRoutines ChooseMixRoutines(bool Has3DNow, bool HasSse);
// Fills the ten slots.
void InstallMixRoutines(const TMixRoutines& Routines);
