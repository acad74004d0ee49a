// TStoredQueue: reading the stored records and the journal, and saves made all or nothing by it.
#include "app/StoredQueue.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "settings/RegSettings.h"
#include "settings/Setting.h"
#include "util/AbcString.h"
#include "util/Paths.h"

namespace {

constexpr char kCount[] = "Count";
constexpr char kJournal[] = "Journal";
constexpr char kAccountRemoved[] = "AccountRemoved";
// The serial that earlier versions wrote with a record; this one removes it with every write.
constexpr char kId[] = "Id";

// How earlier versions told a record's copy from its record: the same serial and the same item,
// a waiting one by its info text, letter case aside, an ended one by all it holds.
std::string EarlierItemKey(const TQueueRecord& r) {
  if (r.Status != 2 && r.Status != 3 && r.Status != 4) return "W" + AsciiUpper(r.Info);
  std::string key = "E";
  for (const std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
    key += std::to_string(text->size()) + ":" + *text;
  return key + std::to_string(r.Flags) + "," + std::to_string(r.Status) + "," + std::to_string(r.AccountRemoved);
}

bool IsRecordName(const std::string& name) {
  return !name.empty() && name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos &&
         (name.size() == 1 || name[0] != '0');
}

// A journal this program writes holds every record at or above the count stored before it.
bool HoldsEveryRecordFrom(const TQueueJournal& journal, int32_t storedCount) {
  const auto above = std::count_if(journal.Entries.begin(), journal.Entries.end(),
                                   [&](const TQueueJournal::TEntry& e) { return e.Index >= storedCount; });
  return above == std::max(journal.Count - storedCount, 0);
}

}  // namespace

bool IsStoredItem(const TQueueRecord& r) {
  return !r.URL.empty() && !r.Info.empty() && IsAbsolutePath(r.Destination);
}

TQueueJournal PlanQueueWrite(const std::vector<TStoredSlot>& stored, const std::vector<TQueueRecord>& target) {
  TQueueJournal journal;
  journal.Count = static_cast<int32_t>(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    // A record with a serial is written again: an earlier version's reader could take it for a copy.
    const bool same = i < stored.size() && stored[i].Exact && stored[i].Id == 0 && stored[i].Record == target[i];
    if (!same) journal.Entries.push_back({static_cast<int32_t>(i), target[i]});
  }
  return journal;
}

TStoredQueue::TStoredQueue(TSettingsStore& store, TRegRoot root, std::string listPath)
    : store_(store), root_(root), listPath_(std::move(listPath)) {}

void TStoredQueue::Load() {
  slots_.clear();
  leftovers_ = false;
  pending_.reset();
  damagedJournal_ = false;
  countExact_ = false;
  known_ = false;
  std::unique_ptr<TSettingsKey> list = store_.OpenKey(root_, listPath_);
  if (!list) return;
  uint32_t stored = 0;
  if (ReadDword(*list, kCount, stored)) {
    // Read as the settings store reads a list: a negative count is none, at most 65536 records.
    const int32_t count = std::clamp(static_cast<int32_t>(stored), 0, kMaxStoredRecords);
    countExact_ = count == static_cast<int32_t>(stored);
    slots_.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<TSettingsKey> key = list->OpenSubKey(std::to_string(i));
      if (!key) continue;
      TStoredSlot& slot = slots_[static_cast<size_t>(i)];
      TQueueRecord& r = slot.Record;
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
      text("URL", r.URL);
      text("Destination", r.Destination);
      text("Info", r.Info);
      text("SubPath", r.SubPath);
      number("Flags", r.Flags);
      number("Status", r.Status);
      text("Error", r.Error);
      text("VeskPath", r.VeskPath);
      // Records of versions before these values read as 0, as the settings store reads them.
      uint32_t value = 0;
      if (ReadDword(*key, kAccountRemoved, value)) r.AccountRemoved = static_cast<int32_t>(value);
      if (ReadDword(*key, kId, value)) slot.Id = value;
    }
  }
  const auto count = static_cast<int32_t>(slots_.size());
  const uint32_t present = list->SubKeyCount();
  leftovers_ = present == kUnknownCount || present > slots_.size();

  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  const TReadResult journal = list->ReadValue(kJournal, type, bytes);
  if (journal == TReadResult::Missing) return;
  std::optional<TQueueJournal> decoded;
  if (journal == TReadResult::Found && type == kRegBinary) decoded = DecodeQueueJournal(bytes);
  if (!decoded || !HoldsEveryRecordFrom(*decoded, count)) {
    // Not written by this program, as one value write is whole: the records stand as they are.
    damagedJournal_ = true;
    return;
  }
  // The store means what the journal makes of it.
  pending_ = std::move(decoded);
  slots_.resize(static_cast<size_t>(pending_->Count));
  for (const TQueueJournal::TEntry& e : pending_->Entries) slots_[static_cast<size_t>(e.Index)] = {e.Record, 0, true};
}

std::vector<TQueueRecord> TStoredQueue::Read(std::string* failure) {
  Load();
  try {
    if (pending_ || damagedJournal_) Apply(nullptr);
    known_ = true;
  } catch (const ESettingsError& e) {
    // Completed by the next write, which reads the store again first.
    known_ = false;
    if (!failure) throw;
    *failure = e.what();
  }
  std::vector<TQueueRecord> records;
  records.reserve(slots_.size());
  // The serial and item of every record taken: a later one with both is a copy an earlier
  // version's cut write left.
  std::unordered_set<std::string> seen;
  for (const TStoredSlot& slot : slots_) {
    if (!IsStoredItem(slot.Record)) continue;
    if (slot.Id != 0 && !seen.insert(std::to_string(slot.Id) + ":" + EarlierItemKey(slot.Record)).second) continue;
    records.push_back(slot.Record);
  }
  return records;
}

bool TStoredQueue::Write(const std::vector<TQueueRecord>& target, const std::atomic<bool>* cancel) {
  if (target.size() > static_cast<size_t>(kMaxStoredRecords))
    throw ESettingsError("The queue holds " + std::to_string(target.size()) + " items; at most " +
                         std::to_string(kMaxStoredRecords) + " can be stored.");
  try {
    if (!known_) Load();
    known_ = true;
    // A save whose journal is there is finished first: the next journal is planned from the records.
    if ((pending_ || damagedJournal_) && !Apply(cancel)) return false;
    TQueueJournal journal = PlanQueueWrite(slots_, target);
    if (journal.Entries.empty() && journal.Count == static_cast<int32_t>(slots_.size()) && countExact_ && !leftovers_)
      return true;
    if (cancel && cancel->load()) return false;
    const std::vector<uint8_t> bytes = EncodeQueueJournal(journal);
    store_.CreateKey(root_, listPath_)->WriteValue(kJournal, kRegBinary, bytes.data(), bytes.size());
    lastJournalBytes_ = bytes.size();
    // From here on the store means Target.
    slots_.resize(target.size());
    for (const TQueueJournal::TEntry& e : journal.Entries) slots_[static_cast<size_t>(e.Index)] = {e.Record, 0, true};
    pending_ = std::move(journal);
    return Apply(cancel);
  } catch (...) {
    // What the refused write left is not known: the next write reads the store first.
    known_ = false;
    throw;
  }
}

bool TStoredQueue::Apply(const std::atomic<bool>* cancel) {
  std::unique_ptr<TSettingsKey> list = store_.CreateKey(root_, listPath_);
  if (pending_) {
    // Written again from the first record on after a stop: writing a record twice changes nothing.
    for (const TQueueJournal::TEntry& e : pending_->Entries) {
      if (cancel && cancel->load()) return false;
      WriteRecord(*list, e.Index, e.Record);
    }
    WriteDwordValue(*list, kCount, static_cast<uint32_t>(pending_->Count));
    countExact_ = true;
  }
  if (leftovers_ || slots_.size() < static_cast<size_t>(list->SubKeyCount())) {
    const auto count = static_cast<int64_t>(slots_.size());
    for (const std::string& name : list->SubKeyNames())
      if (IsRecordName(name) && std::stoll(name) >= count) list->DeleteSubKey(name);
  }
  leftovers_ = false;
  list->DeleteValue(kJournal);
  pending_.reset();
  damagedJournal_ = false;
  return true;
}

void TStoredQueue::WriteRecord(TSettingsKey& list, int32_t index, const TQueueRecord& r) {
  std::unique_ptr<TSettingsKey> key = list.CreateSubKey(std::to_string(index));
  WriteTextValue(*key, "URL", r.URL);
  WriteTextValue(*key, "Destination", r.Destination);
  WriteTextValue(*key, "Info", r.Info);
  WriteTextValue(*key, "SubPath", r.SubPath);
  WriteDwordValue(*key, "Flags", static_cast<uint32_t>(r.Flags));
  WriteDwordValue(*key, "Status", static_cast<uint32_t>(r.Status));
  WriteTextValue(*key, "Error", r.Error);
  WriteTextValue(*key, "VeskPath", r.VeskPath);
  WriteDwordValue(*key, kAccountRemoved, static_cast<uint32_t>(r.AccountRemoved));
  key->DeleteValue(kId);
  ++recordsWritten_;
}
