// TQuickRegIniFile: string, integer and Boolean reads of registry values by section and name.
#include "controls/QuickRegIniFile.h"

#include <vector>

#include "base/Registry.h"
#include "util/StrConv.h"

namespace {

// Larger string values are not settings of ours; they are treated as absent.
constexpr size_t kMaxTextBytes = 1 << 20;

}  // namespace

std::optional<std::string> TQuickRegIniFile::ReadText(const std::string& section, const std::string& ident) const {
  TRegKey key;
  if (key.OpenKeyEx(root_, section, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  if (key.QueryValueEx(ident, type, data) != ERROR_SUCCESS) return std::nullopt;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || data.size() > kMaxTextBytes) return std::nullopt;
  // A stored string need not end with its zero; cut at the first one that is there.
  std::string text(data.begin(), data.end());
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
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
