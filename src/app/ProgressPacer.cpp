// TProgressPacer: at most one applied progress report per interval; the newest held one waits.
#include "app/ProgressPacer.h"

void TProgressPacer::Reset() {
  applied_ = false;
  held_ = false;
}

bool TProgressPacer::Offer(uint32_t now, int32_t value) {
  if (applied_ && static_cast<int32_t>(now - lastApplied_) < static_cast<int32_t>(kIntervalMs)) {
    held_ = true;
    heldAt_ = now;
    heldValue_ = value;
    return false;
  }
  applied_ = true;
  lastApplied_ = now;
  held_ = false;
  return true;
}

bool TProgressPacer::TakeHeld(uint32_t now, uint32_t& at, int32_t& value) {
  if (!held_) return false;
  held_ = false;
  applied_ = true;
  lastApplied_ = now;
  at = heldAt_;
  value = heldValue_;
  return true;
}
