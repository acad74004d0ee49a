// Opening a ZIP package from a file with its directory and entry names checked.
#include "ZipExtract.h"

#include <algorithm>

#include "WideText.h"

bool TZipFileSource::Open(const std::wstring& fileName) {
  // The handle is opened with sequential-scan access and shared for reading only, so other readers
  // may open the file but writers may not.
  file_.Reset(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file_ || !GetFileSizeEx(file_.Get(), &size)) return false;
  // The size is kept so that ReadAt can check bounds without asking the system again.
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

// Each read passes its position in an OVERLAPPED, so the file pointer is not relied on. A request
// is split into pieces of at most 1 GiB to fit a DWORD, and a read that returns zero bytes fails
// the call.
bool TZipFileSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (!file_ || offset > size_ || n > size_ - offset) return false;
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30)), got = 0;
    if (!ReadFile(file_.Get(), p, want, &got, &at) || got == 0) return false;
    p += got;
    n -= got;
    offset += got;
  }
  return true;
}

bool EntryWidePath(const TZipEntry& entry, std::wstring& path, std::string* why) {
  if (WideFromUtf8(entry.RelativePath, path)) return true;
  if (why) *why = "an entry name is not valid UTF-8";
  return false;
}

TZipResult TZipExtractor::Fail(TZipResult result, const std::string& error) {
  error_ = error;
  return result;
}

TZipResult TZipExtractor::Open(const std::wstring& zipFile) {
  // The old state is cleared first, so a failed Open leaves no entries and only its own error.
  entries_.clear();
  error_.clear();
  if (!source_.Open(zipFile)) return Fail(TZipResult::NotZip, "Cannot open the package: " + SystemErrorText(GetLastError()));
  std::string why;
  std::vector<TZipEntry> entries;
  const TZipResult read = ReadZipDirectory(source_, entries, true, &why);
  if (read != TZipResult::Ok) return Fail(read, "The package is refused: " + why);
  // Entries are stored only after every path converts to UTF-16, so Entries() is all or nothing.
  for (const TZipEntry& entry : entries)
    if (std::wstring path; !EntryWidePath(entry, path, &why))
      return Fail(TZipResult::UnsafeName, "The package is refused: " + why);
  entries_ = std::move(entries);
  return TZipResult::Ok;
}

uint64_t TZipExtractor::TotalSize() const {
  uint64_t total = 0;
  for (const TZipEntry& e : entries_) total += e.Size;
  return total;
}

bool IsAbsoluteFolder(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    // OR-ing with 0x20 folds ASCII upper case to lower for the letter test; for example 'C' (0x43)
    // becomes 'c' (0x63).
    wchar_t d = static_cast<wchar_t>(path[0] | 0x20);
    return d >= L'a' && d <= L'z';
  }
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}
