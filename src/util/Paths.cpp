// Path routines that need no system call.
#include "util/Paths.h"

void AddBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}
