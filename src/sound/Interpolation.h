// Interpolation quality levels, the four resampler slots and the windowed-sinc resampler.
#pragma once

#include <cstdint>

#include "sound/SampleCursor.h"

// Current level, 1 (linear) to 5 (sinc with 256 taps per side); 1 when the program starts.
extern int32_t InterpolationQuality;

// One slot per source format; empty until the library's start-up sets level 1.
extern TResampleProc ResampleStereo16;
extern TResampleProc ResampleMono16;
extern TResampleProc ResampleStereoFloat;
extern TResampleProc ResampleMonoFloat;

// Sinc parameters of the last level from 3 to 5 (SincPoints 0 until such a level is set).
extern int32_t SincPoints;        // taps on each side of the reading point
extern double SincWindowStep;     // pi / (2 * SincPoints)
extern float SincWindowCoef;      // 2 * cos(SincWindowStep)

// Limits Level to 1..5, stores it and fills the resampler slots; levels 3 to 5 also set the
// sinc parameters. Float sources use the six-point routines at every level.
void SetInterpolationQuality(int32_t Level);

// Windowed-sinc resampling of stereo 16-bit sounds with SincPoints taps on each side. When the
// step exceeds one frame the pass band narrows to 1/step of the source's band. Frames whose taps
// all lie inside the sound go through the vector variant start-up installed (SincLanes.h), with
// the scalar loop's results.
int32_t SincStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count);
