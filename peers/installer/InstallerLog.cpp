// Writing the installer's log file.
#include "InstallerLog.h"

#include <cstdio>

// Opens the file on the first line written, so a run that never logs creates no file. After an
// open or write failure, failed_ makes every later call return false at once, with no retry.
bool TInstallerLog::Write(const std::string& line) {
  if (fileName_.empty() || failed_) return false;
  if (!file_) {
    file_.Reset(CreateFileW(fileName_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) {
      failed_ = true;
      return false;
    }
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  const std::string text = stamp + line + "\r\n";
  DWORD written = 0;
  // A partial write counts as a failure just like an error, and it stops the log for the rest of
  // the run.
  if (!WriteFile(file_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    failed_ = true;
    return false;
  }
  return true;
}
