// Thin ANSI advapi32 registry calls of TRegKey, each counted for the benchmarks.
#include "base/Registry.h"

#include <atomic>

namespace {

// Counts every registry call made through this layer, including key closes; the counter is atomic
// with relaxed ordering, so threads may call concurrently, but the total orders nothing else.
std::atomic<uint64_t> callCount{0};

void Counted() { callCount.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// Runs for each key a UniqueHandle releases, so every close adds one to the call count.
void RegKeyTraits::Close(HKEY key) {
  Counted();
  RegCloseKey(key);
}

uint64_t RegistryCallCount() { return callCount.load(std::memory_order_relaxed); }

LONG TRegKey::OpenKeyEx(HKEY parent, const std::string& subKey, REGSAM access) {
  // The held key is closed before the call, so after a failed open this object holds no key at all
  // rather than the old one.
  key_.Reset();
  HKEY opened = nullptr;
  Counted();
  const LONG rc = RegOpenKeyExA(parent, subKey.c_str(), 0, access, &opened);
  // Takes ownership only on success; on failure the returned code is the only result.
  if (rc == ERROR_SUCCESS) key_.Reset(opened);
  return rc;
}

LONG TRegKey::CreateKeyEx(HKEY parent, const std::string& subKey, REGSAM access, DWORD options) {
  // As in OpenKeyEx, the old key is closed first and a failure leaves the object empty.
  key_.Reset();
  HKEY created = nullptr;
  Counted();
  const LONG rc = RegCreateKeyExA(parent, subKey.c_str(), 0, nullptr, options, access, nullptr, &created, nullptr);
  if (rc == ERROR_SUCCESS) key_.Reset(created);
  return rc;
}

LONG TRegKey::QueryValueEx(const std::string& name, DWORD& type, std::vector<uint8_t>& data,
                           DWORD initialSize) const {
  // The value may grow between two calls: try again while the system asks for more room.
  DWORD capacity = initialSize > 0 ? initialSize : 1;
  // At most 8 reads; a value that keeps outgrowing the buffer ends in ERROR_MORE_DATA with empty
  // data.
  for (int attempt = 0; attempt < 8; ++attempt) {
    data.resize(capacity);
    DWORD size = capacity;
    // Reset before each attempt so a failed read never leaves the type of an earlier attempt.
    type = REG_NONE;
    Counted();
    const LONG rc = RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_SUCCESS) {
      // Trims the buffer to the stored size; the clamp keeps the size from ever exceeding the
      // buffer that was read into.
      data.resize(size <= capacity ? size : capacity);
      return rc;
    }
    if (rc != ERROR_MORE_DATA) {
      data.clear();
      return rc;
    }
    // Grows to the size the system reported, or doubles when it reported no larger size: with the
    // default 512 and a 2000-byte value, the second read uses 2000 bytes.
    capacity = size > capacity ? size : capacity * 2;
  }
  data.clear();
  return ERROR_MORE_DATA;
}

LONG TRegKey::SetValueEx(const std::string& name, DWORD type, const void* data, DWORD size) const {
  Counted();
  return RegSetValueExA(key_.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

LONG TRegKey::DeleteValue(const std::string& name) const {
  Counted();
  return RegDeleteValueA(key_.Get(), name.c_str());
}

LONG TRegKey::EnumKeyEx(DWORD index, std::string& name) const {
  char buffer[256];  // key names are at most 255 characters
  DWORD size = sizeof buffer;
  Counted();
  const LONG rc = RegEnumKeyExA(key_.Get(), index, buffer, &size, nullptr, nullptr, nullptr, nullptr);
  // On success the size is the name's length without its terminator; any failure, such as
  // ERROR_NO_MORE_ITEMS past the last key, leaves the name empty.
  name = rc == ERROR_SUCCESS ? std::string(buffer, size) : std::string();
  return rc;
}

LONG TRegKey::EnumValue(DWORD index, std::string& name) const {
  std::vector<char> buffer(16384);  // value names are at most 16383 characters
  DWORD size = static_cast<DWORD>(buffer.size());
  Counted();
  const LONG rc = RegEnumValueA(key_.Get(), index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
  // Same rule as EnumKeyEx: the name is filled only on success.
  name = rc == ERROR_SUCCESS ? std::string(buffer.data(), size) : std::string();
  return rc;
}

LONG TRegKey::QueryInfoKey(DWORD* subKeys, DWORD* values) const {
  Counted();
  // Null pointers for subKeys or values are passed through, so the system fills only the counts
  // asked for.
  return RegQueryInfoKeyA(key_.Get(), nullptr, nullptr, nullptr, subKeys, nullptr, nullptr, values, nullptr,
                          nullptr, nullptr, nullptr);
}

LONG RegDeleteKeyTree(HKEY parent, const std::string& subKey) {
  // Checked before counting, so a refused call does not add to RegistryCallCount.
  if (subKey.empty()) return ERROR_INVALID_PARAMETER;
  Counted();
  return RegDeleteTreeA(parent, subKey.c_str());
}
