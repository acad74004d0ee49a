// Key path normalisation and root names shared by every settings store.
#include "settings/SettingsStore.h"

std::string NormalizeKeyPath(const std::string& path) {
  std::size_t begin = !path.empty() && path[0] == '\\' ? 1 : 0;
  std::size_t end = path.size();
  while (end > begin && path[end - 1] == '\\') --end;
  return path.substr(begin, end - begin);
}

std::string RootName(TRegRoot root) {
  if (root == kHkeyCurrentUser) return "HKEY_CURRENT_USER";
  if (root == kHkeyLocalMachine) return "HKEY_LOCAL_MACHINE";
  return "root " + std::to_string(static_cast<std::uintptr_t>(root));
}
