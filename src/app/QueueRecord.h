// TQueueRecord: one item of the queue as the store keeps it, and the rule for which stored records
// are items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/Setting.h"

// An item of the queue without its client and transfer. AccountRemoved is 1 when the URL lost a
// password on the way into the store.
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

// The most records the store holds: what every reader of the record list reads. The queue, the
// running item included, never holds more.
inline constexpr int32_t kMaxStoredRecords = kMaxListCount;

// The one rule for what a start loads: a record with a URL, an info text and an absolute
// destination. The writer does not judge records: it makes the store hold exactly what it is given.
bool IsStoredItem(const TQueueRecord& record);
