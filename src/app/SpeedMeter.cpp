// TSpeedMeter: the sample ring and the rate computation.
#include "app/SpeedMeter.h"

#include <cmath>

int64_t RateOf(int64_t deltaPosition, int32_t deltaTime, int64_t previous) {
  if (deltaTime <= 0) return previous;
  long double rate = static_cast<long double>(deltaPosition) / deltaTime * 1024.0L;
  float single = static_cast<float>(rate);
  // Saturate before converting: a float outside 32 bits has no integer value to truncate to.
  if (!(single < 2147483648.0f)) return INT32_MAX;
  if (!(single >= -2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(single);
}

void TSpeedMeter::Reset(uint32_t now) {
  for (TSpeedSample& sample : samples_) sample = TSpeedSample{};
  tail_ = 0;
  head_ = 1;
  samples_[0] = {now, 0};
  speed_ = 0;
}

void TSpeedMeter::Sample(uint32_t now, int32_t position) {
  samples_[head_] = {now, position};
  head_ = (head_ + 1) % kSamples;
  if (head_ == tail_) tail_ = (tail_ + 1) % kSamples;
  int32_t newest = head_ == 0 ? kSamples - 1 : head_ - 1;
  int64_t deltaPosition = samples_[newest].Position - samples_[tail_].Position;
  int32_t deltaTime = static_cast<int32_t>(samples_[newest].Time - samples_[tail_].Time);
  speed_ = RateOf(deltaPosition, deltaTime, speed_);
}
