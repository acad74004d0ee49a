// Cut writes of the stored queue and the checks of what a start finds after them.
#include "StoredQueueCut.h"

#include <algorithm>
#include <map>
#include <memory>

#include "app/QueuePersistence.h"
#include "util/AbcString.h"

namespace {

TQueueRecord RecordOf(const TDownload& item) {
  return {item.URL,   item.Destination, item.Info,     item.SubPath,
          item.Flags, item.Status,      item.Error,    item.VeskPath,
          item.AccountRemoved ? 1 : 0};
}

std::vector<TQueueRecord> RecordsOf(const std::vector<std::unique_ptr<TDownload>>& items) {
  std::vector<TQueueRecord> records;
  for (const auto& item : items) records.push_back(RecordOf(*item));
  return records;
}

std::string Describe(const TQueueRecord& r) {
  return "{" + r.URL + ", " + r.Destination + ", " + r.Info + ", status " + std::to_string(r.Status) + "}";
}

// Whole records, each with how often it is there.
using TCounts = std::map<std::string, int>;
std::string WholeKey(const TQueueRecord& r) {
  std::string key;
  for (const std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
    key += std::to_string(text->size()) + ":" + *text;
  return key + std::to_string(r.Flags) + "," + std::to_string(r.Status) + "," + std::to_string(r.AccountRemoved);
}

}  // namespace

std::optional<TQueueRecord> AsLoaded(const TQueueRecord& record) {
  std::vector<std::unique_ptr<TDownload>> items = ReadStoredQueue({record});
  if (items.empty()) return std::nullopt;
  return RecordOf(*items.front());
}

std::vector<TQueueRecord> LoadedRecords(TMemoryStore& store, const std::string& listPath) {
  TStoredQueue reader(store, kHkeyCurrentUser, listPath);
  return RecordsOf(ReadStoredQueue(reader.Read()));
}

TStoredRecords StoredRecords(TMemoryStore& store, const std::string& listPath) {
  TStoredRecords records;
  records.Read = TStoredQueue(store, kHkeyCurrentUser, listPath).Read();
  // A reader drops a record only for the serial an earlier one has: read a copy of the list
  // without serials for all of them.
  std::unique_ptr<TSettingsKey> list = store.OpenKey(kHkeyCurrentUser, listPath);
  if (!list) return records;
  TMemoryStore plain;
  auto copyValues = [](TSettingsKey& from, TSettingsKey& to, bool record) {
    for (const std::string& name : from.ValueNames()) {
      uint32_t type = 0;
      std::vector<uint8_t> data;
      if ((record && AsciiUpper(name) == "ID") || from.ReadValue(name, type, data) != TReadResult::Found) continue;
      to.WriteValue(name, type, data.data(), data.size());
    }
  };
  std::unique_ptr<TSettingsKey> plainList = plain.CreateKey(kHkeyCurrentUser, listPath);
  copyValues(*list, *plainList, false);
  for (const std::string& name : list->SubKeyNames())
    if (std::unique_ptr<TSettingsKey> record = list->OpenSubKey(name))
      copyValues(*record, *plainList->CreateSubKey(name), true);
  records.All = TStoredQueue(plain, kHkeyCurrentUser, listPath).Read();
  return records;
}

bool CutWrite(TMemoryStore& store, const std::string& listPath, const std::vector<TQueueRecord>& target,
              int64_t allowed) {
  TStoredQueue writer(store, kHkeyCurrentUser, listPath);
  writer.Read();
  int64_t operations = 0;
  if (allowed >= 0) store.RefuseWrite = [&](const std::string&, const std::string&) { return ++operations > allowed; };
  bool finished = false;
  try {
    finished = writer.Write(target);
  } catch (const ESettingsError&) {
  }
  store.RefuseWrite = nullptr;
  return finished;
}

std::vector<std::string> CutWriteFaults(const TStoredRecords& beforeStored,
                                        const std::vector<TQueueRecord>& target,
                                        const std::vector<TQueueRecord>& found) {
  std::vector<std::string> faults;
  // What a start found before the write, and what it would find of Target.
  const std::vector<TQueueRecord> before = RecordsOf(ReadStoredQueue(beforeStored.Read));
  std::vector<TQueueRecord> after;
  for (const TQueueRecord& r : target)
    if (std::optional<TQueueRecord> loaded = AsLoaded(r)) after.push_back(*loaded);

  // Items as the queue tells them apart: a waiting one by its info text, letter case aside, an
  // ended one by all it holds. Equal items are allowed, so they are counted.
  TCounts itemsBefore, itemsAfter, itemsFound;
  for (const TQueueRecord& r : before) ++itemsBefore[StoredItemKey(r)];
  for (const TQueueRecord& r : after) ++itemsAfter[StoredItemKey(r)];
  for (const TQueueRecord& r : found) ++itemsFound[StoredItemKey(r)];
  for (const auto& [key, count] : itemsBefore) {
    if (key[0] != 'W') continue;
    const auto there = itemsAfter.find(key);
    if (there == itemsAfter.end()) continue;
    const int kept = std::min(count, there->second);
    if (itemsFound[key] < kept)
      faults.push_back("lost the waiting item " + key.substr(1) + ": found " + std::to_string(itemsFound[key]) +
                       " of " + std::to_string(kept));
  }
  // A copy a cut write leaves is dropped, so no item comes to light more often than a queue held it.
  for (const auto& [key, count] : itemsFound) {
    const int most = std::max(itemsBefore[key], itemsAfter[key]);
    if (most > 0 && count > most)
      faults.push_back("found the item " + key + " " + std::to_string(count) + " times, a queue held it " +
                       std::to_string(most));
  }

  // Every record stored before could come to light as a start makes it. A waiting item whose
  // values change may still show its earlier ones while an equal item is already written with
  // those same values, so a waiting record may be there as often as both queues hold it together;
  // an ended one, whose values are the item, no more often than either.
  TCounts held, wanted, seen;
  for (const TQueueRecord& r : beforeStored.All)
    if (std::optional<TQueueRecord> loaded = AsLoaded(r)) ++held[WholeKey(*loaded)];
  for (const TQueueRecord& r : after) ++wanted[WholeKey(r)];
  for (const TQueueRecord& r : found) {
    const std::string key = WholeKey(r);
    const int most = IsWaitingRecord(r) ? held[key] + wanted[key] : std::max(held[key], wanted[key]);
    if (most == 0)
      faults.push_back("found an item that neither queue held: " + Describe(r));
    else if (++seen[key] == most + 1)
      faults.push_back("found a record more often than the queues held it: " + Describe(r));
  }
  return faults;
}

std::vector<std::string> StoredFaults(TMemoryStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target) {
  const std::vector<TQueueRecord> stored = TStoredQueue(store, kHkeyCurrentUser, listPath).Read();
  if (stored == target) return {};
  size_t at = 0;
  while (at < stored.size() && at < target.size() && stored[at] == target[at]) ++at;
  return {"the store holds " + std::to_string(stored.size()) + " records for the " + std::to_string(target.size()) +
          " written, the first different at " + std::to_string(at)};
}

std::vector<std::string> LoadedFaults(TMemoryStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target) {
  std::vector<TQueueRecord> expected;
  for (const TQueueRecord& r : target)
    if (std::optional<TQueueRecord> loaded = AsLoaded(r)) expected.push_back(*loaded);
  const std::vector<TQueueRecord> found = LoadedRecords(store, listPath);
  if (found == expected) return {};
  size_t at = 0;
  while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
  return {"a start finds " + std::to_string(found.size()) + " items of the " + std::to_string(expected.size()) +
          " written, the first different at " + std::to_string(at)};
}
