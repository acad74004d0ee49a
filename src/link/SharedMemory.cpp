// TSharedMemory: opening or creating a named mapping and mapping it whole.
#include "link/SharedMemory.h"

#include "base/Exception.h"

void TSharedMemory::SetHandle(const std::string& Name) {
  if (Name == name_) return;
  name_ = Name;
  view_.Reset();
  mapHandle_.Reset();

  // A negative size goes to the system as the unsigned number it is; the system refuses it.
  const DWORD size = static_cast<DWORD>(size_);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str());
  if (!mapping)
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, size, name_.c_str());
  if (!mapping) {
    const DWORD error = GetLastError();
    throw Exception(CallFailedMessage("CreateFileMapping", error));
  }
  mapHandle_.Reset(mapping);
  MapView();
}

void TSharedMemory::CreateNew(const std::string& Name) {
  name_ = Name;
  view_.Reset();
  mapHandle_.Reset();

  SetLastError(ERROR_SUCCESS);
  UniqueKernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                                static_cast<DWORD>(size_), name_.c_str()));
  // Read at once: closing the handle of a taken name may change it.
  const DWORD error = GetLastError();
  if (!mapping || error == ERROR_ALREADY_EXISTS) throw Exception(CallFailedMessage("CreateFileMapping", error));
  mapHandle_ = std::move(mapping);
  MapView();
}

void TSharedMemory::MapView() {
  void* view = MapViewOfFile(mapHandle_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, static_cast<DWORD>(size_));
  if (!view) {
    const DWORD error = GetLastError();
    throw Exception(CallFailedMessage("MapViewOfFile", error));
  }
  view_.Reset(view);
}
