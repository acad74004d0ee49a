// Owners of kernel objects closed with CloseHandle (processes, threads, jobs, pipes, events, file
// mappings, files) and of mapped views of a file mapping.
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

// For handles whose failure value is null. CreateFileA fails with INVALID_HANDLE_VALUE instead,
// so a file handle needs traits of its own.
struct KernelHandleTraits {
  static constexpr HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;

// Files from CreateFileA and snapshots from CreateToolhelp32Snapshot: their failure value is
// INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using UniqueFile = UniqueHandle<HANDLE, FileHandleTraits>;

struct MappedViewTraits {
  static constexpr void* Invalid() { return nullptr; }
  static void Close(void* view) { UnmapViewOfFile(view); }
};
using UniqueMappedView = UniqueHandle<void*, MappedViewTraits>;
