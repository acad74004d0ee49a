// The stored queue: a save cut short after any number of store operations leaves what a start
// finds exactly the old queue or exactly the new one, a start completes a save whose journal it
// finds, a whole save leaves exactly the new records and writes only what changed, and stores of
// earlier versions still load.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Fakes.h"
#include "MemoryStore.h"
#include "StoreTestUtil.h"
#include "StoredQueueCut.h"
#include "app/QueueJournal.h"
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

// Waiting items are upper-case names, ended ones lower-case with their status: "A B x2 y4". A name
// followed by "'" is a second request for the same file to another destination. Marks that say
// how a record is stored before a write: "*" without its Flags (a record that reads but is
// incomplete; the item has Flags 0, as it was read), "^n" with the serial n, as earlier versions
// stored it ("A^1 B^2 A^1": the third is the copy a cut write of theirs left), "?" with a
// destination that is no absolute path (no start loads it).
std::vector<TQueueRecord> Queue(const std::string& text) {
  std::vector<TQueueRecord> q;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '*') {
      if (c == '*') q.back().Flags = 0;
    } else if (c == '\'') {
      q.back().Destination += "2";
    } else if (c == '?') {
      q.back().Destination = "dl\\" + q.back().Info;
    } else if (c == '^') {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      q.push_back(Item(std::string(1, c), text[i + 1] - '0'));
      ++i;
    } else {
      q.push_back(Item(std::string(1, c)));
    }
  }
  return q;
}

std::string Names(const std::vector<TQueueRecord>& records) {
  std::string text;
  for (const TQueueRecord& r : records) {
    const size_t second = r.Info.find('|', r.Info.find('|') + 1);
    const std::string name = r.Info.substr(second + 1, 1);
    if (!text.empty()) text += ' ';
    text += r.Status == 0 ? name : name + std::to_string(r.Status);
    if (r.Destination != DestinationFor(name)) text += '\'';
  }
  return text;
}

void Put(TSettingsStore& store, const std::vector<TQueueRecord>& records) {
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  writer.Read();
  ASSERT_TRUE(writer.Write(records));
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
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '*') {
      store.CreateKey(kHkeyCurrentUser, RecordKey(index))->DeleteValue("Flags");
    } else if (c == '^') {
      PutDword(store, kHkeyCurrentUser, RecordKey(index), "Id", static_cast<uint32_t>(text[++i] - '0'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      ++index;
      if (c >= 'a') ++i;
    }
  }
}

// Cuts the save from Before (stored with its marks) to After short after every number of store
// operations in turn. What a start finds then, and what a start cut short while completing the
// save finds, is exactly the old queue or exactly the new one; the next run's save leaves exactly
// the new one.
void KillAtEveryStep(const std::string& beforeText, const std::vector<TQueueRecord>& after, const std::string& name,
                     const std::vector<int64_t>& startCuts = {0, 1, 3, -1}) {
  std::vector<TQueueRecord> before;
  {
    TMemoryStore store;
    PutMarked(store, beforeText);
    before = LoadedRecords(store, kList);
  }
  for (int64_t allowed = 0;; ++allowed) {
    TMemoryStore store;
    PutMarked(store, beforeText);
    const bool finished = CutWrite(store, kList, after, allowed);
    const std::string where = name + " after " + std::to_string(allowed) + " operations";
    for (int64_t startCut : startCuts) {
      const std::vector<TQueueRecord> found = LoadedRecordsCut(store, kList, startCut);
      const std::vector<std::string> faults = NotOneOf(found, before, AsStarted(after));
      EXPECT_TRUE(faults.empty()) << where << ", a start cut after " << startCut << ":" << Lines(faults);
    }
    if (!finished) Put(store, after);
    const std::string then = finished ? "" : ", then written again";
    const std::vector<std::string> written = StoredFaults(store, kList, after);
    EXPECT_TRUE(written.empty()) << where << then << ":" << Lines(written);
    const std::vector<std::string> loaded = LoadedFaults(store, kList, after);
    EXPECT_TRUE(loaded.empty()) << where << then << ":" << Lines(loaded);
    if (finished) return;
    if (allowed > 100000) FAIL() << name << ": the write never ends";
  }
}

TEST(StoredQueueWrite, AKillAtAnyStepLeavesTheOldQueueOrTheNew) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"an item goes in ahead of the stored ones", "A B C", "X A B C"},
      {"the first item ends and goes", "A B C D E f4 g4", "B C D E f4 g4"},
      {"the running item fails", "A B C d2", "B C d2 a2"},
      {"the running item fails, many ended items behind", "A B C d2 e3 f4 g4 h4 i4", "B C d2 e3 f4 g4 h4 i4 a2"},
      {"an error item is restarted", "B C d2 a2", "B C A d2"},
      {"an error item is restarted beside a second request for it", "B A' a2", "B A' A"},
      {"the running item is paused behind the waiting ones", "A B C D E f4", "B C D E A f4"},
      {"two pairs change places", "A B C D E F", "B A C D F E"},
      {"the whole waiting group turns round", "A B C D E F", "F E D C B A"},
      {"many ended items are cleared", "A B c2 d2 e3 f4 g4 h4", "A B"},
      {"everything goes", "A B c2", ""},
      {"a first queue", "", "A B c2"},
      {"equal ended items", "A a2 a2 b2", "A b2 a2 a2"},
      {"equal waiting items turn round", "A A' A B", "B A A' A"},
      {"an incomplete record moves", "X* A", "A X*"},
      {"a record no start loads is overwritten", "A? B C", "B C"},
      {"a record no start loads lies among others", "A B? C D", "C A D"},
      {"records of earlier versions turn round", "A^1 B^2 C^3 d2^4", "C B A d2"},
      {"an earlier version's copy is overwritten", "A^1 B^2 A^1 c2", "B A c2"},
      {"earlier records without serials move", "A A b2 b2", "b2 A b2 A"},
  };
  for (const Case& c : cases) KillAtEveryStep(c.before, Queue(c.after), c.name);
}

// Random queues before and after a save. With Unusual, before holds incomplete records, records
// no start loads and records of earlier versions with serials, and both hold equal items.
void RandomRounds(uint32_t seed, int rounds, bool unusual) {
  std::mt19937 random(seed);
  const std::string names = "ABCDEFGHIJKLMNOP";
  for (int round = 0; round < rounds; ++round) {
    auto make = [&](bool marks) {
      std::string text;
      std::string pool = names;
      std::shuffle(pool.begin(), pool.end(), random);
      const int waiting = static_cast<int>(random() % 8);
      for (int i = 0; i < waiting; ++i) {
        const char name = unusual && i > 0 && random() % 4 == 0 ? text[0] : pool[static_cast<size_t>(i)];
        text += name;
        if (unusual && random() % 3 == 0) text += '\'';
        if (marks && random() % 3 == 0) text += random() % 3 == 0 ? "*" : random() % 2 ? "?" : "^1";
        text += ' ';
      }
      const int ended = static_cast<int>(random() % 5);
      for (int i = 0; i < ended; ++i) {
        text += static_cast<char>('a' + random() % 6);
        text += static_cast<char>('2' + random() % 3);
        if (marks && random() % 4 == 0) text += "^" + std::to_string(1 + random() % 3);
        text += ' ';
      }
      return text;
    };
    const std::string beforeText = make(unusual);
    const std::vector<TQueueRecord> before = Queue(beforeText);
    std::vector<TQueueRecord> after = Queue(make(false));
    // Keep some items of the first queue, so that they move.
    for (const TQueueRecord& r : before)
      if (random() % 2) after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), r);
    KillAtEveryStep(beforeText, after, "round " + std::to_string(round) + ": " + beforeText,
                    {static_cast<int64_t>(random() % 8), -1});
  }
}

TEST(StoredQueueWrite, RandomChangesLeaveTheOldQueueOrTheNew) { RandomRounds(20261216, 15, false); }

TEST(StoredQueueWrite, RandomChangesOfUnusualStoresLeaveTheOldQueueOrTheNew) { RandomRounds(20270105, 40, true); }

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
  EXPECT_EQ(writer.RecordsWritten(), 52u) << "a record that differs only in AccountRemoved";
  queue.pop_back();
  writer.Write(queue);
  EXPECT_EQ(writer.RecordsWritten(), 52u) << "a shorter queue writes the count alone";
  // A run that starts knows what is stored.
  TStoredQueue next(store, kHkeyCurrentUser, kList);
  EXPECT_EQ(next.Read(), queue);
  store.Log.clear();
  next.Write(queue);
  EXPECT_EQ(store.Log, std::vector<std::string>{});
  EXPECT_TRUE(StoredFaults(store, kList, queue).empty());
}

// Records the store cannot be sure of are written again: one without its URL, one with a value of
// another type, one missing a value, one with an earlier version's serial.
TEST(StoredQueueWrite, DoubtfulRecordsAreWrittenAgain) {
  TMemoryStore store;
  const std::vector<TQueueRecord> queue = Queue("A B C D F H J");
  Put(store, queue);
  store.CreateKey(kHkeyCurrentUser, RecordKey(0))->DeleteValue("URL");
  PutText(store, kHkeyCurrentUser, RecordKey(1), "Flags", "3");
  store.CreateKey(kHkeyCurrentUser, RecordKey(2))->DeleteValue("VeskPath");
  PutDword(store, kHkeyCurrentUser, RecordKey(3), "Id", 9);
  // Stored before records had it, or as a text: reads as 0, which F and H have, and is written
  // again all the same, so that the store holds the number.
  store.CreateKey(kHkeyCurrentUser, RecordKey(4))->DeleteValue("AccountRemoved");
  PutText(store, kHkeyCurrentUser, RecordKey(5), "AccountRemoved", "0");
  ASSERT_EQ(queue[4].AccountRemoved, 0);
  ASSERT_EQ(queue[5].AccountRemoved, 0);
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  EXPECT_EQ(Names(writer.Read()), "B C D F H J");
  writer.Write(queue);
  EXPECT_EQ(writer.RecordsWritten(), 6u) << "all but J";
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, RecordKey(5), "AccountRemoved").Type, kRegDword);
  EXPECT_TRUE(StoredFaults(store, kList, queue).empty()) << Lines(StoredFaults(store, kList, queue));
  EXPECT_EQ(TStoredQueue(store, kHkeyCurrentUser, kList).Read(), queue);
}

// A start that finds a journal completes the save it holds before it reads; a value that is no
// journal of this program is removed and the records stand as they are.
TEST(StoredQueueRead, AStartCompletesTheJournalItFinds) {
  TMemoryStore store;
  Put(store, Queue("A B C d2"));
  const std::vector<TQueueRecord> target = Queue("B C d2 a2");
  TQueueJournal journal = PlanQueueWrite({}, target);
  const std::vector<uint8_t> bytes = EncodeQueueJournal(journal);
  store.CreateKey(kHkeyCurrentUser, kList)->WriteValue("Journal", kRegBinary, bytes.data(), bytes.size());
  EXPECT_EQ(Names(LoadedRecords(store, kList)), "B C d2 a2");
  EXPECT_TRUE(StoredFaults(store, kList, target).empty()) << Lines(StoredFaults(store, kList, target));

  const std::vector<std::vector<uint8_t>> notJournals = {{}, {'V', 'Q', 'J', '1'}, {1, 2, 3}};
  for (const std::vector<uint8_t>& junk : notJournals) {
    store.CreateKey(kHkeyCurrentUser, kList)->WriteValue("Journal", kRegBinary, junk.data(), junk.size());
    EXPECT_EQ(Names(LoadedRecords(store, kList)), "B C d2 a2");
    EXPECT_FALSE(GetRaw(store, kHkeyCurrentUser, kList, "Journal").Found);
  }
  // Written as text, it is no journal either.
  PutText(store, kHkeyCurrentUser, kList, "Journal", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Names(LoadedRecords(store, kList)), "B C d2 a2");
}

TEST(QueueJournal, ReadsBackWhatItWroteAndNothingElse) {
  TQueueJournal journal{5, {{0, Item("A")}, {3, Item("b", 2)}}};
  journal.Entries[1].Record.Error = std::string("with \0 zero", 11);
  const std::vector<uint8_t> bytes = EncodeQueueJournal(journal);
  EXPECT_EQ(DecodeQueueJournal(bytes), journal);
  EXPECT_EQ(DecodeQueueJournal(EncodeQueueJournal({0, {}})), (TQueueJournal{0, {}}));

  struct Case {
    const char* name;
    TQueueJournal journal;
  };
  const Case refused[] = {
      {"an index at the count", {2, {{2, Item("A")}}}},
      {"indexes out of order", {5, {{3, Item("A")}, {1, Item("B")}}}},
      {"an index twice", {5, {{1, Item("A")}, {1, Item("B")}}}},
      {"a count above the store's bound", {kMaxStoredRecords + 1, {}}},
      {"a negative count", {-1, {}}},
  };
  for (const Case& c : refused) EXPECT_FALSE(DecodeQueueJournal(EncodeQueueJournal(c.journal))) << c.name;
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(DecodeQueueJournal(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))))
        << "cut at " << cut;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeQueueJournal(longer)) << "a byte more";
  std::vector<uint8_t> tag = bytes;
  tag[3] = '2';
  EXPECT_FALSE(DecodeQueueJournal(tag)) << "another tag";
}

// A queue longer than every reader reads is refused with an error rather than stored cut short.
TEST(StoredQueueWrite, AQueueLongerThanTheStoreHoldsIsRefused) {
  TMemoryStore store;
  Put(store, Queue("A B c2"));
  std::vector<TQueueRecord> queue(static_cast<size_t>(kMaxStoredRecords) + 1, Item("X"));
  TStoredQueue writer(store, kHkeyCurrentUser, kList);
  writer.Read();
  store.Log.clear();
  EXPECT_THROW(writer.Write(queue), ESettingsError);
  EXPECT_EQ(store.Log, std::vector<std::string>{}) << "nothing is written";
  EXPECT_EQ(Names(LoadedRecords(store, kList)), "A B c2");
}

// Earlier versions left copies of records in the store when a write of theirs was cut: a record
// whose serial and item an earlier record has. Equal records with serials of their own, or without
// one, all stay; so does a record that has an earlier one's serial but is another item.
TEST(StoredQueueRead, CopiesOfEarlierVersionsAreToldApartBySerial) {
  struct Case {
    const char* name;
    const char* stored;
    const char* loaded;
  };
  const Case cases[] = {
      {"a waiting copy", "A^1 B^2 A^1", "A B"},
      {"an ended copy", "a2^1 B^2 a2^1", "a2 B"},
      {"a copy of a waiting item whose other values changed", "A*^1 B^2 A^1", "A B"},
      {"two equal waiting items", "A^1 B^2 A^3", "A B A"},
      {"two waiting items to other destinations", "A^1 A'^2", "A A'"},
      {"two equal ended items", "a2^1 a2^2", "a2 a2"},
      {"equal items without serials", "A A a2 a2", "A A a2 a2"},
      {"another item with the same serial", "A^1 B^1", "A B"},
      {"an ended and a waiting item with the same serial", "a2^1 A^1", "a2 A"},
  };
  for (const Case& c : cases) {
    TMemoryStore store;
    PutMarked(store, c.stored);
    EXPECT_EQ(Names(LoadedRecords(store, kList)), c.loaded) << c.name;
  }
  // The copy's info text in other letter case is the same item to them.
  TMemoryStore store;
  PutMarked(store, "A^1 B^2 A^1");
  std::string info = Item("A").Info;
  std::transform(info.begin(), info.end(), info.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
  PutText(store, kHkeyCurrentUser, RecordKey(2), "Info", info);
  EXPECT_EQ(Names(LoadedRecords(store, kList)), "A B");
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
  EXPECT_TRUE(StoredFaults(store, kList, queue).empty()) << Lines(StoredFaults(store, kList, queue));
  TMySettings other(store, kHkeyCurrentUser, "Software\\Tarvenic\\Test");
  other.Load();
  ASSERT_EQ(other.GetCount("Downloads"), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const TQueueRecord& r = queue[static_cast<size_t>(i)];
    EXPECT_EQ(other.GetStringItem("Downloads", "URL", i), r.URL);
    EXPECT_EQ(other.GetStringItem("Downloads", "Info", i), r.Info);
    EXPECT_EQ(other.GetIntItem("Downloads", "Status", i), r.Status);
    EXPECT_EQ(other.GetStringItem("Downloads", "Error", i), r.Error);
    EXPECT_EQ(other.GetIntItem("Downloads", "AccountRemoved", i), r.AccountRemoved);
    EXPECT_EQ(ValuesOf(store, kHkeyCurrentUser, RecordKey(i)),
              (std::vector<std::string>{"AccountRemoved", "Destination", "Error", "Flags", "Info", "Status", "SubPath",
                                        "URL", "VeskPath"}));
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

// The worker writes a copy while the caller goes on; a final write stops it and leaves exactly the
// final queue, whether the worker's save had its journal written or not.
TEST(QueueStore, AWriteUnderWayGivesWayToTheFinalOne) {
  const std::vector<std::string> names = BackendNames();
  if (std::find(names.begin(), names.end(), "Registry") == names.end())
    GTEST_SKIP() << "needs a thread-safe store: the registry";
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
  const std::string list = backend->Key + "\\Downloads";
  EXPECT_TRUE(StoredFaults(backend->Store(), list, queue).empty()) << Lines(StoredFaults(backend->Store(), list, queue));
  // The settings leave the queue to it: saving them writes no record.
  settings.Load();
  settings.SetCount("Downloads", 0);
  settings.Save();
  EXPECT_EQ(TStoredQueue(backend->Store(), backend->Root, list).Read(), queue);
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

}  // namespace
