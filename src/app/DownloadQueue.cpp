// TDownloadQueue: group-ordered insertion, duplicate search and the waiting test.
#include "app/DownloadQueue.h"

#include <utility>

#include "util/AbcString.h"

namespace {

// Group of a status: 0 waiting or active, 1 error, 2 cancelled, 3 finished, -1 unknown.
int Group(uint8_t status) {
  // Each status the queue knows has a group number, and the numbers rise in the order the groups
  // are kept.
  switch (status) {
    case dsQueued:
    case dsActive:
      return 0;
    case dsError:
      return 1;
    case dsCancelled:
      return 2;
    case dsFinished:
      return 3;
  }
  // Any other status gives -1. Such an entry is counted in no group, and it marks the queue's
  // order as broken.
  return -1;
}

// Whether an entry of status entry stands in a later group than a new item of status item.
bool IsLaterGroup(uint8_t item, uint8_t entry) {
  switch (item) {
    case dsQueued:
    case dsActive:
      return entry == dsError || entry == dsCancelled || entry == dsFinished;
    case dsError:
      return entry == dsCancelled || entry == dsFinished;
    case dsCancelled:
      return entry == dsFinished;
  }
  return false;
}

}  // namespace

int32_t TDownloadQueue::IndexOf(const TDownload* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

int32_t TDownloadQueue::InsertIndexFor(uint8_t status) const {
  int group = Group(status);
  // With group counts {2, 1, 0, 3}, an error item (group 1) goes to index 2 + 1 = 3: after the
  // waiting and error entries, before the first finished one.
  if (ordered_ && group >= 0) {
    // In an intact order the first entry of a later group follows all groups up to this one.
    int32_t index = 0;
    for (int g = 0; g <= group; ++g) index += groupCounts_[g];
    return index;
  }
  // When the order is broken or the status is unknown, the counts can't locate the end of a group,
  // so the entries are scanned. An unknown status finds no later entry and lands at the end.
  for (size_t i = 0; i < items_.size(); ++i)
    if (IsLaterGroup(status, items_[i]->Status)) return static_cast<int32_t>(i);
  return Count();
}

int32_t TDownloadQueue::Insert(std::unique_ptr<TDownload> item) {
  // The index must be taken before Track. Counting the new item first would put it one place past
  // the end of its group.
  int32_t index = InsertIndexFor(item->Status);
  Track(*item, 1);
  bool known = Group(item->Status) >= 0;
  items_.insert(items_.begin() + index, std::move(item));
  // Inserting at the end of a group keeps an intact order, so only a broken order or an unknown
  // status needs the full rescan.
  if (!ordered_ || !known) Recheck();
  return index;
}

void TDownloadQueue::Append(std::unique_ptr<TDownload> item) {
  int group = Group(item->Status);
  // Append can only break the order, never restore it. An unknown status, or a group below the
  // last entry's, clears ordered_.
  if (ordered_ && (group < 0 || (!items_.empty() && Group(items_.back()->Status) > group))) ordered_ = false;
  Track(*item, 1);
  items_.push_back(std::move(item));
}

std::unique_ptr<TDownload> TDownloadQueue::Take(int32_t index) {
  std::unique_ptr<TDownload> item = std::move(items_.at(static_cast<size_t>(index)));
  items_.erase(items_.begin() + index);
  Track(*item, -1);
  // Removing an entry can't break an intact order, but it may repair a broken one.
  if (!ordered_) Recheck();
  return item;
}

void TDownloadQueue::Exchange(int32_t a, int32_t b) {
  std::swap(items_.at(static_cast<size_t>(a)), items_.at(static_cast<size_t>(b)));
  Recheck();
}

void TDownloadQueue::Clear() {
  items_.clear();
  waitingInfos_.clear();
  for (int32_t& count : groupCounts_) count = 0;
  ordered_ = true;
}

int32_t TDownloadQueue::IndexOfWaiting(const std::string& info) const {
  std::string key = AsciiUpper(info);
  // The map rejects an absent info without a scan. The scan is still needed to find the index.
  if (waitingInfos_.find(key) == waitingInfos_.end()) return -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!IsDoneStatus(items_[i]->Status) && AsciiUpper(items_[i]->Info) == key) return static_cast<int32_t>(i);
  return -1;
}

void TDownloadQueue::Track(const TDownload& item, int32_t delta) {
  int group = Group(item.Status);
  if (group >= 0) groupCounts_[group] += delta;
  if (IsDoneStatus(item.Status)) return;
  std::string key = AsciiUpper(item.Info);
  int32_t& count = waitingInfos_[key];
  count += delta;
  // A key leaves the map when its count reaches zero, so a key that is present means at least one
  // entry that is not done carries it.
  if (count <= 0) waitingInfos_.erase(key);
}

void TDownloadQueue::Recheck() {
  int last = 0;
  for (const auto& item : items_) {
    int group = Group(item->Status);
    // Groups must never fall. Queued, finished, error gives 0, 3, 1, and because 1 < 3 the order
    // is marked broken.
    if (group < 0 || group < last) {
      ordered_ = false;
      return;
    }
    last = group;
  }
  ordered_ = true;
}
