// Making written files durable in batches: their handles stay open until a batch is full, and
// then several threads flush them at once. One flush at a time waits for the drive once per file
// (minutes for tens of thousands of small files); flushes issued together share the drive's
// commits.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/KernelHandles.h"

class TStagedFlush {
public:
  // Files held before a batch is flushed, and the threads that flush one.
  static constexpr size_t kBatch = 256;
  static constexpr size_t kThreads = 16;

  // Takes the handle of a written file (opened with write access); flushes the batch when it is
  // full. False when a flush failed: FailedPath and Error tell which and why.
  bool Add(UniqueFile file, std::wstring path);
  // Flushes and closes every file held.
  bool Flush();
  // Closes every file held without flushing it (the install is undone).
  void Discard();

  const std::wstring& FailedPath() const { return failedPath_; }
  DWORD Error() const { return error_; }

private:
  std::vector<UniqueFile> files_;
  std::vector<std::wstring> paths_;
  std::wstring failedPath_;
  DWORD error_ = 0;
};
