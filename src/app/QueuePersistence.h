// The saved queue: the records of the "Downloads" setting written from and read into queue items.
#pragma once

#include <memory>
#include <vector>

#include "app/Download.h"
#include "app/DownloadQueue.h"
#include "settings/CustomSettings.h"

// Writes the queue as the records of "Downloads", in queue order, with running (when given) as a
// waiting record ahead of them. URLs are stored without their account. Nothing is saved yet.
void StoreQueue(TCustomSettings& settings, const TDownloadQueue& queue, const TDownload* running);

// The items of the stored records, in stored order. A record without a URL, a destination or an
// info text, or whose destination is not an absolute path, is left out; a status that a stored
// item cannot have is read as waiting; a host folder gets its trailing backslash.
std::vector<std::unique_ptr<TDownload>> ReadStoredQueue(TCustomSettings& settings);

// After a change the stored copy of the queue is written again at the first timer tick that
// comes at least this long after the last write ended, or ten times as long as that write took
// when that is longer (at most kQueueSnapshotMaxInterval).
inline constexpr uint32_t kQueueSnapshotInterval = 2000;
inline constexpr uint32_t kQueueSnapshotMaxInterval = 60000;
