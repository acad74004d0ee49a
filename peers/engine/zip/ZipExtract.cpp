// Extracting a checked ZIP package below a target folder with Win32 file calls.
#include "ZipExtract.h"

#include <limits>

namespace {

std::string WithBackslash(std::string path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path;
}

}  // namespace

bool TZipFileSource::Open(const std::string& fileName) {
  file_.Reset(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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

TZipResult TZipExtractor::Open(const std::string& zipFile) {
  entries_.clear();
  if (!source_.Open(zipFile)) return TZipResult::NotZip;
  return ReadZipDirectory(source_, entries_, true);
}

uint64_t TZipExtractor::TotalSize() const {
  uint64_t total = 0;
  for (const TZipEntry& e : entries_) total += e.Size;
  return total;
}

bool IsAbsoluteFolder(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    char d = static_cast<char>(path[0] | 0x20);
    return d >= 'a' && d <= 'z';
  }
  return path.size() > 2 && path[0] == '\\' && path[1] == '\\';
}

bool CreateFolderTree(const std::string& folder) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':' && path[cut - 1] != '\\')
    if (!CreateFolderTree(path.substr(0, cut))) return false;
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

TZipResult TZipExtractor::ExtractTo(const std::string& targetFolder, const std::function<bool(uint64_t)>& progress) {
  if (!IsAbsoluteFolder(targetFolder)) return TZipResult::WriteFailed;
  const std::string target = WithBackslash(targetFolder);
  if (!CreateFolderTree(target)) return TZipResult::WriteFailed;
  uint64_t done = 0;
  for (const TZipEntry& entry : entries_) {
    const std::string path = target + entry.RelativePath;
    if (entry.IsDirectory) {
      if (!CreateFolderTree(path)) return TZipResult::WriteFailed;
      continue;
    }
    size_t cut = path.find_last_of('\\');
    if (cut >= target.size() && !CreateFolderTree(path.substr(0, cut))) return TZipResult::WriteFailed;
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return TZipResult::WriteFailed;
    bool writeFailed = false;
    TZipResult result = ExtractZipEntry(source_, entry, [&](const unsigned char* p, size_t n) {
      DWORD written = 0;
      if (!WriteFile(file.Get(), p, static_cast<DWORD>(n), &written, nullptr) || written != n) {
        writeFailed = true;
        return false;
      }
      done += n;
      return progress(done);
    });
    if (writeFailed) result = TZipResult::WriteFailed;
    if (result != TZipResult::Ok) {
      // A file cut short (a full drive, damaged data, a stop) is worse than none.
      file.Reset();
      DeleteFileA(path.c_str());
      return result;
    }
  }
  return TZipResult::Ok;
}
