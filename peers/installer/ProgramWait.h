// Waiting for every running copy of a program file to end before that file is replaced.
#pragma once

#include <cstdint>
#include <string>

class TInstallerLog;

enum class TProgramWait { Ended, TimedOut, Failed };

// Waits until no process other than this one runs the image programPath (compared as full long
// paths, letter case ignored), at most timeoutMs. Processes are found by a process snapshot:
// those whose image name matches are opened and their full image path compared; a process that
// cannot be opened is skipped, since it cannot be waited for (replacing its file then fails and
// is reported). The first time it finds a running copy it writes to log that it waits; detail
// tells what was waited for or why it failed.
// detail is UTF-8.
TProgramWait WaitForProgramToEnd(const std::wstring& programPath, uint32_t timeoutMs, TInstallerLog& log,
                                 std::string& detail);

// The full path with long folder names ("C:\PROGRA~1\x" becomes "C:\Program Files\x") where the
// path exists; the full path alone otherwise.
std::wstring NormalizedPath(const std::wstring& path);
