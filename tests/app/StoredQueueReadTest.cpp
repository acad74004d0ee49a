// A start that cannot read all of the stored list shows what it read, says so once, and writes
// nothing of the list in that run: the next start that reads the whole list finds exactly the
// queue stored before. A read that fails only once is tried again. A full list's refusal is a
// box the user has to close.
#include <gtest/gtest.h>

#include <algorithm>

#include "FailingReadStore.h"
#include "MemoryStore.h"
#include "StoredQueueRun.h"
#include "app/QueuePersistence.h"
#include "app/StoredQueue.h"

namespace {

std::string ListPath(const TBackend& backend) { return backend.Key + "\\Downloads"; }

TQueueRecord RecordOf(const TKept& k) {
  return {k.url, k.destination, k.info, k.subPath, k.flags, k.status, k.error, k.veskPath, 0};
}

// A queue with every status an item keeps, one item with a sub-folder and a host folder.
std::vector<TKept> StoredItems() {
  TKept failed = Waiting("B", dsError);
  failed.error = "ERROR: B";
  TKept installed = Waiting("C", dsFinished);
  installed.subPath = "Sub";
  installed.veskPath = "C:\\Host\\";
  return {Waiting("A"), Waiting("D"), failed, installed};
}

void StoreQueue(TBackend& backend) { Store(backend, StoredItems()); }

// A save that put X ahead of the stored queue, killed after its journal, in the middle of the
// first record: that record holds X's URL and A's destination.
void StoreCutSave(TBackend& backend) {
  StoreQueue(backend);
  std::vector<TQueueRecord> target{RecordOf(Waiting("X"))};
  for (const TKept& k : StoredItems()) target.push_back(RecordOf(k));
  ASSERT_FALSE(CutWrite(backend.Store(), ListPath(backend), target, 5));
  ASSERT_TRUE(GetRaw(backend.Store(), backend.Root, ListPath(backend), "Journal").Found);
}

struct TSetup {
  const char* name;
  void (*make)(TBackend&);
};
const TSetup kSetups[] = {{"a stored queue", StoreQueue}, {"a save cut after its journal", StoreCutSave}};

bool IsUnderList(const std::string& point, const TBackend& backend) {
  return point.find(ListPath(backend)) != std::string::npos;
}

// A read point of one backend's list as the same point of another backend's (the registry
// backends differ in their key): "open " or "read " and the part below the list.
std::string PointFor(const std::string& point, const TBackend& from, const TBackend& to) {
  std::string moved = point;
  moved.replace(point.find(ListPath(from)), ListPath(from).size(), ListPath(to));
  return moved;
}

// Whether Part holds items of Whole only, in Whole's order.
bool InOrderWithin(const std::vector<TKept>& part, const std::vector<TKept>& whole) {
  auto at = whole.begin();
  for (const TKept& k : part) {
    at = std::find(at, whole.end(), k);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

size_t UnreadableNotices(const THarness& h) {
  return static_cast<size_t>(std::count_if(h.dialogs.calls.begin(), h.dialogs.calls.end(), [](const TDialogCall& c) {
    return c.text.rfind(kQueueUnreadableText, 0) == 0;
  }));
}

class StoredQueueReads : public ::testing::TestWithParam<std::string> {
protected:
  // What a healthy start of Setup finds, and the read points of the list it passes, in order.
  void Survey(const TSetup& setup) {
    points.clear();
    surveyed = MakeBackend(GetParam());
    std::unique_ptr<TBackend>& fresh = surveyed;
    setup.make(*fresh);
    TFailingReadBackend watched(*fresh);
    TRun run(watched);
    stored = Kept(run.Logic().Queue());
    for (const std::string& point : watched.store.Points)
      if (IsUnderList(point, watched) && std::find(points.begin(), points.end(), point) == points.end())
        points.push_back(point);
  }
  std::unique_ptr<TBackend> surveyed;
  std::vector<TKept> stored;
  std::vector<std::string> points;  // of the surveyed backend
};

TEST_P(StoredQueueReads, AFailedReadAtAnyPointOfAStartLosesNothing) {
  for (const TSetup& setup : kSetups) {
    Survey(setup);
    // The list key, Count, the journal, and the key and ten values of each of the four records.
    ASSERT_EQ(points.size(), 3 + 11 * StoredItems().size()) << setup.name << ::testing::PrintToString(points);
    for (const std::string& point : points) {
      for (bool change : {false, true}) {
        const std::string where = std::string(setup.name) + ", " + point + (change ? ", then a request" : "");
        std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
        setup.make(*fresh);
        TFailingReadBackend failing(*fresh);
        failing.store.FailAt(PointFor(point, *surveyed, *fresh), false);
        {
          TRun run(failing);
          run.h.Pump();
          ASSERT_GE(failing.store.Failures(), 2) << where << ": read once more";
          const std::vector<TKept> shown = Kept(run.Logic().Queue());
          EXPECT_TRUE(InOrderWithin(shown, stored)) << where << ": shows " << ::testing::PrintToString(shown);
          ASSERT_EQ(UnreadableNotices(run.h), 1u) << where;
          EXPECT_NE(run.h.dialogs.calls[0].text.find("will not be saved during this run"), std::string::npos);
          if (change) {
            // Queued and run in memory, but not stored.
            run.Request("Z");
            run.h.Pump();
            run.Ticks(2 * kQueueSnapshotInterval);
            const std::vector<TKept> queue = Kept(run.Logic().Queue());
            const bool queued = std::find(queue.begin(), queue.end(), Waiting("Z")) != queue.end();
            EXPECT_TRUE(queued || (run.Logic().Current() && run.Logic().Current()->Info == Waiting("Z").info))
                << where;
          }
          run.Logic().Destroy();
          EXPECT_EQ(UnreadableNotices(run.h), 1u) << where;
        }
        for (const std::string& write : failing.store.Writes)
          EXPECT_FALSE(IsUnderList(write, failing)) << where << ": wrote " << write;
        TRun next(*fresh);
        EXPECT_EQ(Kept(next.Logic().Queue()), stored) << where;
        EXPECT_EQ(UnreadableNotices(next.h), 0u) << where;
      }
    }
  }
}

// The second try reads the whole list: the run goes on as any other and saves its queue.
TEST_P(StoredQueueReads, AReadThatFailsOnceIsTriedAgain) {
  for (const TSetup& setup : kSetups) {
    Survey(setup);
    for (const std::string& point : points) {
      const std::string where = std::string(setup.name) + ", " + point;
      std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
      setup.make(*fresh);
      TFailingReadBackend failing(*fresh);
      failing.store.FailAt(PointFor(point, *surveyed, *fresh), true);
      std::vector<TKept> closed;
      {
        TRun run(failing);
        run.h.Pump();
        EXPECT_EQ(failing.store.Failures(), 1) << where;
        EXPECT_EQ(Kept(run.Logic().Queue()), stored) << where;
        EXPECT_EQ(UnreadableNotices(run.h), 0u) << where;
        run.Request("Z");
        run.h.Pump();
        closed = Kept(run.Logic().Queue());
        run.Logic().Destroy();
      }
      TRun next(*fresh);
      EXPECT_EQ(Kept(next.Logic().Queue()), closed) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoredQueueReads, ::testing::ValuesIn(BackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The store holds at most kMaxStoredRecords items: one more is refused with a box, shown from the
// message loop, that stays until the user closes it; a click on a row does not take it away.
TEST(QueueFull, TheRefusalIsABoxTheUserCloses) {
  std::unique_ptr<TBackend> backend = MakeBackend("Memory");
  auto& store = static_cast<TMemoryStore&>(backend->Store());
  {
    TStoredQueue writer(store, backend->Root, ListPath(*backend));
    writer.Read();
    ASSERT_TRUE(writer.Write({RecordOf(Waiting("A"))}));
  }
  // Every record is record 0: equal items are a normal state of the queue.
  for (int32_t i = 1; i < kMaxStoredRecords; ++i)
    store.LinkSubKey(backend->Root, ListPath(*backend), std::to_string(i), ListPath(*backend) + "\\0");
  PutDword(store, backend->Root, ListPath(*backend), "Count", static_cast<uint32_t>(kMaxStoredRecords));
  TRun run(*backend);
  ASSERT_EQ(run.Logic().Queue().Count(), kMaxStoredRecords);
  run.Request("Z");
  run.Request("Y");
  EXPECT_TRUE(run.h.dialogs.calls.empty()) << "not inside the client's request";
  run.h.Pump();
  ASSERT_EQ(run.h.dialogs.calls.size(), 1u) << "one box for the refusals before it was closed";
  EXPECT_EQ(run.h.dialogs.calls[0].text, kQueueFullText);
  run.Logic().ListChange();
  run.Request("X");
  run.h.Pump();
  ASSERT_EQ(run.h.dialogs.calls.size(), 2u) << "a refusal after the box was closed has its own";
  EXPECT_EQ(run.Logic().Queue().Count(), kMaxStoredRecords);
}

}  // namespace
