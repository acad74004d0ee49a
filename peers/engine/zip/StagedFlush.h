// Making written files durable in batches: their handles stay open until a batch is full, and
// then they are flushed one after another (measured under Wine: about 70% of the time of a
// flush right after each write; the package benchmark compares them). The flushes run on the
// calling thread: flushing from extra threads was faster still, but the 32-bit program crashed
// with them under the 32-bit test emulation, where the shipping build is tested.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/KernelHandles.h"

class TStagedFlush {
public:
  // Files held before a batch is flushed.
  static constexpr size_t kBatch = 256;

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
