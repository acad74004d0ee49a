// Owners of the installer's kernel handles: files and snapshots (invalid is INVALID_HANDLE_VALUE) and
// processes, threads and events (invalid is null).
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

struct FileHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using UniqueFile = UniqueHandle<HANDLE, FileHandleTraits>;

struct KernelHandleTraits {
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
