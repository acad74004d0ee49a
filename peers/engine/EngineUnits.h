// The engine's event units: bytes below 2 GiB, KiB above, so every value fits 32 bits.
#pragma once

#include <cstdint>

class TEngineUnits {
public:
  // total: the size in bytes, or -1 when unknown.
  explicit TEngineUnits(int64_t total) : total_(total), kib_(total >= kTwoGiB) {}

  int32_t TotalValue() const {
    if (total_ < 0) return 0;
    const uint64_t bytes = static_cast<uint64_t>(total_);
    return Saturated(kib_ ? bytes / 1024 + (bytes % 1024 != 0) : bytes);
  }
  int32_t PositionValue(uint64_t done) const { return Saturated(kib_ ? done / 1024 : done); }

private:
  // Sizes of 2 TiB and more do not fit 32 bits even in KiB: they are held at the top.
  static int32_t Saturated(uint64_t v) {
    return v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
  }

  static constexpr int64_t kTwoGiB = int64_t{1} << 31;
  int64_t total_;
  bool kib_;
};
