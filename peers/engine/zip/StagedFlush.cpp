// Flushing written files in batches.
#include "StagedFlush.h"

bool TStagedFlush::Add(UniqueFile file, std::wstring path) {
  files_.push_back(std::move(file));
  paths_.push_back(std::move(path));
  // Add returns true without flushing until this file fills the batch, so the kBatch-th Add
  // flushes every file held.
  return files_.size() < kBatch || Flush();
}

bool TStagedFlush::Flush() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (FlushFileBuffers(files_[i].Get())) continue;
    error_ = GetLastError();
    failedPath_ = paths_[i];
    break;
  }
  // Handles are closed after a failed flush too.
  Discard();
  return failedPath_.empty();
}

void TStagedFlush::Discard() {
  files_.clear();
  paths_.clear();
}
