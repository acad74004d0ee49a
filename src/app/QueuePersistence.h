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

// How long after a queue change its stored copy is written again, at the latest.
inline constexpr uint32_t kQueueSnapshotInterval = 2000;
