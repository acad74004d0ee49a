// TRegKey: move-only owner of one open registry key, with thin ANSI advapi32 calls on it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/UniqueHandle.h"

struct RegKeyTraits {
  static constexpr HKEY Invalid() { return nullptr; }
  static void Close(HKEY key);
};

// Every method returns the system's error code (ERROR_SUCCESS on success) and adds no policy.
// A parent may be a predefined root (HKEY_CURRENT_USER, held as a full pointer-sized HKEY:
// on x86_64 it is sign-extended and must never pass through 32 bits) or an open key.
class TRegKey {
public:
  TRegKey() = default;

  HKEY Get() const { return key_.Get(); }
  bool Valid() const { return key_.Valid(); }
  void Close() { key_.Reset(); }

  // RegOpenKeyExA(parent, subKey, 0, access); closes the key held before.
  LONG OpenKeyEx(HKEY parent, const std::string& subKey, REGSAM access);
  // RegCreateKeyExA(parent, subKey, ..., options, access); closes the key held before.
  LONG CreateKeyEx(HKEY parent, const std::string& subKey, REGSAM access, DWORD options = REG_OPTION_NON_VOLATILE);

  // RegQueryValueExA into Data, resized to the stored size. Usually one call: the first read goes
  // into a buffer of InitialSize bytes and only a larger value is read again.
  LONG QueryValueEx(const std::string& name, DWORD& type, std::vector<uint8_t>& data,
                    DWORD initialSize = 512) const;
  // RegSetValueExA.
  LONG SetValueEx(const std::string& name, DWORD type, const void* data, DWORD size) const;
  // RegDeleteValueA.
  LONG DeleteValue(const std::string& name) const;
  // RegEnumKeyExA / RegEnumValueA: the name at Index.
  LONG EnumKeyEx(DWORD index, std::string& name) const;
  LONG EnumValue(DWORD index, std::string& name) const;
  // RegQueryInfoKeyA: number of subkeys and of values (either may be null).
  LONG QueryInfoKey(DWORD* subKeys, DWORD* values) const;

private:
  UniqueHandle<HKEY, RegKeyTraits> key_;
};

// RegDeleteTreeA(parent, subKey): removes the key with all its values and subkeys. An empty subKey
// is refused (ERROR_INVALID_PARAMETER): RegDeleteTreeA would empty the parent itself.
LONG RegDeleteKeyTree(HKEY parent, const std::string& subKey);

// Number of registry API calls made through this layer since the process started.
uint64_t RegistryCallCount();
