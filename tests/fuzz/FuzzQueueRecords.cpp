// Fuzz target: the stored queue's reader and writer. The input describes a stored state (records
// with a serial of earlier versions or without one, some of them copies of others with the same
// serial, some with values missing or replaced by any type and bytes, leftovers above the count, the
// count itself, and a journal value: none, one of this program's or other bytes), a queue to write
// over it (equal items allowed), after how many store operations the save is cut short, and after
// how many the next start is. Beyond "no crash" it checks:
// - what a start reads: only items the program can fetch again, each with a status it can show;
// - what a start finds after the cut save, and after a start cut while completing it, is exactly
//   what a start found before or exactly the new queue, record for record;
// - a save that is not cut, and the next run's save after a cut one, leave exactly the queue's
//   records, and a start finds every item of them in order; a value of another type is written
//   again;
// - a start that cannot read one part of the list (at every visit, so also at its second try)
//   writes nothing of it, neither then nor when asked to save, and loads only records a start
//   that reads the whole list finds, in their order; a count of another type or out of range is
//   such a list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FailingReadStore.h"
#include "MemoryStore.h"
#include "StoredQueueCut.h"
#include "app/Download.h"
#include "app/QueuePersistence.h"
#include "app/QueueJournal.h"
#include "app/StoredQueue.h"
#include "settings/RegSettings.h"

namespace {

constexpr char kList[] = "Software\\Fuzz\\Queue\\Downloads";
constexpr char kCount[] = "Count";
constexpr int kNames = 6;
constexpr int kMostRecords = 10;
// The values of a record, in the order a damage mask names them.
const char* const kValues[] = {"URL",   "Destination", "Info",           "SubPath", "Flags", "Status",
                               "Error", "VeskPath",    "AccountRemoved", "Id"};
constexpr int kValueCount = sizeof kValues / sizeof kValues[0];
// Serials go up to this, so that records share one (a copy and its record, or by chance).
constexpr uint32_t kMostSerial = 4;

// A record of item Name: a few of its fields vary, so that an item can come back changed.
TQueueRecord RecordFrom(FuzzedDataProvider& in, bool anyStatus) {
  const int name = in.ConsumeIntegralInRange(0, kNames - 1);
  const uint8_t variant = in.ConsumeIntegral<uint8_t>();
  TQueueRecord r;
  const std::string n = std::to_string(name);
  r.URL = "http://127.0.0.1/f" + n + (variant & 1 ? "?v=2" : "");
  r.Destination = "C:\\dl\\f" + n;
  // The same item whatever the letter case of its info text.
  r.Info = std::string("A|B|") + (variant & 2 ? "FILE " : "File ") + n + "|0|1|0";
  r.SubPath = variant & 4 ? "Sub" : "";
  r.Flags = name % 3;
  r.VeskPath = variant & 8 ? "C:\\Host\\" : variant & 16 ? "C:\\Host" : "";
  r.AccountRemoved = variant & 32 ? 1 : 0;
  static const int32_t kTargetStatus[] = {0, 2, 3, 4};
  r.Status = anyStatus ? in.ConsumeIntegralInRange<int32_t>(-1, 6) : kTargetStatus[in.ConsumeIntegralInRange(0, 3)];
  if (r.Status >= 2 && r.Status <= 4) r.Error = variant & 64 ? "ERROR: x" : "";
  return r;
}

// The stored state: records written value by value, as the program, an earlier version (no serial)
// or a cut-short write of it leaves them, then damaged as described, and the count.
void StoreState(FuzzedDataProvider& in, TMemoryStore& store) {
  std::unique_ptr<TSettingsKey> list = store.CreateKey(kHkeyCurrentUser, kList);
  const int records = in.ConsumeIntegralInRange(0, kMostRecords);
  for (int i = 0; i < records; ++i) {
    const TQueueRecord r = RecordFrom(in, true);
    const auto serial = in.ConsumeIntegralInRange<uint32_t>(0, kMostSerial);  // 0: none
    std::unique_ptr<TSettingsKey> key = list->CreateSubKey(std::to_string(i));
    WriteTextValue(*key, "URL", r.URL);
    WriteTextValue(*key, "Destination", r.Destination);
    WriteTextValue(*key, "Info", r.Info);
    WriteTextValue(*key, "SubPath", r.SubPath);
    WriteDwordValue(*key, "Flags", static_cast<uint32_t>(r.Flags));
    WriteDwordValue(*key, "Status", static_cast<uint32_t>(r.Status));
    WriteTextValue(*key, "Error", r.Error);
    WriteTextValue(*key, "VeskPath", r.VeskPath);
    WriteDwordValue(*key, "AccountRemoved", static_cast<uint32_t>(r.AccountRemoved));
    if (serial != 0) WriteDwordValue(*key, "Id", serial);
    // Most records are whole; a damaged one misses values or holds one of another type.
    if (in.ConsumeIntegralInRange(0, 3) != 0) continue;
    const auto missing = in.ConsumeIntegral<uint16_t>();
    for (int v = 0; v < kValueCount; ++v)
      if (missing & (1u << v)) key->DeleteValue(kValues[v]);
    if (in.ConsumeBool()) {
      const char* name = kValues[in.ConsumeIntegralInRange(0, kValueCount - 1)];
      const uint32_t type = in.ConsumeIntegralInRange<uint32_t>(0, 11);
      const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 12));
      key->WriteValue(name, type, bytes.data(), bytes.size());
    }
  }
  // The count covers the records, fewer (leftovers lie above it) or more (records are missing).
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: break;  // no count: no queue
    case 1: {
      const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 6));
      list->WriteValue(kCount, in.ConsumeIntegralInRange<uint32_t>(0, 11), bytes.data(), bytes.size());
      break;
    }
    default:
      WriteDwordValue(*list, kCount, static_cast<uint32_t>(in.ConsumeIntegralInRange(-1, records + 2)));
  }
}

std::vector<TQueueRecord> TargetFrom(FuzzedDataProvider& in) {
  std::vector<TQueueRecord> target;
  const int records = in.ConsumeIntegralInRange(0, kMostRecords);
  for (int i = 0; i < records; ++i) target.push_back(RecordFrom(in, false));
  return target;
}

void CheckLoaded(const std::vector<TQueueRecord>& loaded) {
  for (const std::unique_ptr<TDownload>& item : ReadStoredQueue(loaded)) {
    if (item->URL.empty() || item->Destination.empty() || item->Info.empty()) std::abort();
    if (item->Status != dsQueued && item->Status != dsError && item->Status != dsCancelled &&
        item->Status != dsFinished)
      std::abort();
    if (!item->VeskPath.empty() && item->VeskPath.back() != '\\') std::abort();
  }
}

void Require(const std::vector<std::string>& faults) {
  if (faults.empty()) return;
  for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}

// A journal value over the stored state: none, one this program could have written (every record
// of a queue), one that leaves some records out (which a start must not take when it leaves out one
// at or above the stored count) or other bytes.
void StoreJournal(FuzzedDataProvider& in, TMemoryStore& store) {
  std::vector<uint8_t> bytes;
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
    case 1: return;
    case 2:
    case 3: {
      const bool whole = in.ConsumeBool();
      TQueueJournal journal;
      journal.Count = in.ConsumeIntegralInRange(0, kMostRecords);
      for (int32_t i = 0; i < journal.Count; ++i)
        if (whole || in.ConsumeBool()) journal.Entries.push_back({i, RecordFrom(in, false)});
      bytes = EncodeQueueJournal(journal);
      break;
    }
    default: {
      const std::string junk = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 16));
      bytes.assign(junk.begin(), junk.end());
    }
  }
  store.CreateKey(kHkeyCurrentUser, kList)->WriteValue("Journal", kRegBinary, bytes.data(), bytes.size());
}

bool InOrderWithin(const std::vector<TQueueRecord>& part, const std::vector<TQueueRecord>& whole) {
  auto at = whole.begin();
  for (const TQueueRecord& r : part) {
    at = std::find(at, whole.end(), r);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

// A queue that could not read its list refuses to save Target, and nothing reached the store.
void RequireNothingWritten(TStoredQueue& queue, const TFailingReadStore& watched,
                           const std::vector<TQueueRecord>& target, const char* fault) {
  bool refused = false;
  try {
    queue.Write(target);
  } catch (const ESettingsError&) {
    refused = true;
  }
  if (refused && watched.Writes.empty()) return;
  for (const std::string& write : watched.Writes) std::fprintf(stderr, "wrote %s\n", write.c_str());
  Require({fault});
}

// A start whose read at the given visit fails: the records it loads, or nullopt when the whole list
// could be read all the same (it then went on as any start).
std::optional<std::vector<TQueueRecord>> UnreadableStart(TMemoryStore& store, const std::vector<TQueueRecord>& target,
                                                         size_t visit) {
  TFailingReadStore failing(store);
  failing.FailVisit(visit);
  TStoredQueue queue(failing, kHkeyCurrentUser, kList);
  std::string failure;
  std::vector<TQueueRecord> records;
  for (const std::unique_ptr<TDownload>& d : ReadStoredQueue(queue.Read(&failure)))
    records.push_back({d->URL, d->Destination, d->Info, d->SubPath, d->Flags, d->Status, d->Error, d->VeskPath,
                       d->AccountRemoved ? 1 : 0});
  if (queue.Unreadable().empty()) return std::nullopt;
  RequireNothingWritten(queue, failing, target, "a start that could not read the list wrote it");
  return records;
}

// Whether the stored count is of another type or out of range: a list that cannot be read.
bool CountUnreadable(TMemoryStore& store) {
  TReadResult opened = TReadResult::Missing;
  std::unique_ptr<TSettingsKey> list = store.OpenKey(kHkeyCurrentUser, kList, opened);
  uint32_t count = 0;
  const TValueRead read = list ? ReadDword(*list, kCount, count) : TValueRead::Missing;
  return read == TValueRead::OtherType ||
         (read == TValueRead::Read && count > static_cast<uint32_t>(kMaxStoredRecords));
}

// A start over a list whose count cannot be read: it says so, and writes nothing of the list,
// neither then nor when asked to save.
void CheckUnreadableCount(TMemoryStore& store, const std::vector<TQueueRecord>& target) {
  TFailingReadStore watched(store);
  TStoredQueue queue(watched, kHkeyCurrentUser, kList);
  queue.Read();
  if (queue.Unreadable().empty()) Require({"a count of another type or out of range was read as a count"});
  RequireNothingWritten(queue, watched, target, "a start that could not read the count wrote the list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TMemoryStore store;
  StoreState(in, store);
  const std::vector<TQueueRecord> target = TargetFrom(in);
  // -1, where the input has ended too, is a write that is not cut.
  const int64_t allowed = in.ConsumeIntegralInRange<int64_t>(-1, 300);
  StoreJournal(in, store);
  const int64_t startAllowed = in.ConsumeIntegralInRange<int64_t>(-1, 40);
  // -1, where the input has ended too: every read succeeds.
  const int failedVisit = in.ConsumeIntegralInRange(-1, 120);
  if (CountUnreadable(store)) {
    CheckUnreadableCount(store, target);
    return 0;
  }

  std::optional<std::vector<TQueueRecord>> partial;
  if (failedVisit >= 0) partial = UnreadableStart(store, target, static_cast<size_t>(failedVisit));
  const std::vector<TQueueRecord> before = LoadedRecords(store, kList);
  CheckLoaded(before);
  if (partial && !InOrderWithin(*partial, before))
    Require({"a start that could not read the list loaded " + Describe(*partial), "of " + Describe(before)});
  const std::vector<TQueueRecord> after = AsStarted(target);
  const bool finished = CutWrite(store, kList, target, allowed);
  const std::vector<TQueueRecord> cutStart = LoadedRecordsCut(store, kList, startAllowed);
  Require(NotOneOf(cutStart, before, after));
  const std::vector<TQueueRecord> found = LoadedRecords(store, kList);
  CheckLoaded(found);
  Require(NotOneOf(found, before, after));
  if (found != cutStart) Require({"a start cut short found another queue than the next start"});
  // The next run writes the same queue over what the cut save left.
  if (!finished && !CutWrite(store, kList, target, -1)) std::abort();
  Require(StoredFaults(store, kList, target));
  Require(LoadedFaults(store, kList, target));
  return 0;
}
