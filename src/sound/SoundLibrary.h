// Start-up of the sound library, its public constants and the level-to-gain curve.
#pragma once

#include <cstdint>

// Public constants, singles, computed by SoundStartUp (0 before it).
extern float Ln2Div2;     // ln 2 / 2
extern float Ln2Div1200;  // ln 2 / 1200
extern float Ln601;       // ln 601
extern float Ln11;        // ln 11
extern float InvLn11;     // 1 / Ln11, from the single value of Ln11
extern float Sqrt2;       // 1 / sin(pi/4)

// Gain mode: the mode last set (0 at program start), its gain (1.0 in mode 1, Sqrt2 in every
// other mode) and ModeGain / VolumeToGain(10000).
extern int32_t GainMode;
extern float ModeGain;
extern float VolumeNormalizer;

// (11^Level - 1) / 10: 0 at level 0, exactly 1 at level 1.
float LevelToGain(float Level);
// LevelToGain(Volume / 12800): volume 12800 is full gain.
float VolumeToGain(float Volume);
void SetGainMode(int32_t Mode);

// Prepares the library once at program start: interpolation quality 1, the constants, the
// gain mode (which needs Ln11 and Sqrt2), then the mix routines and the sinc resampler's vector
// variant for this processor.
void SoundStartUp();
