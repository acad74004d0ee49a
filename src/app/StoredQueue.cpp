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

TStoredQueue::TStoredQueue(TSettingsStore& store, TRegRoot root, std::string listPath, bool exclusive)
    : store_(store), root_(root), listPath_(std::move(listPath)) {
  if (exclusive) lock_ = std::make_unique<TQueueWriterLock>(store_, root_, listPath_);
}

bool TStoredQueue::MayWrite() {
  if (!lock_ || lock_->Held()) return true;
  // Taken now: what was read before may have been written since by the holder that let it go.
  if (lock_->Take()) known_ = false;
  return lock_->Held();
}

bool TStoredQueue::Load(std::string& failure) {
  slots_.clear();
  leftovers_ = false;
  pending_.reset();
  damagedJournal_ = false;
  countExact_ = false;
  known_ = false;
  failure.clear();
  // The first part that is there but cannot be read names the failure; reading goes on with the rest.
  auto unread = [&](const std::string& what) {
    if (failure.empty()) failure = "Cannot read " + what + " of \"" + RootName(root_) + "\\" + listPath_ + "\".";
  };
  TReadResult opened = TReadResult::Missing;
  std::unique_ptr<TSettingsKey> list = store_.OpenKey(root_, listPath_, opened);
  if (opened == TReadResult::Failed) unread("the key");
  if (!list) return failure.empty();
  uint32_t stored = 0;
  const TValueRead counted = ReadDword(*list, kCount, stored);
  if (counted == TValueRead::Failed) unread("the value \"Count\"");
  // A count of another type or out of range says nothing of how many records there are: the list
  // is there but cannot be read, and nothing of it is written over.
  if (counted == TValueRead::OtherType) unread("the value \"Count\" (not a 32-bit number)");
  if (counted == TValueRead::Read && stored > static_cast<uint32_t>(kMaxStoredRecords))
    unread("the value \"Count\" (" + std::to_string(stored) + ", above the " +
           std::to_string(kMaxStoredRecords) + " records a list holds)");
  // Records are opened as they exist, not by number up to the count, so a start costs what is stored.
  std::vector<std::string> present;
  const TReadResult listed = list->ReadSubKeyNames(present);
  if (counted == TValueRead::Read && stored <= static_cast<uint32_t>(kMaxStoredRecords)) {
    const auto count = static_cast<int32_t>(stored);
    countExact_ = true;
    slots_.resize(static_cast<size_t>(count));
    // Without the names (the enumeration failed) every number below the count is tried.
    std::vector<int32_t> indexes;
    if (listed == TReadResult::Found) {
      for (const std::string& name : present)
        if (IsRecordName(name) && std::stoll(name) < count) indexes.push_back(static_cast<int32_t>(std::stoll(name)));
      std::sort(indexes.begin(), indexes.end());
    } else {
      for (int32_t i = 0; i < count; ++i) indexes.push_back(i);
    }
    for (const int32_t i : indexes) {
      TStoredSlot& slot = slots_[static_cast<size_t>(i)];
      const std::string name = std::to_string(i);
      TReadResult found = TReadResult::Missing;
      std::unique_ptr<TSettingsKey> key = list->OpenSubKey(name, found);
      if (found == TReadResult::Failed) {
        slot.Unread = slot.SerialUnread = true;
        unread("the record key \"" + name + "\"");
      }
      if (!key) continue;
      TQueueRecord& r = slot.Record;
      slot.Exact = true;
      // A value of another type, or none, reads as empty or 0 and is written again at the next save.
      auto counts = [&](const char* value, TValueRead read) {
        slot.Exact = slot.Exact && read == TValueRead::Read;
        if (read != TValueRead::Failed) return;
        slot.Unread = true;
        unread("the value \"" + std::string(value) + "\" of the record \"" + name + "\"");
      };
      auto text = [&](const char* value, std::string& into) { counts(value, ReadText(*key, value, into)); };
      auto number = [&](const char* value, int32_t& into) {
        uint32_t v = 0;
        counts(value, ReadDword(*key, value, v));
        into = static_cast<int32_t>(v);
      };
      text("URL", r.URL);
      text("Destination", r.Destination);
      text("Info", r.Info);
      text("SubPath", r.SubPath);
      number("Flags", r.Flags);
      number("Status", r.Status);
      text("Error", r.Error);
      text("VeskPath", r.VeskPath);
      // Records of versions before this value read as 0, as the settings store reads them, and are
      // written again with it.
      number(kAccountRemoved, r.AccountRemoved);
      // Only earlier versions stored a serial: any value of that name is removed by a write.
      const TValueRead serial = ReadDword(*key, kId, slot.Id);
      if (serial != TValueRead::Missing) counts(kId, serial == TValueRead::Read ? TValueRead::OtherType : serial);
      slot.SerialUnread = serial == TValueRead::Failed;
    }
  }
  const auto count = static_cast<int32_t>(slots_.size());
  leftovers_ = listed != TReadResult::Found ||
               std::any_of(present.begin(), present.end(),
                           [&](const std::string& name) { return IsRecordName(name) && std::stoll(name) >= count; });

  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  const TReadResult journal = list->ReadValue(kJournal, type, bytes);
  if (journal == TReadResult::Failed) {
    // A save was cut, or may have been: its records may be half written, so none of them is taken.
    unread("the value \"Journal\"");
    slots_.clear();
  }
  if (journal != TReadResult::Found) return failure.empty();
  std::optional<TQueueJournal> decoded;
  if (type == kRegBinary) decoded = DecodeQueueJournal(bytes);
  if (!decoded || !HoldsEveryRecordFrom(*decoded, count)) {
    // Not written by this program, as one value write is whole: the records stand as they are.
    damagedJournal_ = true;
    return failure.empty();
  }
  // The store means what the journal makes of it.
  pending_ = std::move(decoded);
  slots_.resize(static_cast<size_t>(pending_->Count));
  for (const TQueueJournal::TEntry& e : pending_->Entries)
    slots_[static_cast<size_t>(e.Index)] = {e.Record, 0, true, false};
  return failure.empty();
}

std::vector<TQueueRecord> TStoredQueue::Read(std::string* failure) {
  // One more try: a key held by another program a moment ago may be free now.
  if (!Load(unreadable_)) Load(unreadable_);
  // The lock is taken before anything is written: a journal is completed by its holder alone.
  if (unreadable_.empty() && MayWrite()) {
    try {
      if (pending_ || damagedJournal_) Apply(nullptr);
      known_ = true;
    } catch (const ESettingsError& e) {
      // Completed by the next write, which reads the store again first.
      known_ = false;
      if (!failure) throw;
      *failure = e.what();
    }
  }
  std::vector<TQueueRecord> records;
  records.reserve(slots_.size());
  // The serial and item of every record taken: a later one with both is a copy an earlier
  // version's cut write left.
  std::unordered_set<std::string> seen;
  // A record that could not be read whole is not loaded, nor what may be a copy of it: a later
  // record with its serial, or with any serial when its own could not be read.
  std::unordered_set<uint32_t> unreadSerials;
  bool serialUnread = false;
  for (const TStoredSlot& slot : slots_) {
    if (slot.Unread) {
      serialUnread = serialUnread || slot.SerialUnread;
      if (slot.Id != 0) unreadSerials.insert(slot.Id);
      continue;
    }
    if (!IsStoredItem(slot.Record)) continue;
    if (slot.Id != 0 && (serialUnread || unreadSerials.count(slot.Id) != 0)) continue;
    if (slot.Id != 0 && !seen.insert(std::to_string(slot.Id) + ":" + EarlierItemKey(slot.Record)).second) continue;
    records.push_back(slot.Record);
  }
  return records;
}

bool TStoredQueue::Write(const std::vector<TQueueRecord>& target, const std::atomic<bool>* cancel) {
  if (target.size() > static_cast<size_t>(kMaxStoredRecords))
    throw ESettingsError("The queue holds " + std::to_string(target.size()) + " items; at most " +
                         std::to_string(kMaxStoredRecords) + " can be stored.");
  if (!unreadable_.empty())
    throw ESettingsError("The download list is not written, as it could not be read at start: " + unreadable_);
  if (!MayWrite()) throw ESettingsError("The download list is not written: " + lock_->Refusal());
  try {
    std::string failure;
    if (!known_ && !Load(failure)) throw ESettingsError("The download list is not written: " + failure);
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
    for (const TQueueJournal::TEntry& e : journal.Entries)
      slots_[static_cast<size_t>(e.Index)] = {e.Record, 0, true, false};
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
