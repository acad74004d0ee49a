// TStoredQueue: reading the stored records, planning a write that never hides a waiting record,
// and carrying it out step by step.
#include "app/StoredQueue.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

#include "settings/RegSettings.h"
#include "util/AbcString.h"

namespace {

constexpr char kCount[] = "Count";
// A record is read only when these three are there; "URL" is written last and removed first.
constexpr char kUrl[] = "URL";
constexpr char kAccountRemoved[] = "AccountRemoved";

bool Readable(const TQueueRecord& r) { return !r.URL.empty() && !r.Destination.empty() && !r.Info.empty(); }

}  // namespace

bool IsWaitingRecord(const TQueueRecord& record) {
  return record.Status != 2 && record.Status != 3 && record.Status != 4;
}

std::string StoredItemKey(const TQueueRecord& r) {
  if (IsWaitingRecord(r)) return "W" + AsciiUpper(r.Info);
  std::string key = "E";
  for (const std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
    key += std::to_string(text->size()) + ":" + *text;
  return key + std::to_string(r.Flags) + "," + std::to_string(r.Status) + "," + std::to_string(r.AccountRemoved);
}

std::vector<TQueueWriteStep> PlanQueueWrite(const std::vector<std::optional<TQueueRecord>>& stored,
                                            const std::vector<TQueueRecord>& target) {
  const auto m = static_cast<int32_t>(stored.size());
  const auto k = static_cast<int32_t>(target.size());
  const int32_t common = std::min(m, k);
  auto changed = [&](int32_t j) { return j >= common || !stored[j] || !(*stored[j] == target[j]); };

  // Where each stored record goes: a place in Target that is written (an unchanged place keeps its
  // own record). Equal ended records pair up in order.
  std::unordered_map<std::string, std::deque<int32_t>> places;
  for (int32_t p = 0; p < k; ++p)
    if (changed(p)) places[StoredItemKey(target[p])].push_back(p);
  // pred[j] = p: the record at j moves to p, so p is written before j is overwritten.
  std::vector<int32_t> pred(static_cast<size_t>(common), -1), succ(static_cast<size_t>(common), -1);
  for (int32_t j = 0; j < m; ++j) {
    if (!changed(j) || !stored[j]) continue;
    auto it = places.find(StoredItemKey(*stored[j]));
    if (it == places.end() || it->second.empty()) continue;
    const int32_t p = it->second.front();
    it->second.pop_front();
    // A place at or above the stored count is written, and counted, before anything is overwritten;
    // a record above the new count is hidden only when the count shrinks, after everything else.
    if (j < common && p < common) {
      pred[j] = p;
      succ[p] = j;
    }
  }

  std::vector<TQueueWriteStep> steps;
  auto record = [&](int32_t slot, const TQueueRecord& r) { steps.push_back({TQueueWriteStep::Record, slot, &r}); };
  for (int32_t j = m; j < k; ++j) record(j, target[j]);

  // Chains first: each starts at a place whose stored record goes nowhere still hidden.
  std::vector<int32_t> order;
  std::vector<bool> done(static_cast<size_t>(common), false);
  for (int32_t j = 0; j < common; ++j) {
    if (!changed(j) || pred[j] != -1) continue;
    for (int32_t n = j; n != -1; n = succ[n]) {
      order.push_back(n);
      done[n] = true;
    }
  }
  // What is left moves in cycles: each is opened at one place, whose record needs a copy above
  // everything else unless it is an ended one that may be given up.
  const int32_t top = std::max(m, k);
  int32_t copies = 0;
  for (int32_t j = 0; j < common; ++j) {
    if (!changed(j) || done[j]) continue;
    int32_t open = j;
    for (int32_t n = succ[j]; n != j; n = succ[n])
      if (!IsWaitingRecord(*stored[n])) open = n;
    if (IsWaitingRecord(*stored[open])) record(top + copies++, target[pred[open]]);
    int32_t n = open;
    do {
      order.push_back(n);
      done[n] = true;
      n = succ[n];
    } while (n != open);
  }

  const int32_t raised = top + copies;
  if (raised != m) steps.push_back({TQueueWriteStep::Count, raised});
  for (int32_t n : order) record(n, target[n]);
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
    const int32_t count = std::clamp(static_cast<int32_t>(stored), 0, 65536);
    records.reserve(static_cast<size_t>(count));
    slots_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      TQueueRecord r;
      bool exact = false;
      if (std::unique_ptr<TSettingsKey> key = list->OpenSubKey(std::to_string(i))) {
        exact = true;
        auto text = [&](const char* name, std::string& value) {
          if (ReadText(*key, name, value) != TTextRead::Text) {
            value.clear();
            exact = false;
          }
        };
        auto number = [&](const char* name, int32_t& value) {
          uint32_t v = 0;
          exact = ReadDword(*key, name, v) && exact;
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
        // Records of versions before this value read as 0, as the settings store reads them: they
        // are exact as they stand.
        uint32_t removed = 0;
        if (ReadDword(*key, kAccountRemoved, removed)) r.AccountRemoved = static_cast<int32_t>(removed);
      }
      slots_.push_back(exact && Readable(r) ? std::optional<TQueueRecord>(r) : std::nullopt);
      records.push_back(std::move(r));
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
  std::map<int32_t, const TQueueRecord*> above;
  for (const TQueueWriteStep& step : steps) {
    if (cancel && cancel->load()) return false;
    const auto stored = static_cast<int32_t>(slots_.size());
    switch (step.Kind) {
      case TQueueWriteStep::Record:
        if (step.Index < stored) slots_[static_cast<size_t>(step.Index)].reset();
        WriteRecord(*list, step.Index, *step.Source);
        if (step.Index < stored)
          slots_[static_cast<size_t>(step.Index)] = *step.Source;
        else
          above[step.Index] = step.Source;
        break;
      case TQueueWriteStep::Count:
        try {
          WriteDwordValue(*list, kCount, static_cast<uint32_t>(step.Index));
        } catch (...) {
          // Whether the count changed is not known: the next write reads the store first.
          known_ = false;
          throw;
        }
        if (step.Index < stored) slots_.resize(static_cast<size_t>(step.Index));
        for (int32_t i = stored; i < step.Index; ++i) {
          auto it = above.find(i);
          slots_.push_back(it == above.end() ? std::nullopt : std::optional<TQueueRecord>(*it->second));
        }
        break;
      case TQueueWriteStep::Prune: {
        // Every index below the count is there, so the key's own total tells whether more are.
        const uint32_t present = list->SubKeyCount();
        if (present != kUnknownCount && present <= static_cast<uint32_t>(step.Index)) break;
        for (const std::string& name : list->SubKeyNames()) {
          if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
              (name.size() > 1 && name[0] == '0'))
            continue;
          if (std::stol(name) >= step.Index) list->DeleteSubKey(name);
        }
        break;
      }
    }
  }
  return true;
}

void TStoredQueue::WriteRecord(TSettingsKey& list, int32_t index, const TQueueRecord& r) {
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
  WriteTextValue(*key, kUrl, r.URL);
  ++recordsWritten_;
}
