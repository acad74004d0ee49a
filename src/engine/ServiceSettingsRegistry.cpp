// Registry overrides of the request builder's settings.
#include "engine/ServiceSettingsRegistry.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/Registry.h"
#include "engine/ServiceFormats.h"

namespace {

// A REG_SZ value of at most 4096 bytes; false when missing, of another type or too long.
bool ReadString(const TRegKey& key, const char* name, std::string& out) {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  if (key.QueryValueEx(name, type, data) != ERROR_SUCCESS || type != REG_SZ || data.size() > 4096) return false;
  data.push_back(0);  // a stored text need not end in a null
  out = reinterpret_cast<const char*>(data.data());
  return true;
}

}  // namespace

void LoadServiceSettings() {
  TServiceSettings settings = DefaultServiceSettings();
  TRegKey key;
  if (key.OpenKeyEx(HKEY_CURRENT_USER, kServiceSettingsKey, KEY_QUERY_VALUE) == ERROR_SUCCESS) {
    std::string text;
    if (ReadString(key, kFreeBaseUrlValue, text) && !NormalizeBaseUrl(text).empty())
      settings.FreeBaseUrl = NormalizeBaseUrl(text);
    if (ReadString(key, kPaidBaseUrlValue, text) && !NormalizeBaseUrl(text).empty())
      settings.PaidBaseUrl = NormalizeBaseUrl(text);
    if (ReadString(key, kFallbackAccountValue, text) && !Trim(text).empty())
      settings.FallbackAccount = Trim(text);
  }
  SetServiceSettings(settings);
}
