// TDownloadQueue: the ordered list of waiting and ended downloads, owning its items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Download.h"

// Entries are kept in status groups by where they are inserted: waiting, then error, then
// cancelled, then finished; within a group, first come first placed. The queue is never sorted:
// an order that arrived broken (appended as stored) stays as it is. An item's Status and Info
// must not change while it is in the queue: take it out, change it, insert it again.
class TDownloadQueue {
public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDownload& At(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  // Queue index of an item, -1 when it is not in the queue.
  int32_t IndexOf(const TDownload* item) const;

  // Where an item of this status goes: before the first entry of a later group, else at the end.
  int32_t InsertIndexFor(uint8_t status) const;
  // Inserts by the item's status and returns its index.
  int32_t Insert(std::unique_ptr<TDownload> item);
  // Appends without looking at the status (a stored queue keeps its stored order).
  void Append(std::unique_ptr<TDownload> item);
  std::unique_ptr<TDownload> Take(int32_t index);
  void Exchange(int32_t a, int32_t b);
  void Clear();

  // Index of the first entry that is not done and whose info string equals info with ASCII
  // letters upper-cased on both sides; -1 when there is none.
  int32_t IndexOfWaiting(const std::string& info) const;
  // Whether the first entry is waiting.
  bool HasQueued() const { return !items_.empty() && items_.front()->Status == dsQueued; }

private:
  void Track(const TDownload& item, int32_t delta);
  void Recheck();

  std::vector<std::unique_ptr<TDownload>> items_;
  // Upper-cased info strings of the entries that are not done, with how many carry each, so
  // the duplicate test of a new request costs the same however long the queue is.
  std::unordered_map<std::string, int32_t> waitingInfos_;
  // Entries per group (waiting, error, cancelled, finished); used while the order is intact.
  int32_t groupCounts_[4] = {0, 0, 0, 0};
  bool ordered_ = true;
};
