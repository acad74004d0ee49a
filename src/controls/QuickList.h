// TCustomQuickList and TQuickList: a growable list of 32-bit values with stack operations.
#pragma once

#include <cstdint>

class TCustomQuickList {
public:
  TCustomQuickList() = default;
  TCustomQuickList(const TCustomQuickList&) = delete;
  TCustomQuickList& operator=(const TCustomQuickList&) = delete;
  virtual ~TCustomQuickList();

  // Resizes the block to N values; never below Count, so no value in use is lost.
  virtual void SetCapacity(int32_t N) = 0;
  // Sets the number of values in use, growing the block when needed; new values are 0 and a
  // negative count counts as 0.
  virtual void SetCount(int32_t N) = 0;

  // Empties the list and releases its block.
  void Clear();

  const int32_t* Items() const { return items_; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Value at Index, which must lie in 0 .. Count-1.
  int32_t Get(int32_t index) const;
  void Put(int32_t index, int32_t value);

protected:
  int32_t* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class TQuickList : public TCustomQuickList {
public:
  TQuickList() = default;
  ~TQuickList() override;

  void SetCapacity(int32_t N) override;
  void SetCount(int32_t N) override;

  // Adds 16 values of room up to a capacity of 64, a quarter of the capacity beyond.
  void Grow();
  void Push(int32_t value);
  // Removes and returns the last value pushed; an empty list stays empty and gives 0.
  int32_t Pop();
};
