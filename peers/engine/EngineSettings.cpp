// Proxy and account of the engine in the registry; the password as a DPAPI blob.
#include "EngineSettings.h"

#include <windows.h>
#include <dpapi.h>

#include <vector>

#include "base/Registry.h"

namespace {

// Value names under kEngineSettingsKey in HKEY_CURRENT_USER; a text loads with at most kMaxText
// bytes.
constexpr char kProxyHostValue[] = "ProxyHost";
constexpr char kProxyPortValue[] = "ProxyPort";
constexpr char kUserNameValue[] = "UserName";
constexpr char kPasswordValue[] = "Password";
constexpr DWORD kMaxText = 4096;

// Lets UniqueHandle free the buffer that DPAPI returns, which must be released with LocalFree, on
// every path out of the scope.
struct LocalMemoryTraits {
  static BYTE* Invalid() { return nullptr; }
  static void Close(BYTE* p) { LocalFree(p); }
};
using UniqueLocalMemory = UniqueHandle<BYTE*, LocalMemoryTraits>;

// Entropy that ties the blob to this use.
DATA_BLOB Entropy() {
  // Load and save pass the same entropy; a blob protected with other entropy fails
  // CryptUnprotectData, and the password then loads empty.
  static char kEntropy[] = "Vesk Download Engine account";
  return DATA_BLOB{sizeof kEntropy - 1, reinterpret_cast<BYTE*>(kEntropy)};
}

void Report(const char* what, LONG code) {
  char text[160];
  wsprintfA(text, "VeskDownload: %s failed with error code %ld\n", what, code);
  OutputDebugStringA(text);
}

// A value of the wanted type and of a sane size; false when missing, of another type or too long.
bool ReadValue(const TRegKey& key, const char* name, DWORD wantType, std::vector<BYTE>& data) {
  DWORD type = REG_NONE;
  // A value larger than 2 * kMaxText + 1024 bytes is refused before it is converted or decrypted.
  return key.QueryValueEx(name, type, data) == ERROR_SUCCESS && type == wantType && data.size() <= 2 * kMaxText + 1024;
}

std::string ToText(const std::vector<BYTE>& data) {
  std::string text(data.begin(), data.end());
  // Cuts at the first NUL within the first kMaxText bytes: the REG_SZ bytes "abc\0" give "abc",
  // and data with no terminator keeps up to kMaxText bytes.
  text.resize(strnlen(text.c_str(), std::min<size_t>(text.size(), kMaxText)));
  return text;
}

bool WriteValue(const char* name, DWORD type, const void* data, DWORD size) {
  TRegKey key;
  // The key is created on the first save, and it is opened with write access only for this one
  // value.
  LONG rc = key.CreateKeyEx(HKEY_CURRENT_USER, kEngineSettingsKey, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) {
    Report("RegCreateKeyExA", rc);
    return false;
  }
  rc = key.SetValueEx(name, type, data, size);
  if (rc != ERROR_SUCCESS) {
    Report("RegSetValueExA", rc);
    return false;
  }
  return true;
}

bool WriteText(const char* name, const std::string& text) {
  // The size counts the terminating NUL, as REG_SZ expects.
  return WriteValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

}  // namespace

TEngineSettings LoadEngineSettings() {
  TEngineSettings settings;
  TRegKey key;
  if (key.OpenKeyEx(HKEY_CURRENT_USER, kEngineSettingsKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return settings;
  std::vector<BYTE> data;
  if (ReadValue(key, kProxyHostValue, REG_SZ, data)) settings.ProxyHost = ToText(data);
  if (ReadValue(key, kUserNameValue, REG_SZ, data)) settings.UserName = ToText(data);
  // A port stored with any other size is ignored, and one above 65535 loads as 0, the same as no
  // port.
  if (ReadValue(key, kProxyPortValue, REG_DWORD, data) && data.size() == sizeof(DWORD)) {
    DWORD port = 0;
    memcpy(&port, data.data(), sizeof port);
    settings.ProxyPort = port <= 65535 ? static_cast<int32_t>(port) : 0;
  }
  if (ReadValue(key, kPasswordValue, REG_BINARY, data) && !data.empty()) {
    DATA_BLOB in{static_cast<DWORD>(data.size()), data.data()}, out{}, entropy = Entropy();
    if (CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      // The owner is declared before the zeroing, so the decrypted copy is wiped first and freed
      // when the block ends.
      UniqueLocalMemory owner(out.pbData);
      settings.Password.assign(reinterpret_cast<const char*>(out.pbData), std::min<DWORD>(out.cbData, kMaxText));
      SecureZeroMemory(out.pbData, out.cbData);
    } else {
      Report("CryptUnprotectData", static_cast<LONG>(GetLastError()));
    }
  }
  return settings;
}

bool SaveEngineProxy(const std::string& host, int32_t port) {
  // The host is written first; if that write fails, the port is not written and false comes back.
  DWORD value = static_cast<DWORD>(port);
  return WriteText(kProxyHostValue, host) && WriteValue(kProxyPortValue, REG_DWORD, &value, sizeof value);
}

bool SaveEngineUserName(const std::string& userName) { return WriteText(kUserNameValue, userName); }

bool SaveEnginePassword(const std::string& password) {
  // DATA_BLOB takes a non-const pointer, so the blob points at a local copy rather than at the
  // caller's string.
  std::string copy = password;
  DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())}, out{}, entropy = Entropy();
  if (!CryptProtectData(&in, L"Vesk Download account", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    Report("CryptProtectData", static_cast<LONG>(GetLastError()));
    return false;
  }
  UniqueLocalMemory owner(out.pbData);
  // Only the protected blob reaches the registry; LoadEngineSettings decrypts it with the same
  // entropy.
  return WriteValue(kPasswordValue, REG_BINARY, out.pbData, out.cbData);
}
