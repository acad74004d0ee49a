// Staging, moving into place and undoing the files of a package install.
#include "PackageInstall.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <unordered_set>

#include "WideText.h"
#include "WindowsUpper.h"
#include "ZipExtract.h"
#include "ZipNames.h"
#include "ZipPathTree.h"
#include "base/KernelHandles.h"

namespace {

// More candidates than this for one working name means something is wrong with the folder.
constexpr int kMaxWorkingNames = 100;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Widened(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A path as the file system compares names, letter case ignored.
std::wstring Folded(std::wstring path) {
  if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// The folder that holds path ("" at a root).
std::wstring ParentOf(const std::wstring& path) {
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  const size_t cut = path.find_last_of(L"\\/", end ? end - 1 : 0);
  if (cut == std::wstring::npos || end == 0) return {};
  return path.substr(0, cut + 1);
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Writes all n bytes; 0, or the error that stopped it. A write that takes only part of the bytes
// and then nothing more means a full drive (Wine reports it so, without an error code).
DWORD WriteAll(HANDLE file, const unsigned char* p, size_t n) {
  while (n > 0) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(file, p, want, &written, nullptr)) {
      const DWORD error = GetLastError();
      return error ? error : ERROR_WRITE_FAULT;
    }
    if (written == 0) return ERROR_DISK_FULL;
    p += written;
    n -= written;
  }
  return 0;
}

// What NtQueryInformationFile gives for FileInternalInformation.
struct TFileInternalInformation {
  LARGE_INTEGER IndexNumber;
};
constexpr int kFileInternalInformation = 6;

// True when both handles reach one file: volume serial number and file index, through the full
// query. The serial number costs a round trip to Wine's mount manager each time, so it is only
// asked to confirm two equal indexes (ReadFileIndex).
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The index of the file a handle reaches on its volume, whatever name opened it (NTFS's file
// reference number, the inode under Wine). False, with GetLastError telling why, when Windows
// does not say.
bool ReadFileIndex(HANDLE file, uint64_t& index) {
  IO_STATUS_BLOCK status{};
  TFileInternalInformation info{};
  const NTSTATUS result = NtQueryInformationFile(file, &status, &info, sizeof info,
                                                 static_cast<FILE_INFORMATION_CLASS>(kFileInternalInformation));
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return false;
  }
  index = static_cast<uint64_t>(info.IndexNumber.QuadPart);
  return true;
}

}  // namespace

TPackageInstall::TPackageInstall(TZipSource& source, const std::vector<TZipEntry>& entries, std::wstring targetFolder,
                                 TInstallCallbacks callbacks)
    : source_(source), entries_(entries), target_(std::move(targetFolder)), callbacks_(std::move(callbacks)) {
  if (target_.empty() || (target_.back() != L'\\' && target_.back() != L'/')) target_ += L'\\';
}

void TPackageInstall::Log(const std::string& line) const {
  if (callbacks_.Log) callbacks_.Log(line);
}

TInstallResult TPackageInstall::Run() {
  error_.clear();
  notRestored_.clear();
  items_.clear();
  folders_.clear();
  relative_.clear();
  placed_.clear();
  createdFolders_.clear();
  done_ = 0;
  stopped_ = false;
  bool ok = PlanItems() && CheckFreeSpace() && CreateTarget() && CreateFolders();
  for (size_t i = 0; ok && i < items_.size(); ++i) ok = Stage(items_[i]);
  // Every staged file is on the drive before the first earlier file is replaced.
  ok = ok && FlushStaged(flush_.Flush());
  for (size_t i = 0; ok && i < items_.size(); ++i) ok = Commit(i);
  if (!ok) return !Undo() ? TInstallResult::RestoreFailed : stopped_ ? TInstallResult::Stopped : TInstallResult::Failed;

  for (const TItem& item : items_) {
    if (item.IsBackedUp && !DeleteFileW(item.Backup.c_str()))
      Log("Note: cannot delete the previous copy " + Utf8FromWide(item.Backup) + ": " +
          SystemErrorText(GetLastError()));
    Log("Installed " + Utf8FromWide(item.Path));
  }
  return TInstallResult::Installed;
}

bool TPackageInstall::Fail(const std::string& error) {
  error_ = error;
  Log("ERROR: " + error);
  return false;
}

bool TPackageInstall::Stop() {
  stopped_ = true;
  error_ = "Stopped";
  Log("Stopped.");
  return false;
}

bool TPackageInstall::CheckPathLengths() {
  relative_.clear();
  relative_.reserve(entries_.size());
  for (const TZipEntry& entry : entries_) {
    std::wstring relative;
    if (std::string why; !EntryWidePath(entry, relative, &why)) return Fail("The package is refused: " + why + ".");
    const size_t length = target_.size() + relative.size();
    if (length > kMostInstallPathLength)
      return Fail("The package is refused: its entry " + QuotedZipName(entry.RelativePath) + " would be the path " +
                  QuotedZipName(Utf8FromWide(target_ + relative)) + " of " + std::to_string(length) +
                  " characters; the install handles paths of at most " + std::to_string(kMostInstallPathLength) +
                  ".");
    relative_.push_back(std::move(relative));
  }
  return true;
}

std::wstring TPackageInstall::FolderPath(const TFolder& folder) const {
  return target_ + relative_[folder.Entry].substr(0, folder.Length);
}

bool TPackageInstall::PlanItems() {
  if (!IsAbsoluteFolder(target_))
    return Fail("The target folder " + Utf8FromWide(target_) + " is not an absolute path.");
  if (!CheckPathLengths()) return false;
  // The folders once each, found through a tree of name parts as Windows compares them.
  std::vector<std::u16string> keys;
  keys.reserve(entries_.size());
  for (const TZipEntry& entry : entries_) keys.push_back(WindowsNameKey(entry.RelativePath));
  TZipPathTree tree;
  tree.Reserve(entries_.size() * 2);
  // Every path the package writes: no working name may take one of them.
  std::unordered_set<std::wstring> taken;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TZipEntry& entry = entries_[i];
    const std::u16string_view key = keys[i];
    size_t node = TZipPathTree::kRoot;
    // Keys and wide paths have the same length and separators: both are the path in UTF-16.
    ForEachPathPart(key, [&](size_t begin, size_t end, bool last) {
      const auto [at, added] = tree.Add(node, key.substr(begin, end - begin));
      node = at;
      if (added && (!last || entry.IsDirectory)) {
        folders_.push_back({i, end});
        taken.insert(Folded(FolderPath(folders_.back())));
      }
    });
    if (entry.IsDirectory) continue;
    TItem item;
    item.Entry = &entry;
    item.Path = target_ + relative_[i];
    taken.insert(Folded(item.Path));
    if (callbacks_.Keep && callbacks_.Keep(item.Path)) {
      Log("Kept " + Utf8FromWide(item.Path) + ": the installer does not replace its own running file.");
      continue;
    }
    items_.push_back(std::move(item));
  }

  // A free working name: none the package writes, none on disk, none chosen before (two entries
  // that are one file on disk get two of them, so neither copy overwrites the other).
  auto choose = [&](const std::wstring& path, const char* suffix, std::wstring& name) {
    for (int n = 1; n <= kMaxWorkingNames; ++n) {
      name = path + (n == 1 ? std::wstring() : L"~" + std::to_wstring(n)) + Widened(suffix);
      if (!Exists(name) && taken.insert(Folded(name)).second) return true;
    }
    return Fail("Cannot find a free working name beside " + Utf8FromWide(path) + ".");
  };
  for (TItem& item : items_) {
    // Looking at the disk for every file takes a while for a large package: a stop counts here too.
    if (callbacks_.Progress && !callbacks_.Progress(done_)) return Stop();
    if (!choose(item.Path, kStagedSuffix, item.Staged) || !choose(item.Path, kBackupSuffix, item.Backup)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(item.Path.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      item.ReplacedSize = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return true;
}

bool TPackageInstall::CheckFreeSpace() {
  // The new files and the copies of the ones they replace are all on the drive at once.
  uint64_t needed = 0;
  for (const TItem& item : items_) needed += item.Entry->Size + item.ReplacedSize;
  std::wstring existing = target_;
  while (!existing.empty() && !IsFolder(existing)) existing = ParentOf(existing);
  ULARGE_INTEGER available{};
  // Where the drive does not tell, the writes themselves find out, and the install is undone.
  if (existing.empty() || !GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) return true;
  if (needed <= available.QuadPart) return true;
  return Fail("The package needs " + Bytes(needed) + " on the drive of " + Utf8FromWide(target_) + ", and only " +
              Bytes(available.QuadPart) + " are free.");
}

bool TPackageInstall::CreateTarget() {
  // The target and its missing parents, outermost first.
  std::vector<std::wstring> missing;
  for (std::wstring folder = target_; !folder.empty() && !IsFolder(folder); folder = ParentOf(folder))
    missing.push_back(folder);
  for (size_t i = missing.size(); i-- > 0;) {
    std::wstring folder = missing[i];
    if (folder.size() > 1) folder.pop_back();  // the closing backslash
    const std::string shown = Utf8FromWide(folder);
    if (Exists(folder)) return Fail("Cannot create the folder " + shown + ": a file has its name.");
    if (!CreateDirectoryW(folder.c_str(), nullptr))
      return Fail("Cannot create the folder " + shown + ": " + SystemErrorText(GetLastError()));
    createdFolders_.push_back(folder);
  }
  return true;
}

bool TPackageInstall::CreateFolders() {
  for (const TFolder& entryFolder : folders_) {
    const std::wstring folder = FolderPath(entryFolder);
    const std::string shown = Utf8FromWide(folder);
    if (IsFolder(folder)) continue;
    if (Exists(folder)) return Fail("Cannot create the folder " + shown + ": a file has its name.");
    if (!CreateDirectoryW(folder.c_str(), nullptr))
      return Fail("Cannot create the folder " + shown + ": " + SystemErrorText(GetLastError()));
    createdFolders_.push_back(folder);
  }
  return true;
}

bool TPackageInstall::Stage(TItem& item) {
  // Empty files write nothing, so a stop is looked for before each file as well.
  if (callbacks_.Progress && !callbacks_.Progress(done_)) return Stop();
  const std::string path = Utf8FromWide(item.Path);
  if (IsFolder(item.Path)) return Fail("Cannot replace " + path + ": it is a folder.");
  // CREATE_NEW: a working name never replaces a file that is there.
  UniqueFile file(CreateFileW(item.Staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file) return Fail("Cannot create " + Utf8FromWide(item.Staged) + ": " + SystemErrorText(GetLastError()));
  item.IsStaged = true;
  DWORD writeError = 0;
  bool stop = false;
  std::string why;
  const TZipResult result = ExtractZipEntry(
      source_, *item.Entry,
      [&](const unsigned char* p, size_t n) {
        writeError = WriteAll(file.Get(), p, n);
        if (writeError) return false;
        done_ += n;
        stop = callbacks_.Progress && !callbacks_.Progress(done_);
        return !stop;
      },
      &why);
  if (writeError) return Fail("Cannot write " + path + ": " + SystemErrorText(writeError) + ".");
  if (stop) return Stop();
  if (result != TZipResult::Ok)
    return Fail("Cannot unpack the package entry \"" + item.Entry->RelativePath + "\": " + why + ".");
  if (!ReadFileIndex(file.Get(), item.FileIndex))
    return Fail("Cannot read the identity of " + Utf8FromWide(item.Staged) + ": " + SystemErrorText(GetLastError()) +
                ".");
  return FlushStaged(flush_.Add(std::move(file), item.Path));
}

bool TPackageInstall::FlushStaged(bool flushed) {
  if (flushed) return true;
  return Fail("Cannot write " + Utf8FromWide(flush_.FailedPath()) + ": " + SystemErrorText(flush_.Error()) + ".");
}

bool TPackageInstall::Commit(size_t index) {
  TItem& item = items_[index];
  // The last moment a stop can still leave everything as it was.
  if (callbacks_.Progress && !callbacks_.Progress(done_)) return Stop();
  if (Exists(item.Path)) {
    // A file this install has put in place already, reached under another name (its short
    // name, say): the package names one file twice.
    UniqueFile existing(CreateFileW(item.Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    uint64_t fileIndex = 0;
    if (!existing || !ReadFileIndex(existing.Get(), fileIndex))
      return Fail("Cannot read the identity of " + Utf8FromWide(item.Path) + ": " + SystemErrorText(GetLastError()) +
                  ".");
    // The same index on another volume is another file: the volumes are compared too.
    const auto [first, last] = placed_.equal_range(fileIndex);
    for (auto placed = first; placed != last; ++placed) {
      const TItem& earlier = items_[placed->second];
      UniqueFile earlierFile(CreateFileW(earlier.Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (earlierFile && SameFile(existing.Get(), earlierFile.Get()))
        return Fail("The package is refused: its entries " + QuotedZipName(earlier.Entry->RelativePath) + " and " +
                    QuotedZipName(item.Entry->RelativePath) + " are one file on this drive (" +
                    Utf8FromWide(item.Path) + " is another name of " + Utf8FromWide(earlier.Path) + ").");
    }
    existing.Reset();
    // A backup never replaces a file: its name was free when chosen, and must still be.
    if (!CopyFileW(item.Path.c_str(), item.Backup.c_str(), TRUE))
      return Fail("Cannot keep a copy of " + Utf8FromWide(item.Path) + ": " + SystemErrorText(GetLastError()) + ".");
    item.IsBackedUp = true;
  }
  if (!MoveFileExW(item.Staged.c_str(), item.Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail("Cannot replace " + Utf8FromWide(item.Path) + ": " + SystemErrorText(GetLastError()) + ".");
  item.IsMoved = true;
  item.IsStaged = false;
  placed_.emplace(item.FileIndex, index);
  return true;
}

bool TPackageInstall::Undo() {
  flush_.Discard();  // the staged files are closed before they are deleted
  bool restored = true;
  // In the reverse order: when two entries replaced one file, the earlier backup holds the
  // original and goes back last.
  for (size_t i = items_.size(); i-- > 0;) {
    TItem& item = items_[i];
    const std::string path = Utf8FromWide(item.Path);
    if (item.IsMoved) {
      const bool back = item.IsBackedUp
                            ? MoveFileExW(item.Backup.c_str(), item.Path.c_str(), MOVEFILE_REPLACE_EXISTING)
                            : DeleteFileW(item.Path.c_str());
      if (back) {
        Log((item.IsBackedUp ? "Restored " : "Removed ") + path);
      } else {
        const std::string error = SystemErrorText(GetLastError());
        restored = false;
        // Only a copy that is there is named.
        const std::string kept = item.IsBackedUp && Exists(item.Backup)
                                     ? "; the previous copy is kept as " + Utf8FromWide(item.Backup)
                                     : std::string();
        Log("ERROR: cannot put back " + path + ": " + error + kept);
        notRestored_.push_back(path + kept);
      }
    } else if (item.IsBackedUp && !DeleteFileW(item.Backup.c_str())) {
      // The file itself was never replaced: its copy is only left over.
      Log("Note: cannot delete " + Utf8FromWide(item.Backup) + ": " + SystemErrorText(GetLastError()));
    }
    if (item.IsStaged && !DeleteFileW(item.Staged.c_str()))
      Log("Note: cannot delete " + Utf8FromWide(item.Staged) + ": " + SystemErrorText(GetLastError()));
  }
  for (size_t i = createdFolders_.size(); i-- > 0;)
    if (!RemoveDirectoryW(createdFolders_[i].c_str()))
      Log("Note: cannot remove the folder " + Utf8FromWide(createdFolders_[i]) + ": " +
          SystemErrorText(GetLastError()));
  return restored;
}
