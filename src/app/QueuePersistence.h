// The saved queue: queue items as stored records and back, and the rules a stored record passes.
#pragma once

#include <memory>
#include <vector>

#include "app/Download.h"
#include "app/DownloadQueue.h"
#include "app/StoredQueue.h"

// A stored record and what it was made from: the item's URL and its AccountRemoved, as the
// record's URL and AccountRemoved may differ from them.
struct TStoredForm {
  TQueueRecord Record;
  std::string FromUrl;
  bool FromAccountRemoved = false;
};

// The records of the queue in queue order, with Running (when given) as a waiting record ahead of
// them. URLs are stored without their password, and such a record has AccountRemoved 1.
std::vector<TQueueRecord> QueueRecords(const TDownloadQueue& queue, const TDownload* running);
// The same for the writer's thread, made of each item's stored form: only an item that changed
// since the last snapshot is copied, so the cost on the caller's thread is a comparison and a
// pointer per item.
TQueueSnapshot QueueSnapshot(const TDownloadQueue& queue, const TDownload* running);

// The items of the stored records that TStoredQueue::Read gives, in stored order; equal records
// are all kept, as the queue may hold equal items. A status that a stored item cannot have is read
// as waiting; a host folder gets its trailing backslash.
std::vector<std::unique_ptr<TDownload>> ReadStoredQueue(const std::vector<TQueueRecord>& records);

// After a change a copy of the queue goes to the writer at the first timer tick that comes at
// least this long after the last copy, once the writer has finished that one.
inline constexpr uint32_t kQueueSnapshotInterval = 2000;
