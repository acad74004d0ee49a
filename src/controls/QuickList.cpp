// TCustomQuickList and TQuickList: block management, growth and the stack operations.
#include "controls/QuickList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "base/Exception.h"

// After TQuickList's destructor has run Clear the block is already freed and null, so this free
// does nothing.
TCustomQuickList::~TCustomQuickList() { std::free(items_); }

void TCustomQuickList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

int32_t TCustomQuickList::Get(int32_t index) const {
  // Raises for any index outside 0 to count - 1; capacity beyond the count is never readable.
  if (index < 0 || index >= count_) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

void TCustomQuickList::Put(int32_t index, int32_t value) {
  if (index < 0 || index >= count_) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  items_[index] = value;
}

TQuickList::~TQuickList() { Clear(); }

// The capacity never drops below the count, so shrinking cannot lose values in use.
void TQuickList::SetCapacity(int32_t N) {
  if (N < count_) N = count_;
  if (N == capacity_) return;
  if (N == 0) {
    std::free(items_);
    items_ = nullptr;
    capacity_ = 0;
    return;
  }
  // 4 x N bytes do not fit a 32-bit size_t for the largest counts.
  if (static_cast<uint64_t>(N) * sizeof(int32_t) > std::numeric_limits<size_t>::max()) throw std::bad_alloc();
  // realloc keeps the old block when it fails, so after bad_alloc the list still holds its values
  // and capacity.
  void* block = std::realloc(items_, static_cast<size_t>(N) * sizeof(int32_t));
  if (block == nullptr) throw std::bad_alloc();
  items_ = static_cast<int32_t*>(block);
  capacity_ = N;
}

void TQuickList::SetCount(int32_t N) {
  if (N < 0) N = 0;
  if (N > capacity_) SetCapacity(N);
  // Values that come into use read as 0 rather than whatever the block held.
  if (N > count_) std::memset(items_ + count_, 0, static_cast<size_t>(N - count_) * sizeof(int32_t));
  count_ = N;
}

void TQuickList::Grow() {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Adds 16 up to capacity 64 and a quarter beyond it: 64 grows to 80, and 80 to 100.
  int32_t delta = capacity_ <= 64 ? 16 : capacity_ / 4;
  // Near the int32 limit the step is cut to reach the limit exactly; only a list already at the
  // limit raises.
  if (capacity_ > kMax - delta) {
    if (capacity_ == kMax) throw Exception("List capacity exceeds its limit");
    delta = kMax - capacity_;
  }
  SetCapacity(capacity_ + delta);
}

void TQuickList::Push(int32_t value) {
  if (count_ == capacity_) Grow();
  items_[count_] = value;
  ++count_;
}

int32_t TQuickList::Pop() {
  // An empty list gives 0, the same result as popping a pushed 0.
  if (count_ == 0) return 0;
  --count_;
  return items_[count_];
}
