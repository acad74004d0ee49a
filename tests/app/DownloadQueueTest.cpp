// The download queue: insertion by status group, broken stored orders, the duplicate search
// and the waiting test, and the fast paths checked against the plain walk.
#include "app/DownloadQueue.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// With both folder fields empty and no flags, the display name is just `name`, so queue order can
// be read from the names. The status is set directly, bypassing any transfer.
std::unique_ptr<TDownload> Make(const std::string& name, uint8_t status) {
  auto item = std::make_unique<TDownload>("http://x/" + name, "C:\\" + name, "||" + name + "|0|1|0");
  item->Status = status;
  return item;
}

// The entries have one-letter names, so the concatenation spells out the order, for example
// "ABNC".
std::string Names(const TDownloadQueue& queue) {
  std::string names;
  for (int32_t i = 0; i < queue.Count(); ++i) names += queue.At(i).GetDisplayName();
  return names;
}

TEST(DownloadQueue, NewItemsGoBehindTheirGroup) {
  struct Case {
    uint8_t status;
    std::string order;
    int32_t index;
  };
  // The starting queue is A queued, B error, C finished. A new entry goes after the last entry of
  // its own group and before the first entry of a later group. For example, a cancelled N goes
  // before C, at 2.
  const Case cases[] = {
      {dsQueued, "ANBC", 1}, {dsError, "ABNC", 2}, {dsCancelled, "ABNC", 2}, {dsFinished, "ABCN", 3}};
  for (const Case& c : cases) {
    TDownloadQueue queue;
    queue.Insert(Make("A", dsQueued));
    queue.Insert(Make("B", dsError));
    queue.Insert(Make("C", dsFinished));
    EXPECT_EQ(queue.Insert(Make("N", c.status)), c.index) << int(c.status);
    EXPECT_EQ(Names(queue), c.order) << int(c.status);
  }
}

TEST(DownloadQueue, AStoredOrderStaysAsItWas) {
  TDownloadQueue queue;
  // Append keeps the order it is given, even when that order breaks the groups.
  queue.Append(Make("C", dsFinished));
  queue.Append(Make("A", dsQueued));
  EXPECT_EQ(Names(queue), "CA");
  // HasQueued looks at the front entry only, and here that entry is finished.
  EXPECT_FALSE(queue.HasQueued());
  EXPECT_EQ(queue.Insert(Make("N", dsQueued)), 0);  // before the first later-group entry
  EXPECT_EQ(Names(queue), "NCA");
  EXPECT_TRUE(queue.HasQueued());
  // The first entry of a later group than error is C, at 1, so E goes in there.
  EXPECT_EQ(queue.Insert(Make("E", dsError)), 1);
  EXPECT_EQ(Names(queue), "NECA");
}

TEST(DownloadQueue, WaitingSearchIgnoresAsciiCaseAndDoneItems) {
  TDownloadQueue queue;
  queue.Insert(Make("first", dsQueued));
  queue.Insert(Make("Second", dsQueued));
  queue.Insert(Make("second", dsQueued));  // a restart can leave two alike
  queue.Insert(Make("done", dsError));
  EXPECT_EQ(queue.IndexOfWaiting("||FIRST|0|1|0"), 0);
  // When two waiting entries are alike, the first of them is returned.
  EXPECT_EQ(queue.IndexOfWaiting("||second|0|1|0"), 1);
  EXPECT_EQ(queue.IndexOfWaiting("||done|0|1|0"), -1);
  EXPECT_EQ(queue.IndexOfWaiting("||first|0|1|0 "), -1);  // blanks count
  // Bytes outside ASCII match only byte for byte.
  EXPECT_EQ(queue.IndexOfWaiting("||\xE9t\xE9|0|1|0"), -1);
  queue.Insert(Make("\xE9t\xE9", dsQueued));
  EXPECT_EQ(queue.IndexOfWaiting("||\xC9T\xC9|0|1|0"), -1);  // only ASCII letters fold
  EXPECT_EQ(queue.IndexOfWaiting("||\xE9T\xE9|0|1|0"), 3);
  // Taking an entry out forgets it.
  queue.Take(0);
  EXPECT_EQ(queue.IndexOfWaiting("||first|0|1|0"), -1);
}

TEST(DownloadQueue, EmptyQueueHasNothingWaiting) {
  TDownloadQueue queue;
  EXPECT_FALSE(queue.HasQueued());
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.IndexOfWaiting(""), -1);
  queue.Insert(Make("D", dsFinished));
  EXPECT_FALSE(queue.HasQueued());
}

// The plain walk of the insertion rule, to check the counted fast path against.
int32_t WalkIndex(const std::vector<uint8_t>& statuses, uint8_t status) {
  for (size_t i = 0; i < statuses.size(); ++i) {
    uint8_t e = statuses[i];
    bool later = (status <= dsActive && (e == dsError || e == dsCancelled || e == dsFinished)) ||
                 (status == dsError && (e == dsCancelled || e == dsFinished)) || (status == dsCancelled && e == dsFinished);
    if (later) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(statuses.size());
}

TEST(DownloadQueue, InsertionAgreesWithTheWalkThroughAnySequence) {
  // A fixed seed makes the 5000 steps the same on every run.
  std::mt19937 random(12345);
  const uint8_t statuses[] = {dsQueued, dsError, dsCancelled, dsFinished, 7};
  TDownloadQueue queue;
  std::vector<uint8_t> reference;
  for (int step = 0; step < 5000; ++step) {
    int action = static_cast<int>(random() % 10);
    // The off-list status 7 is drawn only in the first 20 steps of every 500, so most steps use
    // the named statuses.
    uint8_t status = statuses[random() % (step % 500 < 20 ? 5 : 4)];
    // Actions 0 to 4 insert, 5 appends, 6 to 8 take an entry out, and 9 exchanges two entries. An
    // exchange of an entry with itself can occur. A take on an empty queue falls through to the
    // exchange branch, which then does nothing.
    if (action < 5) {
      int32_t expected = WalkIndex(reference, status);
      // InsertIndexFor is checked before Insert, so the index is the same whether or not the entry
      // is inserted.
      ASSERT_EQ(queue.InsertIndexFor(status), expected) << step;
      ASSERT_EQ(queue.Insert(Make("n", status)), expected) << step;
      reference.insert(reference.begin() + expected, status);
    } else if (action < 6) {
      queue.Append(Make("a", status));
      reference.push_back(status);
    } else if (action < 9 && !reference.empty()) {
      int32_t index = static_cast<int32_t>(random() % reference.size());
      ASSERT_EQ(queue.Take(index)->Status, reference[index]);
      reference.erase(reference.begin() + index);
    } else if (reference.size() >= 2) {
      int32_t a = static_cast<int32_t>(random() % reference.size());
      int32_t b = static_cast<int32_t>(random() % reference.size());
      queue.Exchange(a, b);
      std::swap(reference[a], reference[b]);
    }
    ASSERT_EQ(queue.Count(), static_cast<int32_t>(reference.size()));
    // After every action, HasQueued must match whether the front entry is queued.
    ASSERT_EQ(queue.HasQueued(), !reference.empty() && reference[0] == dsQueued);
  }
}

}  // namespace
