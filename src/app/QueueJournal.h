// The stored queue's journal: what one save makes of the records, as the bytes of one registry
// value, so that the save is all or nothing (a start that finds it completes it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/QueueRecord.h"

struct TQueueJournal {
  // The record count the save leaves.
  int32_t Count = 0;
  // The records the save writes, by index, ascending and below Count; every other index below
  // Count already holds its record.
  struct TEntry {
    int32_t Index = 0;
    TQueueRecord Record;
    bool operator==(const TEntry&) const = default;
  };
  std::vector<TEntry> Entries;
  bool operator==(const TQueueJournal&) const = default;
};

std::vector<uint8_t> EncodeQueueJournal(const TQueueJournal& journal);
// Nullopt when the bytes are not a journal this program wrote: a wrong tag, a length that does not
// add up, an index out of order or at or above the count, a count above the store's bound.
std::optional<TQueueJournal> DecodeQueueJournal(const std::vector<uint8_t>& bytes);
