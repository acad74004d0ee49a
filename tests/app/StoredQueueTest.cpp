// The stored queue's writer: a write cut short after any number of store operations leaves every
// waiting item readable, copies that the reader drops, and nothing half written; a whole write
// leaves exactly the new queue and writes only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "Fakes.h"
#include "MemoryStore.h"
#include "StoreTestUtil.h"
#include "StoredQueueCut.h"
#include "app/QueuePersistence.h"
#include "app/QueueStore.h"
#include "app/StoredQueue.h"
#include "engine/ServiceAccount.h"
#include "settings/MySettings.h"
#include "settings/Setting.h"

namespace {

const char kList[] = "Software\\Tarvenic\\Test\\Downloads";

TQueueRecord Item(const std::string& name, int32_t status = 0) {
  TQueueRecord r{"http://127.0.0.1/" + name, DestinationFor(name), InfoFor(name, 100), "Sub", 3, status, "", "C:\\H\\"};
  if (status == 2) r.Error = "ERROR: " + name;
  // Some URLs lost their password on the way into the store.
  r.AccountRemoved = name[0] % 2;
  return r;
}

// Waiting items are upper-case names, ended ones lower-case with their status: "A B x2 y4". A
// waiting name followed by "'" is a second request for the same file to another destination.
// Marks that say how a record of the queue before a write is stored: "*" without its Flags (a
// record that reads but is incomplete; the item has Flags 0, as it was read), "~" as the earlier
// version stored it, without a serial.
std::vector<TQueueRecord> Queue(const std::string& text) {
  std::vector<TQueueRecord> q;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '\'') {
      q.back().Destination += "2";
    } else if (c == '*') {
      q.back().Flags = 0;
    } else if (c == '~') {
    } else if (c >= 'a' && c <= 'z') {
      q.push_back(Item(std::string(1, c), text[i + 1] - '0'));
      ++i;
    } else {
      q.push_back(Item(std::string(1, c)));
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
    if (item->Destination != DestinationFor(name)) text += '\'';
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

std::string RecordKey(int32_t index) { return std::string(kList) + "\\" + std::to_string(index); }

// Stores the queue of Text with the marks of its records.
void PutMarked(TMemoryStore& store, const std::string& text) {
  Put(store, Queue(text));
  int32_t index = -1;
  for (char c : text) {
    if (c == '*' || c == '~') {
      store.CreateKey(kHkeyCurrentUser, RecordKey(index))->DeleteValue(c == '*' ? "Flags" : "Id");
    } else if (c != ' ' && c != '\'' && !(c >= '0' && c <= '9')) {
      ++index;
    }
  }
}

// Cuts the write from Before (stored with its marks) to After short after every number of store
// operations in turn, then lets a new writer (the next run) finish it.
void KillAtEveryStep(const std::string& beforeText, const std::vector<TQueueRecord>& after, const std::string& name) {
  const std::vector<TQueueRecord> before = Queue(beforeText);
  for (int32_t allowed = 0;; ++allowed) {
    TMemoryStore store;
    PutMarked(store, beforeText);
    const TStoredRecords stored = StoredRecords(store, kList);
    EXPECT_EQ(stored.Read, before) << name;
    const bool finished = CutWrite(store, kList, after, allowed);
    const std::string where = name + " after " + std::to_string(allowed) + " operations";
    const std::vector<std::string> faults = CutWriteFaults(stored, after, LoadedRecords(store, kList));
    EXPECT_TRUE(faults.empty()) << where << ":" << Lines(faults) << "\n  found " << Names(Loaded(store));
    if (!finished) {
      // The next run writes its queue over what the cut write left.
      Put(store, after);
    }
    const std::string then = finished ? "" : ", then written again";
    const std::vector<std::string> written = StoredFaults(store, kList, after);
    EXPECT_TRUE(written.empty()) << where << then << ":" << Lines(written);
    const std::vector<std::string> loaded = LoadedFaults(store, kList, after);
    EXPECT_TRUE(loaded.empty()) << where << then << ":" << Lines(loaded) << "\n  found " << Names(Loaded(store));
    if (finished) return;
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
      {"an error item is restarted beside a second request for it", "B A' a2", "B A' A"},
      {"the same, the item ran", "A' a2", "A' A"},
      {"two equal waiting items and a third move", "A A B", "B A A"},
      {"equal waiting items turn round", "A A' A B", "B A A' A"},
      {"a request that failed twice is cleared", "B a2 a2", "B"},
      {"an incomplete record and the one below change places", "X* A", "A X*"},
      {"an incomplete record is written again where it stands", "A X* B", "A X* B"},
      {"incomplete records in a cycle", "A* B* C*", "C* A* B*"},
      {"records of the earlier version turn round", "A~ B~ C~ d2~", "C~ B~ A~ d2~"},
      {"equal records of the earlier version move", "A~ A~ b2~ b2~", "b2~ A~ b2~ A~"},
  };
  for (const Case& c : cases) KillAtEveryStep(c.before, Queue(c.after), c.name);
}

// Random queues before and after a write. With Unusual, before holds incomplete records and
// records of the earlier version, and both hold equal items.
void RandomRounds(uint32_t seed, int rounds, bool unusual) {
  std::mt19937 random(seed);
  const std::string names = "ABCDEFGHIJKLMNOP";
  for (int round = 0; round < rounds; ++round) {
    // Waiting items, then ended ones (an ended name may repeat), as the text of Queue.
    auto make = [&](bool marks) {
      std::string text;
      std::string pool = names;
      std::shuffle(pool.begin(), pool.end(), random);
      const int waiting = static_cast<int>(random() % 8);
      for (int i = 0; i < waiting; ++i) {
        // With Unusual, a name may repeat, as the same request or to another destination.
        const char name = unusual && i > 0 && random() % 4 == 0 ? text[0] : pool[static_cast<size_t>(i)];
        text += name;
        if (unusual && random() % 3 == 0) text += '\'';
        if (marks && random() % 3 == 0) text += random() % 2 ? '*' : '~';
        text += ' ';
      }
      const int ended = static_cast<int>(random() % 5);
      for (int i = 0; i < ended; ++i) {
        text += static_cast<char>('a' + random() % 6);
        text += static_cast<char>('2' + random() % 3);
        if (marks && random() % 4 == 0) text += '~';
        text += ' ';
      }
      return text;
    };
    const std::string beforeText = make(unusual);
    const std::vector<TQueueRecord> before = Queue(beforeText);
    std::vector<TQueueRecord> after = Queue(make(false));
    // Keep some items of the first queue, so that they move; with Unusual, an item may stay while an
    // equal one is there.
    for (const TQueueRecord& r : before)
      if (random() % 2 && IsWaitingRecord(r)) {
        bool there = false;
        for (const TQueueRecord& a : after) there = there || StoredItemKey(a) == StoredItemKey(r);
        if (!there || (unusual && random() % 2))
          after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), r);
      }
    KillAtEveryStep(beforeText, after, "round " + std::to_string(round) + ": " + beforeText);
  }
}

TEST(StoredQueueWrite, RandomChangesLoseNoWaitingItem) { RandomRounds(20261216, 60, false); }

TEST(StoredQueueWrite, RandomChangesOfEqualAndIncompleteRecordsLoseNoWaitingItem) {
  RandomRounds(20270105, 150, true);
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

// At the store's bound a cycle's copy still goes where a reader looks (the first 65,536 records), and
// a queue longer than the store holds is stored as far as it can be. The steps run on a model of
// the store: which item each slot holds, and the count.
TEST(StoredQueueWrite, CopiesStayWhereTheReaderLooks) {
  struct Case {
    const char* name;
    int32_t stored, queue;
  };
  const Case cases[] = {
      {"a full list stored by the earlier version", kMaxListCount, kMaxListCount},
      {"the most this writer stores", kMaxStoredRecords, kMaxStoredRecords},
      {"a longer queue over a full list", kMaxListCount, kMaxListCount + 100},
      {"a longer queue over a short list", 10, kMaxListCount + 100},
  };
  for (const Case& c : cases) {
    std::vector<TQueueRecord> items;
    for (int32_t i = 0; i < std::max(c.stored, c.queue); ++i)
      items.push_back({"http://h/" + std::to_string(i), "C:\\d\\" + std::to_string(i), "i" + std::to_string(i), "", 0,
                       0, "", "", 0});
    std::vector<TStoredSlot> stored;
    for (int32_t i = 0; i < c.stored; ++i)
      stored.push_back({items[static_cast<size_t>(i)], static_cast<uint32_t>(i + 1), true, true});
    // The first two change places.
    std::vector<TQueueRecord> target(items.begin(), items.begin() + c.queue);
    std::swap(target[0], target[1]);

    std::vector<std::set<int32_t>> where(items.size());  // the slots that hold each item
    std::vector<int32_t> holds(static_cast<size_t>(c.stored));
    for (int32_t i = 0; i < c.stored; ++i) {
      holds[static_cast<size_t>(i)] = i;
      where[static_cast<size_t>(i)].insert(i);
    }
    int32_t count = c.stored;
    auto read = [&](int32_t item) {
      const std::set<int32_t>& slots = where[static_cast<size_t>(item)];
      return !slots.empty() && *slots.begin() < std::min(count, kMaxListCount);
    };
    auto check = [&](const std::string& when) {
      for (int32_t item : {0, 1}) EXPECT_TRUE(read(item)) << c.name << ": item " << item << " is not read " << when;
    };
    const std::vector<TQueueWriteStep> steps = PlanQueueWrite(stored, target);
    for (size_t n = 0; n < steps.size(); ++n) {
      const TQueueWriteStep& step = steps[n];
      const std::string when = "at step " + std::to_string(n);
      ASSERT_LE(step.Index, kMaxListCount) << c.name << " " << when;
      if (step.Kind == TQueueWriteStep::Count) count = step.Index;
      if (step.Kind == TQueueWriteStep::Record) {
        ASSERT_LT(step.Index, kMaxListCount) << c.name << " " << when;
      }
      if (step.Kind != TQueueWriteStep::Record) continue;
      if (holds.size() <= static_cast<size_t>(step.Index)) holds.resize(static_cast<size_t>(step.Index) + 1, -1);
      int32_t& slot = holds[static_cast<size_t>(step.Index)];
      if (slot != -1) where[static_cast<size_t>(slot)].erase(step.Index);
      check(when + ", while the record is hidden");
      slot = std::stoi(step.Source->Info.substr(1));
      where[static_cast<size_t>(slot)].insert(step.Index);
    }
    EXPECT_EQ(count, std::min(c.queue, kMaxStoredRecords)) << c.name;
    for (int32_t i = 0; i < count; ++i)
      EXPECT_EQ(holds[static_cast<size_t>(i)], std::stoi(target[static_cast<size_t>(i)].Info.substr(1)))
          << c.name << " at " << i;
  }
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
  // A again; B and C in place, each after a copy above the others, as a reader takes them.
  EXPECT_EQ(writer.RecordsWritten(), 5u);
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

// The reader drops a copy that a cut write left: a record whose serial and item an earlier record
// has. Equal records with serials of their own, or without one (stored by the earlier version),
// all stay; so does a record that has an earlier one's serial but is another item.
TEST(StoredQueueRead, CopiesAreToldApartBySerial) {
  struct Case {
    const char* name;
    const char* stored;
    std::vector<uint32_t> serials;  // 0: none stored
    const char* loaded;
  };
  const Case cases[] = {
      {"a waiting copy", "A B A", {1, 2, 1}, "A B"},
      {"an ended copy", "a2 B a2", {1, 2, 1}, "a2 B"},
      {"a copy of a waiting item whose other values changed", "A* B A", {1, 2, 1}, "A B"},
      {"two equal waiting items", "A B A", {1, 2, 3}, "A B A"},
      {"two waiting items to other destinations", "A A'", {1, 2}, "A A'"},
      {"two equal ended items", "a2 a2", {1, 2}, "a2 a2"},
      {"equal items of the earlier version", "A A a2 a2", {0, 0, 0, 0}, "A A a2 a2"},
      {"another item with the same serial", "A B", {1, 1}, "A B"},
      {"an ended and a waiting item with the same serial", "a2 A", {1, 1}, "a2 A"},
  };
  for (const Case& c : cases) {
    TMemoryStore store;
    Put(store, Queue(c.stored));
    for (size_t i = 0; i < c.serials.size(); ++i) {
      if (c.serials[i] == 0)
        store.CreateKey(kHkeyCurrentUser, RecordKey(static_cast<int32_t>(i)))->DeleteValue("Id");
      else
        PutDword(store, kHkeyCurrentUser, RecordKey(static_cast<int32_t>(i)), "Id", c.serials[i]);
    }
    EXPECT_EQ(Names(Loaded(store)), c.loaded) << c.name;
  }
}

// Records of the earlier version get serials as they move, each by a write of that value alone:
// the record is read all along.
TEST(StoredQueueWrite, ARecordWithoutSerialGetsOneBeforeItMoves) {
  TMemoryStore store;
  PutMarked(store, "A~ B~ C~");
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  writer.Read();
  store.Log.clear();
  writer.Write(Queue("B~ A~ C~"));
  // Up to the first record that is hidden, only the two serials are written.
  std::vector<std::string> first;
  for (const std::string& line : store.Log) {
    if (line.find("|-URL") != std::string::npos) break;
    if (line.back() != '+') first.push_back(line.substr(line.find("Downloads\\") + 10));
  }
  EXPECT_EQ(first, (std::vector<std::string>{"0|Id", "1|Id"}));
  EXPECT_FALSE(KeyExists(store, kHkeyCurrentUser, RecordKey(3)));
  EXPECT_FALSE(GetRaw(store, kHkeyCurrentUser, RecordKey(2), "Id").Found) << "C stays as it is";
  EXPECT_NE(GetRaw(store, kHkeyCurrentUser, RecordKey(0), "Id").Data,
            GetRaw(store, kHkeyCurrentUser, RecordKey(1), "Id").Data);
  EXPECT_EQ(Names(Loaded(store)), "B A C");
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
              (std::vector<std::string>{"AccountRemoved", "Destination", "Error", "Flags", "Id", "Info", "Status",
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
