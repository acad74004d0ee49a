// TSpeedMeter: the transfer rate from a ring of 256 samples of time and bar position.
#pragma once

#include <cstdint>

struct TSpeedSample {
  uint32_t Time = 0;      // millisecond count when taken
  int64_t Position = 0;   // the bar's position then
};

// The rate is in bar units per 1024 ms. Until 255 samples have been taken since the reset, the
// oldest sample in use is the reset sample; from then on the ring spans the newest 255 samples.
class TSpeedMeter {
public:
  static constexpr int32_t kSamples = 256;

  // Empties the ring: the transfer counts as starting at position 0 at time now.
  void Reset(uint32_t now);
  // Adds a sample and recomputes the rate.
  void Sample(uint32_t now, int32_t position);
  int64_t Speed() const { return speed_; }
  int32_t Tail() const { return tail_; }
  int32_t Head() const { return head_; }

private:
  TSpeedSample samples_[kSamples];
  int32_t tail_ = 0;
  int32_t head_ = 1;
  int64_t speed_ = 0;
};

// DPos / DTime times 1024 in extended precision, rounded to single precision and truncated
// toward zero, saturated to 32 bits. With no time between the samples there is no rate to
// compute: the previous one is kept.
int64_t RateOf(int64_t deltaPosition, int32_t deltaTime, int64_t previous);
