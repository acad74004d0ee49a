// The stored queue's writer cut short after any number of store operations, and the faults of
// what a start then finds; shared by the writer's tests and its fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MemoryStore.h"
#include "app/StoredQueue.h"

// The record of the item a start makes of this record alone, or nullopt when it leaves it out.
std::optional<TQueueRecord> AsLoaded(const TQueueRecord& record);
// The records of the items a start finds in the store, in order.
std::vector<TQueueRecord> LoadedRecords(TMemoryStore& store, const std::string& listPath);

// The records stored below the count, as a reader sees them: Read without the copies that a cut
// write left (what a start takes), All with them (any of them may come to light while a later
// write overwrites the record it copies).
struct TStoredRecords {
  std::vector<TQueueRecord> Read, All;
};
TStoredRecords StoredRecords(TMemoryStore& store, const std::string& listPath);

// Writes Target over what the store holds, as a run that has just read it does, with the store
// refusing every operation after the first Allowed (none when Allowed is negative). True when the
// write finished; the store refuses nothing afterwards.
bool CutWrite(TMemoryStore& store, const std::string& listPath, const std::vector<TQueueRecord>& target,
              int64_t allowed);

// What is wrong with Found, what a start finds after a write from Before (the stored records before
// it) toward Target stopped anywhere: fewer of a waiting item (by its info text, letter case
// aside) than both a start before it and Target hold, an item that neither held, an item found
// more often than either held it. Equal items are allowed, so they are counted. Empty when nothing
// is.
std::vector<std::string> CutWriteFaults(const TStoredRecords& before,
                                        const std::vector<TQueueRecord>& target,
                                        const std::vector<TQueueRecord>& found);

// After a finished write of Target: what is wrong with the records stored (they must be Target's
// exactly), and with the items a start finds (the item of every record of Target that a start
// loads, in order, equal ones included). Empty when nothing is.
std::vector<std::string> StoredFaults(TMemoryStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target);
std::vector<std::string> LoadedFaults(TMemoryStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target);
