// Path routines: the trailing backslash and the system's temporary folder.
#pragma once

#include <string>

// Appends "\" to Path unless it already ends in one; an empty path becomes "\".
void AddBackslash(std::string& path);

#ifdef _WIN32
// The system's temporary folder with a trailing "\", or "" when the system reports none.
std::string GetTempDir();
#endif
