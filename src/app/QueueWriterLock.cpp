// TQueueWriterLock: a name held in this process, and for the system's registry a named kernel
// object that exists exactly while its holder's handle is open.
#include "app/QueueWriterLock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "util/AbcString.h"

#ifdef _WIN32
#include <windows.h>

#include "app/UserIdentity.h"
#endif

namespace {

#ifdef _WIN32
// How long a start waits for the handle of a writer whose process is ending.
constexpr DWORD kHolderEndsMs = 10000;
#endif

std::mutex heldMutex;
std::set<std::string>& HeldNames() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

TQueueWriterLock::TQueueWriterLock(const TSettingsStore& store, TRegRoot root, const std::string& listPath)
    : systemWide_(store.SharedWithOtherProcesses()) {
  // Key names are compared without regard to case; object names may hold no backslash.
  std::string key = RootName(root) + "/" + AsciiUpper(NormalizeKeyPath(listPath));
  for (char& c : key)
    if (c == '\\') c = '/';
  // An object name holds at most MAX_PATH characters: a long path goes by its hash.
  if (key.size() > 160) key = key.substr(0, 100) + "#" + std::to_string(std::hash<std::string>()(key));
  // A store of this process alone is told apart by its address.
  name_ = systemWide_ ? key : std::to_string(reinterpret_cast<std::uintptr_t>(&store)) + "@" + key;
}

TQueueWriterLock::~TQueueWriterLock() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    HeldNames().erase(name_);
  }
#ifdef _WIN32
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
#endif
}

bool TQueueWriterLock::Take() {
  if (held_ || tried_) return held_;
  tried_ = true;
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    if (!HeldNames().insert(name_).second) {
      refusal_ = "Another writer in this program holds the download list.";
      return false;
    }
  }
#ifdef _WIN32
  if (systemWide_) {
    // Per user: the kernel object is freed with the last handle, so a writer that ends or is
    // killed leaves nothing behind. Two creations at once: exactly one of them creates it.
    const std::string objectName = "Local\\VeskDownloadManager.QueueWriter." + CurrentUserKey() + "." + name_;
    // A holder that was just killed may keep its handle a moment longer while its process ends:
    // the object is looked at again for a while before the right is refused.
    HANDLE h = nullptr;
    DWORD error = 0;
    const DWORD started = GetTickCount();
    for (;;) {
      h = CreateEventA(nullptr, TRUE, FALSE, objectName.c_str());
      error = GetLastError();
      if (!h || error != ERROR_ALREADY_EXISTS) break;
      CloseHandle(h);
      if (GetTickCount() - started >= kHolderEndsMs) break;
      Sleep(50);
    }
    if (!h || error == ERROR_ALREADY_EXISTS) {
      std::lock_guard<std::mutex> lock(heldMutex);
      HeldNames().erase(name_);
      refusal_ = h ? "Another running manager writes the download list."
                   : "The download list's writer lock could not be made (error " + std::to_string(error) + ").";
      return false;
    }
    handle_ = h;
  }
#endif
  held_ = true;
  return true;
}
