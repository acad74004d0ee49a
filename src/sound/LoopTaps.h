// Where the taps of the six-point and sinc routines come from near the ends of a sound or loop.
#pragma once

#include <cstdint>

#include "sound/SampleCursor.h"
#include "sound/SoundMath.h"

// Frame index of a tap before the reading point, or -1 for silence. Before the first loop
// wrap the frames before the sound are silent; afterwards a tap below LoopStart comes from
// the loop's end, taken modulo the loop size so that a loop shorter than the tap distance
// still lands inside it. Whatever the cursor holds, the result lies in 0..LastFrame or is -1.
inline int64_t TapBefore(int64_t index, const TSampleCursor& cursor) {
  if (cursor.LoopCount > 0 && index < cursor.LoopStart) {
    const int64_t size = int64_t(cursor.LoopEnd) - cursor.LoopStart + 1;
    if (size <= 0) return -1;
    index = cursor.LoopStart + ((index - cursor.LoopStart) % size + size) % size;
  }
  return index >= 0 && index <= cursor.LastFrame ? index : -1;
}

// Frame index of a six-point tap before the reading point, or -1 for silence. After the first
// loop wrap a tap below LoopStart is the frame one loop size further on, even when the reading
// point itself lies before the loop. A loop shorter than 3 frames wraps modulo its size
// (TapBefore), so that a tap two frames back still lands inside it.
inline int64_t SixPointTapBefore(int64_t index, const TSampleCursor& cursor) {
  const int64_t size = int64_t(cursor.LoopEnd) - cursor.LoopStart + 1;
  if (cursor.LoopCount <= 0 || index >= cursor.LoopStart || size < 3) return TapBefore(index, cursor);
  index += size;
  return index >= 0 && index <= cursor.LastFrame ? index : -1;
}

// Frame index of a tap after the reading point, or -1 for silence: past LastFrame of a
// looping sound, WrapLength is subtracted until the tap is back at LastFrame or below.
inline int64_t TapAfter(int64_t index, const TSampleCursor& cursor, int64_t wrapLength) {
  if (index > cursor.LastFrame) {
    if (cursor.LoopLength <= 0 || wrapLength <= 0) return -1;
    index -= WrapCount(index, cursor.LastFrame, wrapLength) * wrapLength;
  }
  return index >= 0 && index <= cursor.LastFrame ? index : -1;
}

// Moves the cursor one step on and wraps it back into the loop, counting the wraps.
// Returns false when a sound without loop has ended (the position stays past LastFrame).
inline bool AdvanceAndWrap(TSampleCursor& cursor) {
  AdvancePosition(cursor);
  if (cursor.Position <= cursor.LastFrame) return true;
  if (cursor.LoopLength <= 0) return false;
  const int64_t wraps = WrapCount(cursor.Position, cursor.LastFrame, cursor.LoopLength);
  cursor.Position = static_cast<int32_t>(cursor.Position - wraps * cursor.LoopLength);
  cursor.LoopCount = AddWrapping(cursor.LoopCount, wraps);
  return true;
}
