// Finding the processes that run a program file and waiting for them to end.
#include "ProgramWait.h"

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "InstallerLog.h"
#include "WideText.h"
#include "base/KernelHandles.h"

namespace {

// Opened processes running the program, at most MAXIMUM_WAIT_OBJECTS (any further ones are
// found by the next round).
std::vector<UniqueKernelHandle> FindRunningCopies(const std::wstring& programPath, DWORD& error) {
  std::vector<UniqueKernelHandle> found;
  error = 0;
  // szExeFile holds only the image's file name, so only the name part of programPath is compared
  // at first. The full path is checked later for each match.
  const std::wstring wanted = programPath.substr(programPath.find_last_of(L'\\') + 1);
  // A failed snapshot is INVALID_HANDLE_VALUE, as with files.
  UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    error = GetLastError();
    return found;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // The installer's own process is skipped, so it never waits on itself even if its file name
  // matches.
  const DWORD self = GetCurrentProcessId();
  // Stops at MAXIMUM_WAIT_OBJECTS handles, the most that a single WaitForMultipleObjects call
  // accepts.
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more && found.size() < MAXIMUM_WAIT_OBJECTS;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == self || lstrcmpiW(entry.szExeFile, wanted.c_str()) != 0) continue;
    UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD size = ARRAYSIZE(image);
    if (!QueryFullProcessImageNameW(process.Get(), 0, image, &size)) continue;
    // The image path is normalized like programPath, so a short-name image path still matches the
    // long form.
    if (lstrcmpiW(NormalizedPath(std::wstring(image, size)).c_str(), programPath.c_str()) == 0)
      found.push_back(std::move(process));
  }
  return found;
}

}  // namespace

std::wstring NormalizedPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(path.c_str(), ARRAYSIZE(full), full, nullptr);
  // Buffers hold MAX_PATH * 2 characters. A failure or a longer result returns the input
  // unchanged, and a failed long-name step keeps the full path.
  if (n == 0 || n >= ARRAYSIZE(full)) return path;
  wchar_t longName[MAX_PATH * 2];
  DWORD m = GetLongPathNameW(full, longName, ARRAYSIZE(longName));
  if (m == 0 || m >= ARRAYSIZE(longName)) return std::wstring(full, n);
  return std::wstring(longName, m);
}

TProgramWait WaitForProgramToEnd(const std::wstring& programPath, uint32_t timeoutMs, TInstallerLog& log,
                                 std::string& detail) {
  const std::wstring target = NormalizedPath(programPath);
  const std::string shown = Utf8FromWide(target);
  // One deadline covers every round, so each wait gets only the time left. With 30000 ms and 12000
  // already spent, the next wait is at most 18000 ms.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  bool waited = false;
  while (true) {
    DWORD error = 0;
    std::vector<UniqueKernelHandle> running = FindRunningCopies(target, error);
    if (error) {
      detail = "Cannot list the running processes: " + SystemErrorText(error);
      return TProgramWait::Failed;
    }
    if (running.empty()) {
      detail = (waited ? "Every process running " : "No process runs ") + shown + (waited ? " has ended." : ".");
      return TProgramWait::Ended;
    }
    if (!waited)
      log.Write("Waiting for " + std::to_string(running.size()) + " process(es) running " + shown + " to end, at most " +
                std::to_string(timeoutMs) + " ms.");
    waited = true;
    const ULONGLONG now = GetTickCount64();
    // With timeoutMs 0 and a running copy, this returns TimedOut in the first round without
    // waiting at all.
    if (now >= deadline) {
      detail = std::to_string(running.size()) + " process(es) still run " + shown + " after " +
               std::to_string(timeoutMs) + " ms.";
      return TProgramWait::TimedOut;
    }
    std::vector<HANDLE> handles;
    for (const UniqueKernelHandle& h : running) handles.push_back(h.Get());
    // bWaitAll is TRUE, so the call returns only when every found copy has ended or the remaining
    // time is up.
    DWORD rc = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE,
                                      static_cast<DWORD>(deadline - now));
    if (rc == WAIT_FAILED) {
      detail = "Cannot wait for the running program: " + SystemErrorText(GetLastError());
      return TProgramWait::Failed;
    }
    // Ended or timed out: look again, since another copy may have started meanwhile; the
    // deadline check above ends the loop.
  }
}
