// Path routines: the trailing backslash and the system's temporary folder.
#pragma once

#include <cstdint>
#include <string>

// Appends "\" to Path unless it already ends in one; an empty path becomes "\".
void AddBackslash(std::string& path);

// Whether a path names a file from a drive root ("C:\...") or a network share ("\\server\...").
bool IsAbsolutePath(const std::string& path);

// The system's temporary-path call, passed in so that the folder rule can be checked without the
// system: GetTempPathA's contract (the length copied without the zero byte; the size needed with
// it when the buffer is too small; 0 on failure).
using TGetTempPath = uint32_t (*)(uint32_t size, char* buffer);

// The temporary folder that getTempPath reports, up to its first zero byte, with a trailing ""
// added when missing; "" when the call fails or reports an empty path. A folder that does not
// fit the first buffer of 255 characters is fetched again at the size the call asks for.
std::string TempDirFrom(TGetTempPath getTempPath);

#ifdef _WIN32
// The system's temporary folder with a trailing "\", or "" when the system reports none.
std::string GetTempDir();
#endif
