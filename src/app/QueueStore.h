// TQueueStore: the program's stored queue, written from copies on a worker thread while the
// window goes on, and once more on the caller's thread at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/StoredQueue.h"
#include "settings/RegSettings.h"

class TQueueStore {
public:
  // The record list "Downloads" of Settings, which from now on leaves it to this object. With
  // Background false every write runs on the caller's thread (for stores that are not
  // thread-safe). Settings and its store must outlive this object.
  TQueueStore(TRegSettings& settings, bool background);
  ~TQueueStore();
  TQueueStore(const TQueueStore&) = delete;
  TQueueStore& operator=(const TQueueStore&) = delete;

  // The records a start loads, in stored order (no write may be under way). A journal left by a
  // cut save is completed first; when the store refuses that, TakeFailure says why.
  std::vector<TQueueRecord> Read();
  // The same read on the worker (at once on the caller's thread without one), so that the window
  // answers while a long list is read. ReadDone tells whether it is done; TakeRead waits for it
  // and gives the records once. The notice, when set, is called on the worker after such a read.
  void StartRead();
  void SetReadNotice(std::function<void()> onRead);
  bool ReadDone() const;
  std::vector<TQueueRecord> TakeRead();
  bool Background() const { return background_; }
  // Why this store may not write the list: another writer holds it (see TStoredQueue).
  std::string WriteRefusal() const { return records_.WriteRefusal(); }
  // What Read could not read of the list; empty when it read all of it. Until a later Read reads
  // all of it, every write is refused and writes nothing.
  std::string Unreadable() const;
  // Hands a copy of the queue to the writer. False, and nothing is taken, while the last one is
  // still being written.
  bool Submit(TQueueSnapshot records);
  bool Busy() const;
  // The error of the last write that failed, once; empty when there was none.
  std::string TakeFailure();
  // Stops a write under way between two records, then writes Records on this thread (a save whose
  // journal is written is completed first). Raises
  // ESettingsError when the store refuses a write.
  void WriteNow(const std::vector<TQueueRecord>& records);

  uint64_t RecordsWritten() const { return records_.RecordsWritten(); }

private:
  void Work();
  void WriteSubmitted(const TQueueSnapshot& records);

  TStoredQueue records_;
  bool background_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  TQueueSnapshot submitted_;
  bool pending_ = false;  // submitted_ waits for the worker
  bool readWanted_ = false;  // StartRead waits for the worker
  std::atomic<bool> readDone_{false};
  std::vector<TQueueRecord> read_;
  std::mutex noticeMutex_;  // held while the notice runs
  std::function<void()> onRead_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  bool quit_ = false;
  std::string failure_;
  std::string readError_;  // a read that raised: nothing of the list is taken or written
  std::thread worker_;
};
