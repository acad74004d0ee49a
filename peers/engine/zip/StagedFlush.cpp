// Flushing written files in batches from several threads.
#include "StagedFlush.h"

#include <algorithm>
#include <atomic>

namespace {

struct TFlushWork {
  const std::vector<UniqueFile>* Files;
  std::atomic<size_t> Next{0};
  std::atomic<size_t> Failed;  // index of a file whose flush failed, or Files->size()
  std::atomic<DWORD> Error{0};
};

DWORD WINAPI FlushFiles(void* parameter) {
  auto& work = *static_cast<TFlushWork*>(parameter);
  for (size_t i; (i = work.Next.fetch_add(1)) < work.Files->size();) {
    if (FlushFileBuffers((*work.Files)[i].Get())) continue;
    const DWORD error = GetLastError();
    size_t none = work.Files->size();
    if (work.Failed.compare_exchange_strong(none, i)) work.Error = error;
  }
  return 0;
}

}  // namespace

bool TStagedFlush::Add(UniqueFile file, std::wstring path) {
  files_.push_back(std::move(file));
  paths_.push_back(std::move(path));
  return files_.size() < kBatch || Flush();
}

bool TStagedFlush::Flush() {
  if (files_.empty()) return true;
  TFlushWork work;
  work.Files = &files_;
  work.Failed = files_.size();
  // The calling thread flushes too; a thread that cannot be started leaves its share to the others.
  std::vector<UniqueKernelHandle> threads;
  const size_t extra = std::min(kThreads, files_.size()) - 1;
  for (size_t i = 0; i < extra; ++i) {
    HANDLE thread = CreateThread(nullptr, 64 * 1024, &FlushFiles, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) break;
    threads.emplace_back(thread);
  }
  FlushFiles(&work);
  for (const UniqueKernelHandle& thread : threads) WaitForSingleObject(thread.Get(), INFINITE);
  const size_t failed = work.Failed.load();
  if (failed < files_.size()) {
    failedPath_ = paths_[failed];
    error_ = work.Error.load();
  }
  Discard();
  return failedPath_.empty();
}

void TStagedFlush::Discard() {
  files_.clear();
  paths_.clear();
}
