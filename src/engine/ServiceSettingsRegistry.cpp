// Registry overrides of the request builder's settings, read with a small private key wrapper.
#include "engine/ServiceSettingsRegistry.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/UniqueHandle.h"
#include "engine/ServiceFormats.h"

namespace {

struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
using UniqueRegKey = UniqueHandle<HKEY, RegKeyTraits>;

// A REG_SZ value of at most 4096 bytes; false when missing, of another type or too long.
bool ReadString(HKEY key, const char* name, std::string& out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
      size > 4096)
    return false;
  std::vector<char> buffer(size + 1, 0);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  out.assign(buffer.data(), strnlen(buffer.data(), size));
  return true;
}

}  // namespace

void LoadServiceSettings() {
  TServiceSettings settings = DefaultServiceSettings();
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kServiceSettingsKey, 0, KEY_QUERY_VALUE, &raw) == ERROR_SUCCESS) {
    UniqueRegKey key(raw);
    std::string text;
    if (ReadString(key.Get(), kFreeBaseUrlValue, text) && !NormalizeBaseUrl(text).empty())
      settings.FreeBaseUrl = NormalizeBaseUrl(text);
    if (ReadString(key.Get(), kPaidBaseUrlValue, text) && !NormalizeBaseUrl(text).empty())
      settings.PaidBaseUrl = NormalizeBaseUrl(text);
    if (ReadString(key.Get(), kFallbackAccountValue, text) && !Trim(text).empty())
      settings.FallbackAccount = Trim(text);
  }
  SetServiceSettings(settings);
}
