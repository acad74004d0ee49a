// TProgressModel: the range and position of a progress bar, clamped the way the control clamps them.
#pragma once

#include <algorithm>
#include <cstdint>

// The bar's range is 0..Max with Max never negative; the position always lies within it.
// The window layer sets the control from this model and reads the position back from it, so
// what the program computes and what the control shows cannot drift apart.
class TProgressModel {
public:
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }

  void SetMax(int32_t value) {
    max_ = std::max<int32_t>(value, 0);
    position_ = std::clamp(position_, 0, max_);
  }
  void SetPosition(int32_t value) { position_ = std::clamp(value, 0, max_); }

private:
  int32_t max_ = 100;
  int32_t position_ = 0;
};
