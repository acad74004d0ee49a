// The system's temporary folder.
#include <windows.h>

#include <vector>

#include "util/Paths.h"

std::string GetTempDir() {
  // Most paths fit the first buffer; a longer one is fetched again at the length that the
  // system reports, so callers never get a cut or empty folder for a long TMP.
  std::vector<char> buffer(255);
  DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) return {};
  }
  if (length == 0) return {};
  std::string path(buffer.data());  // up to the first zero byte
  if (!path.empty()) AddBackslash(path);
  return path;
}
