// TQuickRegIniFile: reads registry values the way an ini file is read, by section and name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// A section is a key below the root; a name is a value of that key. Values are kept as text.
class TQuickRegIniFile {
public:
  // The root key is not owned; the predefined roots need no closing.
  explicit TQuickRegIniFile(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

  // The text of a string value (REG_SZ or REG_EXPAND_SZ, unexpanded); nothing when the key does
  // not open, the value is missing or holds another type.
  std::optional<std::string> ReadText(const std::string& section, const std::string& ident) const;

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
  // The text as an integer by the string-to-integer rules; Default when it is absent or does
  // not convert.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t defaultValue) const;
  // ReadInteger with 1 or 0 as default; non-zero is True.
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

private:
  HKEY root_;
};
