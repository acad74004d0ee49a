// TStoredQueue: reading the stored records, planning a write that never hides a waiting record,
// and carrying it out step by step.
#include "app/StoredQueue.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "settings/RegSettings.h"
#include "settings/Setting.h"
#include "util/AbcString.h"

namespace {

constexpr char kCount[] = "Count";
// A record is read only when these three are there; "URL" is written last and removed first.
constexpr char kUrl[] = "URL";
constexpr char kAccountRemoved[] = "AccountRemoved";
// The record's serial; earlier versions neither write nor read it.
constexpr char kId[] = "Id";

bool Readable(const TQueueRecord& r) { return !r.URL.empty() && !r.Destination.empty() && !r.Info.empty(); }

// All a record holds.
std::string ContentKey(const TQueueRecord& r) {
  std::string key = IsWaitingRecord(r) ? "W" : "E";
  for (const std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
    key += std::to_string(text->size()) + ":" + *text;
  return key + std::to_string(r.Flags) + "," + std::to_string(r.Status) + "," + std::to_string(r.AccountRemoved);
}

}  // namespace

bool IsWaitingRecord(const TQueueRecord& record) {
  return record.Status != 2 && record.Status != 3 && record.Status != 4;
}

std::string StoredItemKey(const TQueueRecord& r) {
  if (IsWaitingRecord(r)) return "W" + AsciiUpper(r.Info);
  return ContentKey(r);
}

std::vector<TQueueWriteStep> PlanQueueWrite(const std::vector<TStoredSlot>& stored,
                                            const std::vector<TQueueRecord>& target) {
  const auto m = static_cast<int32_t>(stored.size());
  const auto k = std::min(static_cast<int32_t>(target.size()), kMaxStoredRecords);
  const int32_t common = std::min(m, k);
  auto changed = [&](int32_t j) {
    if (j >= common) return true;
    const TStoredSlot& s = stored[static_cast<size_t>(j)];
    return !s.Loaded || !s.Exact || !(s.Record == target[static_cast<size_t>(j)]);
  };

  // Serials in the store, and how many loaded records have each: a record that moves needs one of
  // its own, as a reader takes a record with an earlier one's serial and key for its copy.
  std::unordered_map<uint32_t, int32_t> used;
  for (const TStoredSlot& s : stored)
    if (s.Id != 0) used[s.Id] += s.Loaded ? 1 : 0;
  uint32_t nextFree = 1;
  auto fresh = [&] {
    while (used.count(nextFree)) ++nextFree;
    used[nextFree] = 1;
    return nextFree++;
  };

  // Where each stored record goes: a place in Target that is written (an unchanged place keeps its
  // own record). A record pairs first with a place that holds it unchanged, then with one that holds
  // the same item changed; equal records pair up in order.
  std::vector<int32_t> placeOf(static_cast<size_t>(m), -1);
  std::vector<bool> taken(static_cast<size_t>(k), false);
  for (auto key : {&ContentKey, &StoredItemKey}) {
    std::unordered_map<std::string, std::deque<int32_t>> places;
    for (int32_t p = 0; p < k; ++p)
      if (changed(p) && !taken[static_cast<size_t>(p)]) places[key(target[static_cast<size_t>(p)])].push_back(p);
    for (int32_t j = 0; j < m; ++j) {
      const TStoredSlot& s = stored[static_cast<size_t>(j)];
      if (!changed(j) || !s.Loaded || placeOf[static_cast<size_t>(j)] != -1) continue;
      auto it = places.find(key(s.Record));
      if (it == places.end() || it->second.empty()) continue;
      placeOf[static_cast<size_t>(j)] = it->second.front();
      taken[static_cast<size_t>(it->second.front())] = true;
      it->second.pop_front();
    }
  }

  std::vector<TQueueWriteStep> steps;
  // The serial each place of Target is written with.
  std::vector<uint32_t> ids(static_cast<size_t>(k), 0);
  for (int32_t j = 0; j < common; ++j)
    if (!changed(j)) ids[static_cast<size_t>(j)] = stored[static_cast<size_t>(j)].Id;
  for (int32_t j = 0; j < m; ++j) {
    const int32_t p = placeOf[static_cast<size_t>(j)];
    if (p == -1) continue;
    uint32_t id = stored[static_cast<size_t>(j)].Id;
    if (id == 0 || used[id] > 1) {
      id = fresh();
      steps.push_back({TQueueWriteStep::Serial, j, nullptr, id});
    }
    ids[static_cast<size_t>(p)] = id;
  }
  for (int32_t p = 0; p < k; ++p)
    if (changed(p) && !taken[static_cast<size_t>(p)]) ids[static_cast<size_t>(p)] = fresh();

  // pred[j] = p: the record at j moves to p, so p is written before j is overwritten. A place at or
  // above the stored count is written, and counted, before anything is overwritten; a record above
  // the new count is hidden only when the count shrinks, after everything else.
  std::vector<int32_t> pred(static_cast<size_t>(common), -1), succ(static_cast<size_t>(common), -1);
  for (int32_t j = 0; j < common; ++j) {
    const int32_t p = placeOf[static_cast<size_t>(j)];
    if (p != -1 && p < common) {
      pred[static_cast<size_t>(j)] = p;
      succ[static_cast<size_t>(p)] = j;
    }
  }
  auto record = [&](int32_t slot, int32_t place) {
    const auto at = static_cast<size_t>(place);
    steps.push_back({TQueueWriteStep::Record, slot, &target[at], ids[at]});
  };
  for (int32_t j = m; j < k; ++j) record(j, j);

  // Chains first: each starts at a place whose stored record goes nowhere still hidden. Every record
  // stored at or above the new count that moves ends a chain, so after them those slots are free.
  std::vector<int32_t> chains;
  std::vector<bool> done(static_cast<size_t>(common), false);
  for (int32_t j = 0; j < common; ++j) {
    if (!changed(j) || pred[static_cast<size_t>(j)] != -1) continue;
    for (int32_t n = j; n != -1; n = succ[static_cast<size_t>(n)]) {
      chains.push_back(n);
      done[static_cast<size_t>(n)] = true;
    }
  }
  // What is left moves in cycles: each is opened at one place, whose record needs a copy unless it
  // is an ended one that may be given up. Every copy goes to the same free slot, as one cycle ends
  // before the next begins: above the records (the count covers it from the first copy on), or the
  // highest slot that goes when the queue shrinks.
  struct TCycle {
    std::vector<int32_t> order;
    int32_t copy;  // the place whose record is copied first, or -1
  };
  std::vector<TCycle> cycles;
  for (int32_t j = 0; j < common; ++j) {
    if (!changed(j) || done[static_cast<size_t>(j)]) continue;
    int32_t open = j;
    for (int32_t n = succ[static_cast<size_t>(j)]; n != j; n = succ[static_cast<size_t>(n)])
      if (!IsWaitingRecord(stored[static_cast<size_t>(n)].Record)) open = n;
    TCycle cycle{{}, IsWaitingRecord(stored[static_cast<size_t>(open)].Record) ? pred[static_cast<size_t>(open)] : -1};
    int32_t n = open;
    do {
      cycle.order.push_back(n);
      done[static_cast<size_t>(n)] = true;
      n = succ[static_cast<size_t>(n)];
    } while (n != open);
    cycles.push_back(std::move(cycle));
  }
  const bool copies = std::any_of(cycles.begin(), cycles.end(), [](const TCycle& c) { return c.copy != -1; });
  const int32_t spare = k >= m ? k : m - 1;
  int32_t raised = std::max(m, k);
  bool spareWritten = false;
  if (copies && spare >= m) {
    // Written while hidden, then counted.
    for (const TCycle& c : cycles)
      if (c.copy != -1) {
        record(spare, c.copy);
        spareWritten = true;
        break;
      }
    raised = spare + 1;
  }
  if (raised != m) steps.push_back({TQueueWriteStep::Count, raised});
  for (int32_t n : chains) record(n, n);
  for (const TCycle& c : cycles) {
    if (c.copy != -1 && !std::exchange(spareWritten, false)) record(spare, c.copy);
    for (int32_t n : c.order) record(n, n);
  }
  if (k != raised) {
    steps.push_back({TQueueWriteStep::Count, k});
    steps.push_back({TQueueWriteStep::Prune, k});
  }
  return steps;
}

TStoredQueue::TStoredQueue(TSettingsStore& store, TRegRoot root, std::string listPath)
    : store_(store), root_(root), listPath_(std::move(listPath)) {}

std::vector<TQueueRecord> TStoredQueue::Read() {
  slots_.clear();
  known_ = false;
  std::vector<TQueueRecord> records;
  std::unique_ptr<TSettingsKey> list = store_.OpenKey(root_, listPath_);
  uint32_t stored = 0;
  if (list && ReadDword(*list, kCount, stored)) {
    // Read as the settings store reads a list: a negative count is none, at most 65536 records.
    const int32_t count = std::clamp(static_cast<int32_t>(stored), 0, kMaxListCount);
    records.reserve(static_cast<size_t>(count));
    slots_.reserve(static_cast<size_t>(count));
    // The serial and key of every record taken: a later one with both is a copy.
    std::unordered_set<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
      TStoredSlot slot;
      TQueueRecord& r = slot.Record;
      if (std::unique_ptr<TSettingsKey> key = list->OpenSubKey(std::to_string(i))) {
        slot.Exact = true;
        auto text = [&](const char* name, std::string& value) {
          if (ReadText(*key, name, value) != TTextRead::Text) {
            value.clear();
            slot.Exact = false;
          }
        };
        auto number = [&](const char* name, int32_t& value) {
          uint32_t v = 0;
          slot.Exact = ReadDword(*key, name, v) && slot.Exact;
          value = static_cast<int32_t>(v);
        };
        text(kUrl, r.URL);
        text("Destination", r.Destination);
        text("Info", r.Info);
        text("SubPath", r.SubPath);
        number("Flags", r.Flags);
        number("Status", r.Status);
        text("Error", r.Error);
        text("VeskPath", r.VeskPath);
        // Records of versions before these values read as 0, as the settings store reads them: they
        // are exact as they stand.
        uint32_t value = 0;
        if (ReadDword(*key, kAccountRemoved, value)) r.AccountRemoved = static_cast<int32_t>(value);
        if (ReadDword(*key, kId, value)) slot.Id = value;
      }
      slot.Loaded = Readable(r);
      if (slot.Loaded && slot.Id != 0 && !seen.insert(std::to_string(slot.Id) + ":" + StoredItemKey(r)).second) {
        slot.Loaded = false;
      } else {
        records.push_back(r);
      }
      slots_.push_back(std::move(slot));
    }
  }
  known_ = true;
  return records;
}

bool TStoredQueue::Write(const std::vector<TQueueRecord>& target, const std::atomic<bool>* cancel) {
  if (!known_) Read();
  const std::vector<TQueueWriteStep> steps = PlanQueueWrite(slots_, target);
  if (steps.empty()) return true;
  std::unique_ptr<TSettingsKey> list = store_.CreateKey(root_, listPath_);
  // Records written at or above the stored count, which the count takes in when it grows.
  std::map<int32_t, TStoredSlot> above;
  for (const TQueueWriteStep& step : steps) {
    if (cancel && cancel->load()) return false;
    try {
      WriteStep(*list, step, above);
    } catch (...) {
      // What the refused step left is not known: the next write reads the store first.
      known_ = false;
      throw;
    }
  }
  return true;
}

void TStoredQueue::WriteStep(TSettingsKey& list, const TQueueWriteStep& step, std::map<int32_t, TStoredSlot>& above) {
  const auto stored = static_cast<int32_t>(slots_.size());
  switch (step.Kind) {
    case TQueueWriteStep::Record: {
      WriteRecord(list, step.Index, *step.Source, step.Id);
      TStoredSlot written{*step.Source, step.Id, true, true};
      if (step.Index < stored)
        slots_[static_cast<size_t>(step.Index)] = std::move(written);
      else
        above[step.Index] = std::move(written);
      break;
    }
    case TQueueWriteStep::Serial:
      WriteDwordValue(*list.CreateSubKey(std::to_string(step.Index)), kId, step.Id);
      slots_[static_cast<size_t>(step.Index)].Id = step.Id;
      break;
    case TQueueWriteStep::Count:
      WriteDwordValue(list, kCount, static_cast<uint32_t>(step.Index));
      if (step.Index < stored) slots_.resize(static_cast<size_t>(step.Index));
      for (int32_t i = stored; i < step.Index; ++i) {
        auto it = above.find(i);
        slots_.push_back(it == above.end() ? TStoredSlot{} : it->second);
      }
      break;
    case TQueueWriteStep::Prune: {
      // Every index below the count is there, so the key's own total tells whether more are.
      const uint32_t present = list.SubKeyCount();
      if (present != kUnknownCount && present <= static_cast<uint32_t>(step.Index)) break;
      for (const std::string& name : list.SubKeyNames()) {
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
            (name.size() > 1 && name[0] == '0'))
          continue;
        if (std::stol(name) >= step.Index) list.DeleteSubKey(name);
      }
      break;
    }
  }
}

void TStoredQueue::WriteRecord(TSettingsKey& list, int32_t index, const TQueueRecord& r, uint32_t id) {
  std::unique_ptr<TSettingsKey> key = list.CreateSubKey(std::to_string(index));
  // Hidden from every reader until its URL is back: a kill meanwhile leaves no half record.
  key->DeleteValue(kUrl);
  WriteTextValue(*key, "Destination", r.Destination);
  WriteTextValue(*key, "Error", r.Error);
  WriteDwordValue(*key, "Flags", static_cast<uint32_t>(r.Flags));
  WriteTextValue(*key, "Info", r.Info);
  WriteDwordValue(*key, "Status", static_cast<uint32_t>(r.Status));
  WriteTextValue(*key, "SubPath", r.SubPath);
  WriteTextValue(*key, "VeskPath", r.VeskPath);
  WriteDwordValue(*key, kAccountRemoved, static_cast<uint32_t>(r.AccountRemoved));
  WriteDwordValue(*key, kId, id);
  WriteTextValue(*key, kUrl, r.URL);
  ++recordsWritten_;
}
