// TSharedMemory: one named page-file mapping and one view of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/KernelHandles.h"

class TSharedMemory {
public:
  static constexpr int32_t kDefaultSize = 255;

  TSharedMemory() = default;
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;
  // Members go in reverse order: the view is unmapped before the mapping is closed.
  ~TSharedMemory() = default;

  // The mapping's name (not a system handle); empty until one is given.
  const std::string& Handle() const { return name_; }
  // Opens the mapping of that name, or creates it with Size bytes, and maps Size bytes of it.
  // Giving the current name again does nothing. Raises Exception with "CreateFileMapping failed
  // with error code N" or "MapViewOfFile failed with error code N"; in the second case the mapping
  // stays open (and is closed with the component).
  void SetHandle(const std::string& Name);
  // Creates a new mapping of that name with Size bytes and maps it; an object of that name that
  // exists already (a mapping or any other kind) is never used. Raises like SetHandle; a name
  // that is taken gives "CreateFileMapping failed with error code 183" (ERROR_ALREADY_EXISTS)
  // and leaves no handle open.
  void CreateNew(const std::string& Name);

  // Bytes to create and to map; applies to the next name, so set it first.
  int32_t Size() const { return size_; }
  void SetSize(int32_t Size) { size_ = Size; }

  HANDLE MapHandle() const { return mapHandle_.Get(); }
  // First byte of the mapping, valid for Size bytes; nullptr when nothing is mapped.
  void* View() const { return view_.Get(); }

private:
  void MapView();

  std::string name_;
  int32_t size_ = kDefaultSize;
  UniqueKernelHandle mapHandle_;
  UniqueMappedView view_;
};
