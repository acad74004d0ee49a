// TQuickRegIniFile: string, integer and Boolean reads of registry values by section and name.
#include "controls/QuickRegIniFile.h"

#include <vector>

#include "base/UniqueHandle.h"
#include "util/StrConv.h"

namespace {

struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
using UniqueRegKey = UniqueHandle<HKEY, RegKeyTraits>;

// Larger string values are not settings of ours; they are treated as absent.
constexpr DWORD kMaxTextBytes = 1 << 20;

}  // namespace

std::optional<std::string> TQuickRegIniFile::ReadText(const std::string& section, const std::string& ident) const {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(root_, section.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return std::nullopt;
  UniqueRegKey key(raw);
  DWORD type = 0;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key.Get(), ident.c_str(), nullptr, &type, nullptr, &size);
  std::vector<char> buffer;
  // The value may change between the two queries: retry while it grows.
  while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    if (size > kMaxTextBytes) return std::nullopt;
    buffer.assign(size, '\0');
    DWORD got = size;
    rc = RegQueryValueExA(key.Get(), ident.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (rc == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
      // A stored string need not end with its zero; cut at the first one that is there.
      std::string text(buffer.data(), got);
      size_t zero = text.find('\0');
      if (zero != std::string::npos) text.resize(zero);
      return text;
    }
    if (rc == ERROR_MORE_DATA) size = got;
  }
  return std::nullopt;
}

std::string TQuickRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                         const std::string& defaultValue) const {
  return ReadText(section, ident).value_or(defaultValue);
}

int32_t TQuickRegIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                      int32_t defaultValue) const {
  std::optional<std::string> text = ReadText(section, ident);
  return text ? StrToIntDef(*text, defaultValue) : defaultValue;
}

bool TQuickRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}
