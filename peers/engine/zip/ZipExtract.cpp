// Extracting a checked ZIP package below a target folder with wide Win32 file calls.
#include "ZipExtract.h"

#include <algorithm>

#include "WideText.h"

namespace {

std::wstring WithBackslash(std::wstring path) {
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += L'\\';
  return path;
}

// The last error of a failed folder creation as a text; a file in the folder's place says so.
std::string FolderErrorText(DWORD error) {
  return error == ERROR_ALREADY_EXISTS ? "a file has its name" : SystemErrorText(error);
}

}  // namespace

bool TZipFileSource::Open(const std::wstring& fileName) {
  file_.Reset(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file_ || !GetFileSizeEx(file_.Get(), &size)) return false;
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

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
  entries_.clear();
  paths_.clear();
  error_.clear();
  if (!source_.Open(zipFile)) return Fail(TZipResult::NotZip, "Cannot open the package: " + SystemErrorText(GetLastError()));
  std::string why;
  std::vector<TZipEntry> entries;
  const TZipResult read = ReadZipDirectory(source_, entries, true, &why);
  if (read != TZipResult::Ok) return Fail(read, "The package is refused: " + why);
  std::vector<std::wstring> paths(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (!EntryWidePath(entries[i], paths[i], &why)) return Fail(TZipResult::UnsafeName, "The package is refused: " + why);
  entries_ = std::move(entries);
  paths_ = std::move(paths);
  return TZipResult::Ok;
}

uint64_t TZipExtractor::TotalSize() const {
  uint64_t total = 0;
  for (const TZipEntry& e : entries_) total += e.Size;
  return total;
}

bool IsAbsoluteFolder(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    wchar_t d = static_cast<wchar_t>(path[0] | 0x20);
    return d >= L'a' && d <= L'z';
  }
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

bool CreateFolderTree(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && path[cut - 1] != L'\\')
    if (!CreateFolderTree(path.substr(0, cut))) return false;
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  // Made meanwhile by someone else: fine if it is a folder.
  const DWORD error = GetLastError();
  attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  SetLastError(error);
  return false;
}

TZipResult TZipExtractor::ExtractTo(const std::wstring& targetFolder, const std::function<bool(uint64_t)>& progress) {
  error_.clear();
  if (!IsAbsoluteFolder(targetFolder))
    return Fail(TZipResult::WriteFailed, "The target folder " + Utf8FromWide(targetFolder) + " is not an absolute path");
  const std::wstring target = WithBackslash(targetFolder);
  if (!CreateFolderTree(target))
    return Fail(TZipResult::WriteFailed,
                "Cannot create the folder " + Utf8FromWide(target) + ": " + FolderErrorText(GetLastError()));
  uint64_t done = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TZipEntry& entry = entries_[i];
    const std::wstring path = target + paths_[i];
    const size_t cut = path.find_last_of(L'\\');
    const std::wstring folder = entry.IsDirectory ? path : path.substr(0, cut);
    if (folder.size() >= target.size() && !CreateFolderTree(folder))
      return Fail(TZipResult::WriteFailed,
                  "Cannot create the folder " + Utf8FromWide(folder) + ": " + FolderErrorText(GetLastError()));
    if (entry.IsDirectory) continue;
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Fail(TZipResult::WriteFailed, "Cannot create " + Utf8FromWide(path) + ": " + SystemErrorText(GetLastError()));
    DWORD writeError = 0;
    std::string why;
    TZipResult result = ExtractZipEntry(
        source_, entry,
        [&](const unsigned char* p, size_t n) {
          DWORD written = 0;
          if (!WriteFile(file.Get(), p, static_cast<DWORD>(n), &written, nullptr)) {
            writeError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            return false;
          }
          if (written != n) {
            // Part of the bytes taken without an error: a full drive (Wine reports it so).
            writeError = ERROR_DISK_FULL;
            return false;
          }
          done += n;
          return progress(done);
        },
        &why);
    if (writeError) {
      result = TZipResult::WriteFailed;
      error_ = "Cannot write " + Utf8FromWide(path) + ": " + SystemErrorText(writeError);
    } else if (result == TZipResult::Stopped) {
      error_ = "Stopped";
    } else if (result != TZipResult::Ok) {
      error_ = "Cannot unpack the entry \"" + entry.RelativePath + "\": " + why;
    }
    if (result != TZipResult::Ok) {
      // A file cut short (a full drive, damaged data, a stop) is worse than none.
      file.Reset();
      DeleteFileW(path.c_str());
      return result;
    }
  }
  return TZipResult::Ok;
}
