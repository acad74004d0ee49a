// TStoredQueue: the queue's records in the settings store ("Downloads": "Count" and one subkey per
// record), read at start and rewritten in an order that a kill at any moment cannot make lose a
// waiting item.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

// One record as stored: an item of the queue without its client and transfer. AccountRemoved is 1
// when the URL lost a password on the way into the store.
struct TQueueRecord {
  std::string URL, Destination, Info, SubPath;
  int32_t Flags = 0;
  int32_t Status = 0;
  std::string Error, VeskPath;
  int32_t AccountRemoved = 0;
  bool operator==(const TQueueRecord&) const = default;
};

// A copy of the queue for the writer's thread: records that nobody changes once made, shared with
// the items they were made from, so the window's thread copies pointers only.
using TQueueSnapshot = std::vector<std::shared_ptr<const TQueueRecord>>;

// What a reader makes of a record's status: 2, 3 and 4 are ended, anything else waits.
bool IsWaitingRecord(const TQueueRecord& record);
// The item a record stands for: a waiting item is known by its info text, letter case aside, an
// ended one by all it holds. Two items of the queue may have the same key (two waiting requests
// with the same info text); a record and the copy a cut write leaves of it always have.
std::string StoredItemKey(const TQueueRecord& record);

// The stored queue holds at most this many records, one below the most a reader reads, so that a
// cycle of moves always has a slot for its copy where the reader looks.
inline constexpr int32_t kMaxStoredRecords = 65535;

// What the writer knows of one stored slot below the stored count.
struct TStoredSlot {
  TQueueRecord Record;  // as a reader sees it
  // The record's serial, written with it and with every copy of it: a reader drops a record whose
  // serial and key an earlier record has. 0 where none is stored (records of earlier versions).
  uint32_t Id = 0;
  bool Loaded = false;  // a reader takes it: URL, destination and info are there and it is no copy
  bool Exact = false;   // every value is there with its type, so Record written again changes nothing
};

// One step of a write. A record is written invisibly first: its "URL" goes before anything else
// and comes back last, and every reader skips a record without a URL.
struct TQueueWriteStep {
  enum TKind { Record, Serial, Count, Prune } Kind;
  int32_t Index;  // the record's number, the new count, or the count above which records go
  const TQueueRecord* Source = nullptr;  // Record: what is written
  uint32_t Id = 0;                       // Record, Serial: the serial written with it
};

// The steps that turn the stored slots (0 to the stored count - 1) into the first
// kMaxStoredRecords records of Target, writing only the records that differ. Between any two steps,
// and within a record, a reader finds every waiting record of Stored that Target still holds as
// waiting (as many records of each key as both hold), and every ended record of Stored that Target
// holds unchanged unless it moves in a cycle; it may find a record twice (a reader drops the copy,
// which has the same serial) and records that Target no longer holds:
// - a record that moves keeps its serial; one that has none, or shares it, gets a new one first
//   (a Serial step writes that value alone, so the record never disappears);
// - a record that moves is written at its new place before its old place is overwritten;
// - moves that form a cycle first copy one waiting record to a free slot (above the records, the
//   count covering it, or the highest slot that goes), or give up one ended record instead when the
//   cycle holds one;
// - records added at the end are written before the count grows; the count shrinks last.
std::vector<TQueueWriteStep> PlanQueueWrite(const std::vector<TStoredSlot>& stored,
                                            const std::vector<TQueueRecord>& target);

// The stored queue under one key, with what this object knows the store holds. Not thread-safe:
// one thread at a time.
class TStoredQueue {
public:
  // ListPath: the key of the record list ("...\Downloads") under Root. The store must outlive this.
  TStoredQueue(TSettingsStore& store, TRegRoot root, std::string listPath);

  // Every stored record in stored order, as a reader sees it (a missing text reads as empty, a
  // missing number as 0), without the copies a cut write left; records without URL are included.
  // Also learns what is stored.
  std::vector<TQueueRecord> Read();
  // Makes the store hold Target. Stops between two steps when Cancel becomes true (false then);
  // a refused write raises ESettingsError. Either way the store stays readable and what was
  // written stays known, so the next Write goes on from there.
  bool Write(const std::vector<TQueueRecord>& target, const std::atomic<bool>* cancel = nullptr);

  // Records written by this object, for the benchmarks.
  uint64_t RecordsWritten() const { return recordsWritten_; }

private:
  void WriteRecord(TSettingsKey& list, int32_t index, const TQueueRecord& record, uint32_t id);
  void WriteStep(TSettingsKey& list, const TQueueWriteStep& step, std::map<int32_t, TStoredSlot>& above);

  TSettingsStore& store_;
  TRegRoot root_;
  std::string listPath_;
  // The stored slots below the stored count.
  std::vector<TStoredSlot> slots_;
  bool known_ = false;  // false until read, and after a write failed
  uint64_t recordsWritten_ = 0;
};
