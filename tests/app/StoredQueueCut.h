// The stored queue's saves and starts cut short after any number of store operations, and the
// checks of what a start then finds; shared by the writer's tests and its fuzz target. The checks
// compare whole records with their own model of a start, not with the program's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/StoredQueue.h"
#include "settings/SettingsStore.h"

// Passes everything to another store; once cut, it refuses every write after the first Allowed
// (creating or deleting a key, writing or deleting a value), as a process killed at that moment
// would have stopped there.
class TCutStore final : public TSettingsStore {
public:
  explicit TCutStore(TSettingsStore& inner) : inner_(inner) {}
  // Allowed negative: nothing is refused.
  void Cut(int64_t allowed) {
    allowed_ = allowed;
    operations_ = 0;
    refused_ = false;
  }
  int64_t Operations() const { return operations_; }
  // Whether a write was refused since the last Cut.
  bool Refused() const { return refused_; }
  // Raises ESettingsError when the write is refused.
  void CountWrite();

  std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) override;
  std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) override;

private:
  TSettingsStore& inner_;
  int64_t allowed_ = -1;
  int64_t operations_ = 0;
  bool refused_ = false;
};

// The records of what a start makes of the store, in order (a start completes a journal).
std::vector<TQueueRecord> LoadedRecords(TSettingsStore& store, const std::string& listPath);
// The same for a start cut short after Allowed writes.
std::vector<TQueueRecord> LoadedRecordsCut(TSettingsStore& store, const std::string& listPath, int64_t allowed);
// What a start makes of a queue that was stored whole: the records of items (a URL, an info text and
// an absolute destination), a status an item cannot have as waiting, a host folder with its "\".
std::vector<TQueueRecord> AsStarted(const std::vector<TQueueRecord>& records);

// Writes Target over what the store holds, as a run that has just read it does, cut short after
// Allowed store operations (not at all when Allowed is negative). True when the write finished.
bool CutWrite(TSettingsStore& store, const std::string& listPath, const std::vector<TQueueRecord>& target,
              int64_t allowed);

// Empty when Found is exactly Before or exactly After, record for record and field for field; else
// what differs.
std::vector<std::string> NotOneOf(const std::vector<TQueueRecord>& found, const std::vector<TQueueRecord>& before,
                                  const std::vector<TQueueRecord>& after);
// After a finished write of Target: what is wrong with the stored layout (the count, one subkey per
// record with exactly its values, nothing above, no journal and no serial left), and with what a
// start finds. Empty when nothing is.
std::vector<std::string> StoredFaults(TSettingsStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target);
std::vector<std::string> LoadedFaults(TSettingsStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target);
// "{URL, destination, info, status}" of each record.
std::string Describe(const std::vector<TQueueRecord>& records);
