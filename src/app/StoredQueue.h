// TStoredQueue: the queue's records in the settings store ("Downloads": "Count" and one subkey per
// record), read at start and written by saves that are all or nothing: a save first writes what it
// will make of the records as one value, the journal, then the records, then removes the journal.
// A start that finds a journal completes it before it reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QueueJournal.h"
#include "app/QueueWriterLock.h"
#include "app/QueueRecord.h"
#include "settings/SettingsStore.h"

// What the writer knows of one stored slot below the stored count.
struct TStoredSlot {
  TQueueRecord Record;  // as read: a missing text reads as empty, a missing number as 0
  // A serial that earlier versions stored with a record and its copies; 0 where none is stored.
  uint32_t Id = 0;
  bool Exact = false;   // every value is there with its type, so Record written again changes nothing
  bool Unread = false;  // its key or one of its values is there but could not be read
  bool SerialUnread = false;  // its serial is there but could not be read
};

// The journal that turns the stored slots into Target: the records that differ, and the count.
// Empty entries and an unchanged count when the store already holds Target.
TQueueJournal PlanQueueWrite(const std::vector<TStoredSlot>& stored, const std::vector<TQueueRecord>& target);

// The stored queue under one key, with what this object knows the store holds. Not thread-safe:
// one thread at a time.
class TStoredQueue {
public:
  // ListPath: the key of the record list ("...\Downloads") under Root. The store must outlive this.
  // Exclusive: this object writes only while it holds the list's writer lock (TQueueWriterLock),
  // taken by the first Read or Write and kept until it is destroyed; a second exclusive object on
  // the same list writes nothing, ever.
  TStoredQueue(TSettingsStore& store, TRegRoot root, std::string listPath, bool exclusive = false);

  // The records a start loads, in stored order: those that pass IsStoredItem, without the copies
  // that a cut write of an earlier version left. A journal found is completed first; when the store
  // refuses that, Failure (or else an ESettingsError) says why, and the records are still those of
  // the journal's save.
  // When a part of the list is there but cannot be read (after one more try), the records are those
  // that could be read whole, Unreadable() says what could not be read, and nothing of the list is
  // written (no journal completed or removed) until a later Read reads all of it.
  std::vector<TQueueRecord> Read(std::string* failure = nullptr);
  // What the last Read could not read; empty when it read the whole list.
  const std::string& Unreadable() const { return unreadable_; }
  // Why this object may not write the list (another writer holds it); empty when it may.
  std::string WriteRefusal() const { return lock_ && !lock_->Held() ? lock_->Refusal() : std::string(); }
  // Makes the store hold exactly Target (at most kMaxStoredRecords records, or ESettingsError).
  // Stops between two records when Cancel becomes true (false then): a save whose journal is
  // written is completed by the next Write or start. A refused write raises ESettingsError; the
  // store then holds the last completed save or this one. After a Read that could not read the
  // whole list, or when the store cannot be read again before the write, raises ESettingsError and
  // writes nothing.
  bool Write(const std::vector<TQueueRecord>& target, const std::atomic<bool>* cancel = nullptr);

  // Records written by this object, and the size of the last journal, for the benchmarks.
  uint64_t RecordsWritten() const { return recordsWritten_; }
  uint64_t LastJournalBytes() const { return lastJournalBytes_; }

private:
  // Reads the slots, and the journal over them; false, with Failure saying what, when a part of the
  // list is there but could not be read.
  bool Load(std::string& failure);
  // Writes the journal's records, the count and removes what lies above it, then the journal.
  bool Apply(const std::atomic<bool>* cancel);
  void WriteRecord(TSettingsKey& list, int32_t index, const TQueueRecord& record);
  // The one rule of who writes: true when this object may write the list now.
  bool MayWrite();

  TSettingsStore& store_;
  TRegRoot root_;
  std::string listPath_;
  // The stored slots below the stored count, as the store means them: with a journal's records.
  std::vector<TStoredSlot> slots_;
  bool leftovers_ = false;                 // subkeys may lie at or above the count
  bool countExact_ = false;                // the count is stored as a number the reader takes as it is
  std::optional<TQueueJournal> pending_;   // a journal in the store that is not yet carried out
  bool damagedJournal_ = false;            // a journal value that is not one: removed at the next write
  bool known_ = false;                     // false until read, and after a write failed
  std::string unreadable_;                 // what the last Read could not read: no write until read
  uint64_t recordsWritten_ = 0;
  uint64_t lastJournalBytes_ = 0;
  std::unique_ptr<TQueueWriterLock> lock_;
};
