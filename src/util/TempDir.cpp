// The system's temporary folder.
#include <windows.h>

#include "util/Paths.h"

namespace {

uint32_t SystemTempPath(uint32_t size, char* buffer) { return GetTempPathA(size, buffer); }

}  // namespace

std::string GetTempDir() { return TempDirFrom(&SystemTempPath); }
