// The stored queue's writer: a write cut short after any number of store operations leaves every
// waiting item readable, copies that the reader drops, and nothing half written; a whole write
// leaves exactly the new queue and writes only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Fakes.h"
#include "MemoryStore.h"
#include "StoreTestUtil.h"
#include "StoredQueueCut.h"
#include "app/QueuePersistence.h"
#include "app/QueueStore.h"
#include "app/StoredQueue.h"
#include "engine/ServiceAccount.h"
#include "settings/MySettings.h"

namespace {

const char kList[] = "Software\\Tarvenic\\Test\\Downloads";

TQueueRecord Item(const std::string& name, int32_t status = 0) {
  TQueueRecord r{"http://127.0.0.1/" + name, DestinationFor(name), InfoFor(name, 100), "Sub", 3, status, "", "C:\\H\\"};
  if (status == 2) r.Error = "ERROR: " + name;
  // Some URLs lost their password on the way into the store.
  r.AccountRemoved = name[0] % 2;
  return r;
}

// Waiting items are upper-case names, ended ones lower-case with their status: "A B x2 y4".
std::vector<TQueueRecord> Queue(const std::string& text) {
  std::vector<TQueueRecord> q;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text[i] >= 'a' && text[i] <= 'z') {
      q.push_back(Item(std::string(1, text[i]), text[i + 1] - '0'));
      ++i;
    } else {
      q.push_back(Item(std::string(1, text[i])));
    }
  }
  return q;
}

std::string Names(const std::vector<std::unique_ptr<TDownload>>& items) {
  std::string text;
  for (const auto& item : items) {
    const size_t second = item->Info.find('|', item->Info.find('|') + 1);
    const std::string name = item->Info.substr(second + 1, 1);
    if (!text.empty()) text += ' ';
    text += item->Status == dsQueued ? name : name + std::to_string(item->Status);
  }
  return text;
}

// What a start finds in the store.
std::vector<std::unique_ptr<TDownload>> Loaded(TMemoryStore& store) {
  TStoredQueue reader(store, kHkeyCurrentUser, kList);
  return ReadStoredQueue(reader.Read());
}

void Put(TMemoryStore& store, const std::vector<TQueueRecord>& records) {
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  writer.Write(records);
}

std::string Lines(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n  " + fault;
  return text;
}

// Cuts the write from Before to After short after every number of store operations in turn,
// then lets a new writer (the next run) finish it.
void KillAtEveryStep(const std::vector<TQueueRecord>& before, const std::vector<TQueueRecord>& after,
                     const std::string& name) {
  for (int32_t allowed = 0;; ++allowed) {
    TMemoryStore store;
    Put(store, before);
    const bool finished = CutWrite(store, kList, after, allowed);
    const std::string where = name + " after " + std::to_string(allowed) + " operations";
    const std::vector<std::string> faults = CutWriteFaults(before, after, LoadedRecords(store, kList));
    EXPECT_TRUE(faults.empty()) << where << ":" << Lines(faults) << "\n  found " << Names(Loaded(store));
    if (finished) {
      const std::vector<std::string> stored = StoredFaults(store, kList, after);
      EXPECT_TRUE(stored.empty()) << where << ":" << Lines(stored);
      return;
    }
    // The next run writes its queue over what the cut write left.
    Put(store, after);
    const std::vector<std::string> stored = StoredFaults(store, kList, after);
    EXPECT_TRUE(stored.empty()) << where << ", then written again:" << Lines(stored);
    if (allowed > 100000) FAIL() << name << ": the write never ends";
  }
}

TEST(StoredQueueWrite, AKillAtAnyStepLosesNoWaitingItem) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"an item goes in ahead of the stored ones", "A B C", "X A B C"},
      {"the first item ends and goes", "A B C D E f4 g4", "B C D E f4 g4"},
      {"the first item ends in error", "A B C D e2 f3 g4", "B C D e2 a2 f3 g4"},
      {"the running item is paused behind the waiting ones", "A B C D E f4", "B C D E A f4"},
      {"the same without ended items", "A B C D E", "B C D E A"},
      {"two waiting items change places", "A B C D e2", "A C B D e2"},
      {"two pairs change places", "A B C D E F", "B A C D F E"},
      {"the whole waiting group turns round", "A B C D E F", "F E D C B A"},
      {"a request arrives", "A B e2 f2 g4", "A B C e2 f2 g4"},
      {"many ended items are cleared", "A B c2 d2 e3 f4 g4 h4", "A B"},
      {"everything goes", "A B c2", ""},
      {"a first queue", "", "A B c2"},
      {"an item ends while others arrive and one is paused", "A B C d2 e4", "C D E B f2 d2 a2 e4"},
      {"ended items alone turn round", "A a2 b2 c2", "A b2 c2 a2"},
      {"equal ended items", "A a2 a2 b2", "A b2 a2 a2"},
  };
  for (const Case& c : cases) KillAtEveryStep(Queue(c.before), Queue(c.after), c.name);
}

TEST(StoredQueueWrite, RandomChangesLoseNoWaitingItem) {
  std::mt19937 random(20261216);
  const std::string names = "ABCDEFGHIJKLMNOP";
  for (int round = 0; round < 60; ++round) {
    // A queue of distinct waiting items, then ended ones (an ended name may repeat).
    auto make = [&] {
      std::vector<TQueueRecord> q;
      std::string pool = names;
      std::shuffle(pool.begin(), pool.end(), random);
      const int waiting = static_cast<int>(random() % 8);
      for (int i = 0; i < waiting; ++i) q.push_back(Item(std::string(1, pool[static_cast<size_t>(i)])));
      const int ended = static_cast<int>(random() % 5);
      for (int i = 0; i < ended; ++i)
        q.push_back(Item(std::string(1, names[random() % 6]), 2 + static_cast<int32_t>(random() % 3)));
      return q;
    };
    std::vector<TQueueRecord> before = make(), after = make();
    // Keep some items of the first queue, so that they move.
    for (const TQueueRecord& r : before)
      if (random() % 2 && IsWaitingRecord(r)) {
        bool there = false;
        for (const TQueueRecord& a : after) there = there || StoredItemKey(a) == StoredItemKey(r);
        if (!there) after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), r);
      }
    KillAtEveryStep(before, after, "round " + std::to_string(round));
  }
}

TEST(StoredQueueWrite, OnlyWhatChangedIsWritten) {
  std::vector<TQueueRecord> queue;
  for (int i = 0; i < 50; ++i) queue.push_back(Item("n" + std::to_string(i)));
  TMemoryStore store;
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  writer.Read();
  writer.Write(queue);
  EXPECT_EQ(writer.RecordsWritten(), 50u);
  store.Log.clear();
  writer.Write(queue);
  EXPECT_EQ(store.Log, std::vector<std::string>{}) << "an unchanged queue writes nothing";
  queue.push_back(Item("new"));
  writer.Write(queue);
  EXPECT_EQ(writer.RecordsWritten(), 51u);
  queue[7].AccountRemoved = 1 - queue[7].AccountRemoved;
  writer.Write(queue);
  // Rewritten in place, after a copy above the others keeps the waiting item while it is hidden.
  EXPECT_EQ(writer.RecordsWritten(), 53u) << "a record that differs only in AccountRemoved";
  // A run that starts knows what is stored.
  TStoredQueue next(store, kHkeyCurrentUser, kList);
  EXPECT_EQ(next.Read(), queue);
  store.Log.clear();
  next.Write(queue);
  EXPECT_EQ(store.Log, std::vector<std::string>{});
}

// Records the store cannot be sure of are written again: one without its URL (cut short), one
// with a value of another type, one missing a value.
TEST(StoredQueueWrite, DoubtfulRecordsAreWrittenAgain) {
  TMemoryStore store;
  Put(store, Queue("A B C D"));
  auto key = [&](int i) { return std::string(kList) + "\\" + std::to_string(i); };
  store.CreateKey(kHkeyCurrentUser, key(0))->DeleteValue("URL");
  PutText(store, kHkeyCurrentUser, key(1), "Flags", "3");
  store.CreateKey(kHkeyCurrentUser, key(2))->DeleteValue("VeskPath");
  // Stored before records had it: reads as 0, which D has, and stays as it is.
  store.CreateKey(kHkeyCurrentUser, key(3))->DeleteValue("AccountRemoved");
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  EXPECT_EQ(Names(ReadStoredQueue(writer.Read())), "B C D");
  writer.Write(Queue("A B C D"));
  EXPECT_EQ(writer.RecordsWritten(), 3u);
  EXPECT_EQ(TStoredQueue(store, kHkeyCurrentUser, kList).Read(), Queue("A B C D"));
}

// A snapshot reuses what an earlier one made of an item only while the item is unchanged: after
// any one field changes, the next snapshot holds the item as it is now.
TEST(QueueSnapshot, AChangedItemIsCopiedAgain) {
  struct Case {
    const char* name;
    void (*change)(TDownload&);
  };
  const Case cases[] = {
      {"URL", [](TDownload& d) { d.URL += "2"; }},
      {"URL gains a password", [](TDownload& d) { d.URL = "http://u:secret@127.0.0.1/A"; }},
      {"AccountRemoved", [](TDownload& d) { d.AccountRemoved = !d.AccountRemoved; }},
      {"Destination", [](TDownload& d) { d.Destination += "2"; }},
      {"Info", [](TDownload& d) { d.Info = InfoFor("B", 100); }},
      {"SubPath", [](TDownload& d) { d.SubPath += "2"; }},
      {"Flags", [](TDownload& d) { d.Flags ^= 8; }},
      {"Status", [](TDownload& d) { d.Status = dsError; }},
      {"Error", [](TDownload& d) { d.Error = "ERROR: other"; }},
      {"VeskPath", [](TDownload& d) { d.VeskPath = "C:\\Other\\"; }},
  };
  auto expected = [](const TDownload& d, uint8_t status) {
    const std::string url = WithoutAccount(d.URL);
    return TQueueRecord{url,     d.Destination, d.Info,     d.SubPath, d.Flags, status,
                        d.Error, d.VeskPath,    d.AccountRemoved || url != d.URL ? 1 : 0};
  };
  for (const Case& c : cases) {
    TDownloadQueue queue;
    auto item = std::make_unique<TDownload>("http://127.0.0.1/A", DestinationFor("A"), InfoFor("A", 100));
    item->SubPath = "Sub";
    item->VeskPath = "C:\\H\\";
    queue.Append(std::move(item));
    TDownload running("http://127.0.0.1/R?usr=u&pwd=p", DestinationFor("R"), InfoFor("R", 100));
    running.Status = dsActive;
    const TQueueSnapshot first = QueueSnapshot(queue, &running);
    EXPECT_EQ(QueueSnapshot(queue, &running), first) << "nothing changed, nothing copied";
    c.change(queue.At(0));
    c.change(running);
    const TQueueSnapshot second = QueueSnapshot(queue, &running);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(*second[0], expected(running, dsQueued)) << c.name << ": the running item is stored as waiting";
    EXPECT_EQ(*second[1], expected(queue.At(0), queue.At(0).Status)) << c.name;
  }
}

// The reader drops copies that a cut write leaves: a waiting item whose info text came before
// (letter case aside), an ended record equal to an earlier one; what differs stays.
TEST(StoredQueueRead, CopiesAreDropped) {
  TQueueRecord lower = Item("A");
  lower.Info = AsciiLower(lower.Info);
  TQueueRecord otherError = Item("b", 2);
  otherError.Error = "ERROR: other";
  const std::vector<TQueueRecord> stored{Item("A"), Item("b", 2), lower,      Item("b", 2),
                                         otherError, Item("a", 4), Item("A"), Item("B")};
  EXPECT_EQ(Names(ReadStoredQueue(stored)), "A b2 b2 a4 B");
}

// Other versions read the queue through the settings store: what this writer leaves is what they
// find, and what they stored is what this reader finds.
TEST(StoredQueueRead, TheSettingsStoreReadsAndWritesTheSameLayout) {
  TMemoryStore store;
  const std::vector<TQueueRecord> queue = Queue("A B c2 d4");
  {
    TMySettings earlier(store, kHkeyCurrentUser, "Software\\Tarvenic\\Test");
    earlier.Load();
    earlier.SetCount("Downloads", 6);  // two records more than the writer below leaves
    for (int32_t i = 0; i < 6; ++i) earlier.SetStringItem("Downloads", "URL", i, "http://x/" + std::to_string(i));
    earlier.Save();
  }
  Put(store, queue);
  TMySettings other(store, kHkeyCurrentUser, "Software\\Tarvenic\\Test");
  other.Load();
  ASSERT_EQ(other.GetCount("Downloads"), 4);
  EXPECT_EQ(SubKeysOf(store, kHkeyCurrentUser, kList), (std::vector<std::string>{"0", "1", "2", "3"}));
  for (int32_t i = 0; i < 4; ++i) {
    const TQueueRecord& r = queue[static_cast<size_t>(i)];
    EXPECT_EQ(other.GetStringItem("Downloads", "URL", i), r.URL);
    EXPECT_EQ(other.GetStringItem("Downloads", "Info", i), r.Info);
    EXPECT_EQ(other.GetIntItem("Downloads", "Status", i), r.Status);
    EXPECT_EQ(other.GetStringItem("Downloads", "Error", i), r.Error);
    EXPECT_EQ(other.GetIntItem("Downloads", "AccountRemoved", i), r.AccountRemoved);
    EXPECT_EQ(ValuesOf(store, kHkeyCurrentUser, std::string(kList) + "\\" + std::to_string(i)),
              (std::vector<std::string>{"AccountRemoved", "Destination", "Error", "Flags", "Info", "Status",
                                        "SubPath", "URL", "VeskPath"}));
  }
  // Written by the settings store as earlier versions write it, read here.
  other.SetStringItem("Downloads", "Info", 1, InfoFor("Z", 100));
  other.SetIntItem("Downloads", "AccountRemoved", 2, 1 - queue[2].AccountRemoved);
  other.Save();
  std::vector<TQueueRecord> expected = queue;
  expected[1].Info = InfoFor("Z", 100);
  expected[2].AccountRemoved = 1 - queue[2].AccountRemoved;
  EXPECT_EQ(TStoredQueue(store, kHkeyCurrentUser, kList).Read(), expected);
}

// The worker writes a copy while the caller goes on; a final write stops it between two records
// and finishes from what it wrote.
TEST(QueueStore, AWriteUnderWayGivesWayToTheFinalOne) {
  const std::vector<std::string> names = BackendNames();
  if (std::find(names.begin(), names.end(), "Registry") == names.end())
    GTEST_SKIP() << "needs a thread-safe store: the registry";
  {
    std::unique_ptr<TBackend> backend = MakeBackend("Registry");
    TMySettings settings(backend->Store(), backend->Root, backend->Key);
    TQueueStore store(settings, true);
    EXPECT_EQ(store.Read(), std::vector<TQueueRecord>{});
    std::vector<TQueueRecord> queue;
    for (int i = 0; i < 300; ++i) queue.push_back(Item("n" + std::to_string(i)));
    TQueueSnapshot copy;
    for (const TQueueRecord& r : queue) copy.push_back(std::make_shared<const TQueueRecord>(r));
    ASSERT_TRUE(store.Submit(copy));
    EXPECT_FALSE(store.Submit(copy)) << "one copy at a time";
    queue.erase(queue.begin());
    queue.push_back(Item("last", 4));
    store.WriteNow(queue);
    EXPECT_FALSE(store.Busy());
    EXPECT_EQ(store.TakeFailure(), "");
    TStoredQueue reader(backend->Store(), backend->Root, backend->Key + "\\Downloads");
    EXPECT_EQ(reader.Read(), queue);
    // The settings leave the queue to it: saving them writes no record.
    settings.Load();
    settings.SetCount("Downloads", 0);
    settings.Save();
    EXPECT_EQ(reader.Read(), queue);
  }
}

}  // namespace
