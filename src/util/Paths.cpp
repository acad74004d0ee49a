// Path routines that need no system call.
#include "util/Paths.h"

#include <algorithm>
#include <vector>

void AddBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

std::string TempDirFrom(TGetTempPath getTempPath) {
  // A first call with 255 bytes; a longer folder reports the size it needs, zero byte included,
  // and is fetched once more at that size.
  std::vector<char> buffer(255);
  uint32_t length = getTempPath(static_cast<uint32_t>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    buffer.resize(size_t{length} + 1);
    length = getTempPath(static_cast<uint32_t>(buffer.size()), buffer.data());
    if (length >= buffer.size()) return {};
  }
  if (length == 0) return {};
  std::string path(buffer.data(), std::find(buffer.data(), buffer.data() + length, '\0'));  // up to a zero byte
  if (!path.empty()) AddBackslash(path);
  return path;
}

bool IsAbsolutePath(const std::string& path) {
  auto isSlash = [](char c) { return c == '\\' || c == '/'; };
  // A drive letter, a colon and a slash of either kind.
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && isSlash(path[2]))
    return true;
  // Otherwise a network share: two slashes of either kind, then a character that is no slash.
  return path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2]);
}
