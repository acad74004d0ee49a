// Windows implementations of the logic's system services.
#include "app/SystemAdapters.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "app/UpdateCheck.h"
#include "base/Clipboard.h"
#include "base/Exception.h"
#include "base/GdiHandles.h"
#include "base/KernelHandles.h"
#include "engine/ServiceFormats.h"
#include "ui/MessageDlg.h"
#include "util/Paths.h"
#include "util/VersionFunc.h"

namespace {


}  // namespace

// Milliseconds from timeGetTime, an unsigned 32-bit count, so callers compare two readings by
// their difference and never by size.
uint32_t TSystemClock::Now() { return timeGetTime(); }

double TSystemClock::LocalDateTime() {
  // The local time is split into its parts and turned by DateTimeFromParts into days since 30
  // December 1899, with the time of day as the fraction.
  SYSTEMTIME now;
  GetLocalTime(&now);
  return DateTimeFromParts(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

int32_t TWindowDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  // The owner stays nullptr until SetOwner gives one.
  return ::MessageDlg(app_, text, type, buttons, owner_);
}

bool TWindowsFiles::FileExists(const std::string& path) {
  // A missing path gives INVALID_FILE_ATTRIBUTES, and a folder does not count as a file.
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWindowsFiles::RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// Never over an existing file.
bool TWindowsFiles::RenameFile(const std::string& from, const std::string& to) {
  return MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool TWindowsFiles::CreateFolders(const std::string& path) {
  // Each folder from the root down; the ones that exist already are fine.
  for (size_t i = 0; i <= path.size(); ++i) {
    // The index runs one past the end, so the whole path is the last part tried; for "C:\a\b" the
    // parts are "C:", "C:\a" and "C:\a\b".
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    // A drive name such as "C:", the empty text before a leading separator, and "\" and "\\"
    // cannot be created and are passed over.
    if (part.empty() || part.back() == ':' || part == "\\" || part == "\\\\") continue;
    // When creation fails for a reason other than already-exists, the part still passes if it
    // exists as a folder; a file of that name, or nothing there, fails the whole call.
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      DWORD attributes = GetFileAttributesA(part.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  return true;
}

bool TWindowsFiles::ReadReplyLine(const std::string& path, std::string& line) { return ReadServiceReplyLine(path, line); }

std::string TWindowsFiles::FileVersion(const std::string& path) { return GetVersionInfoString(path, kFileVersionItem); }

std::string TWindowsFiles::TempDir() { return GetTempDir(); }

bool TWindowsFiles::ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents) {
  contents.clear();
  // Sharing for write and delete lets the file be read while another process has it open.
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  // A file above maxBytes is refused from its size, before anything is allocated or read.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > maxBytes)
    return false;
  contents.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file succeeds with empty contents; a read shorter than the size fails.
  if (!contents.empty() &&
      (!ReadFile(file.Get(), contents.data(), static_cast<DWORD>(contents.size()), &read, nullptr) ||
       read != contents.size()))
    return false;
  return true;
}

bool TWindowsClipboard::CopyText(const std::string& text) {
  // One byte more for the terminating zero that CF_TEXT needs, copied with the text.
  UniqueGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1));
  if (!block) return false;
  void* data = GlobalLock(block.Get());
  // On these early returns the block is still owned by the guard, which frees it.
  if (!data) return false;
  std::memcpy(data, text.c_str(), text.size() + 1);
  GlobalUnlock(block.Get());
  // Kept open across the two calls, so that no other program slips in between them.
  struct TOpenClipboard {
    // The destructor closes the clipboard even when Clear or SetAsHandle raises.
    TOpenClipboard() { Clipboard().Open(); }
    ~TOpenClipboard() { Clipboard().Close(); }
  };
  try {
    TOpenClipboard open;
    Clipboard().Clear();
    // The clipboard takes the block, or frees it and raises.
    Clipboard().SetAsHandle(CF_TEXT, block.Release());
  } catch (const Exception&) {
    // Any Exception from opening, clearing or handing over the block ends here as false.
    return false;
  }
  return true;
}

bool TShell::StartProgram(const std::string& file, const std::string& parameters) {
  HINSTANCE result = ShellExecuteA(nullptr, "open", file.c_str(), parameters.c_str(), "", SW_SHOW);
  // Values up to 32 are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void TShell::Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

std::string ProgramFileName() {
  // Starts at MAX_PATH. A length equal to the buffer size means the name was cut, so the buffer
  // doubles (260, 520, …) until the name fits. A length of 0 is a failure and gives an empty name.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}
