// TSampleCursor: the state of one fractional-speed read of a stored sound, and its advance.
#pragma once

#include <cstdint>

// Positions and steps are 32.32 fixed point (integer frame index, fraction in 2^-32 frames).
// The caller keeps Step >= 0, LoopLength >= 0 and Position >= 0; a looping sound has
// LastFrame == LoopEnd and LoopLength == LoopEnd - LoopStart + 1 (LoopLength 0: no loop).
struct TSampleCursor {
  const void* Data;        // frame 0 of the sound
  uint32_t UserValue;      // free for the caller; no resampling routine touches it
  int32_t LastFrame;       // last frame that may be read
  int32_t LoopStart;
  int32_t LoopEnd;
  int32_t LoopLength;      // frames subtracted from Position at each loop wrap
  int32_t LoopCount;       // loop wraps so far (counted by the six-point and sinc routines)
  int32_t Position;
  uint32_t PositionFrac;
  int32_t Step;
  uint32_t StepFrac;
};

// A resampling routine: writes at most Count frames of singles to Dest (interleaved left,
// right for stereo routines), moves the cursor, and returns the number of frames written.
// Results are on the 16-bit scale divided by 32768, for 16-bit and float sources alike.
using TResampleProc = int32_t (*)(TSampleCursor& Cursor, float* Dest, int32_t Count);

// Adds Step:StepFrac to Position:PositionFrac as one 64-bit addition.
inline void AdvancePosition(TSampleCursor& Cursor) {
  uint64_t position = (uint64_t(uint32_t(Cursor.Position)) << 32) | Cursor.PositionFrac;
  uint64_t step = (uint64_t(uint32_t(Cursor.Step)) << 32) | Cursor.StepFrac;
  position += step;
  Cursor.Position = int32_t(uint32_t(position >> 32));
  Cursor.PositionFrac = uint32_t(position);
}

// Linear interpolation in integer arithmetic on the top 16 bits of the fraction.
int32_t LinearStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count);
int32_t LinearMono16(TSampleCursor& Cursor, float* Dest, int32_t Count);

// Six-point, fifth-order polynomial interpolation.
int32_t SixPointStereo16(TSampleCursor& Cursor, float* Dest, int32_t Count);
int32_t SixPointMono16(TSampleCursor& Cursor, float* Dest, int32_t Count);
int32_t SixPointStereoFloat(TSampleCursor& Cursor, float* Dest, int32_t Count);
int32_t SixPointMonoFloat(TSampleCursor& Cursor, float* Dest, int32_t Count);
