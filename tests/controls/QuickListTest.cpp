// Value list: growth steps, stack order, count and capacity changes, and the fault cases.
#include "controls/QuickList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Exception.h"

namespace {

TEST(QuickList, NewListIsEmpty) {
  TQuickList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
}

// The capacity goes up by 16 while it is below 64, then by a quarter rounded down: 64+16=80,
// 80+20=100, 100+25=125, 125+31=156 and 156+39=195.
TEST(QuickList, GrowsBy16UpTo64ThenByAQuarter) {
  // The push that meets a full list, and the capacity it leaves.
  struct Step {
    int32_t push;
    int32_t capacity;
  };
  const Step steps[] = {{1, 16}, {17, 32}, {33, 48}, {49, 64}, {65, 80}, {81, 100}, {101, 125}, {126, 156}, {157, 195}};
  TQuickList list;
  std::vector<Step> seen;
  int32_t last = 0;
  for (int32_t i = 1; i <= 157; ++i) {
    list.Push(i * 7);
    // Records the push that changed the capacity; the assignment inside the call also moves last
    // on, so each growth is counted only once.
    if (list.Capacity() != last) seen.push_back({i, last = list.Capacity()});
  }
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].push, steps[i].push) << "step " << i;
    EXPECT_EQ(seen[i].capacity, steps[i].capacity) << "step " << i;
  }
  ASSERT_EQ(list.Count(), 157);
  // Each value i*7 must survive every reallocation in the same order, so growth has to copy the
  // old block.
  for (int32_t i = 0; i < 157; ++i) ASSERT_EQ(list.Get(i), (i + 1) * 7) << "value kept through growth at " << i;
}

TEST(QuickList, PopReturnsValuesInReverseOrder) {
  TQuickList list;
  list.Push(1);
  list.Push(2);
  EXPECT_EQ(list.Pop(), 2);
  EXPECT_EQ(list.Pop(), 1);
  EXPECT_EQ(list.Count(), 0);
  // Popping everything leaves the block in place, so Pop never shrinks the capacity.
  EXPECT_EQ(list.Capacity(), 16);
}

// Pop on an empty list returns 0 and the count stays at 0 rather than going negative, so the next
// push lands at index 0.
TEST(QuickList, PopOnEmptyListGivesZeroAndStaysEmpty) {
  TQuickList list;
  EXPECT_EQ(list.Pop(), 0);
  EXPECT_EQ(list.Count(), 0);
  list.Push(-5);
  EXPECT_EQ(list.Pop(), -5);
  EXPECT_EQ(list.Pop(), 0);
  EXPECT_EQ(list.Count(), 0);
  list.Push(9);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), 9);
}

// A count above the capacity sets the capacity to exactly that count, which is 40 and not a growth
// step, and the new slots read 0.
TEST(QuickList, SetCountAboveCapacityTakesExactCapacityAndZeroes) {
  TQuickList list;
  list.Push(3);
  ASSERT_EQ(list.Capacity(), 16);
  list.SetCount(40);
  EXPECT_EQ(list.Capacity(), 40);
  EXPECT_EQ(list.Count(), 40);
  EXPECT_EQ(list.Get(0), 3);
  for (int32_t i = 1; i < 40; ++i) EXPECT_EQ(list.Get(i), 0) << i;
}

// Twenty pushes leave a block of 32; lowering the count keeps that block, and a negative count is
// taken as 0.
TEST(QuickList, SetCountBelowKeepsCapacityAndNegativeMeansZero) {
  TQuickList list;
  for (int32_t i = 0; i < 20; ++i) list.Push(i);
  list.SetCount(5);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Capacity(), 32);
  list.SetCount(-1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 32);
}

// Clear frees the block, so the next push starts the growth again from 16.
TEST(QuickList, ClearReleasesTheBlock) {
  TQuickList list;
  for (int32_t i = 0; i < 70; ++i) list.Push(i);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
  list.Push(4);
  EXPECT_EQ(list.Capacity(), 16);
}

// A requested capacity below the count is raised to the count, so the values are never cut off.
TEST(QuickList, CapacityBelowCountKeepsTheValues) {
  struct Case {
    int32_t requested;
    int32_t capacity;
  };
  // With 20 values in a block of 32: a request below 20 gives exactly room for the 20.
  const Case cases[] = {{0, 20}, {5, 20}, {-7, 20}, {19, 20}, {20, 20}, {24, 24}, {40, 40}};
  for (const Case& c : cases) {
    TQuickList list;
    for (int32_t i = 0; i < 20; ++i) list.Push(100 + i);
    list.SetCapacity(c.requested);
    EXPECT_EQ(list.Capacity(), c.capacity) << "request " << c.requested;
    ASSERT_EQ(list.Count(), 20) << "request " << c.requested;
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(list.Get(i), 100 + i) << "request " << c.requested;
    list.Push(7);  // room is made again when the block is full
    EXPECT_EQ(list.Get(20), 7);
  }
}

// On an empty list, a capacity of 0 frees the block, and Items returns null just as on a new list.
TEST(QuickList, SetCapacityShrinksAnEmptyListToNothing) {
  TQuickList list;
  list.SetCapacity(10);
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_NE(list.Items(), nullptr);
  list.SetCapacity(0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
}

// Get and Put check the index against Count and not against Capacity, so index 1 is refused even
// with room for 30.
TEST(QuickList, IndexOutsideTheCountIsRefused) {
  TQuickList list;
  list.Push(1);
  list.SetCapacity(30);
  EXPECT_THROW(list.Get(1), Exception);
  EXPECT_THROW(list.Get(-1), Exception);
  EXPECT_THROW(list.Put(1, 5), Exception);
  list.Put(0, 5);
  EXPECT_EQ(list.Get(0), 5);
}

// Count and Clear called through a TCustomQuickList pointer behave the same as on TQuickList.
TEST(QuickList, ClearThroughTheBaseClass) {
  std::unique_ptr<TCustomQuickList> list = std::make_unique<TQuickList>();
  list->SetCount(3);
  list->Clear();
  EXPECT_EQ(list->Capacity(), 0);
  EXPECT_EQ(list->Count(), 0);
}

}  // namespace
