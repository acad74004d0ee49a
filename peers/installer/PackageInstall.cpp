// Staging, moving into place and undoing the files of a package install.
#include "PackageInstall.h"

#include <windows.h>

#include "ProgramWait.h"
#include "WideText.h"
#include "ZipExtract.h"
#include "base/KernelHandles.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Widens byte by byte, so it is right only for ASCII text such as the staged and backup suffixes.
std::wstring Widened(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

// Writes all n bytes; 0, or the error that stopped it. A write that takes only part of the bytes
// and then nothing more means a full drive (Wine reports it so, without an error code).
DWORD WriteAll(HANDLE file, const unsigned char* p, size_t n) {
  // Loops because WriteFile may take fewer bytes than asked. Each pass moves p forward and shrinks
  // n by what was written.
  while (n > 0) {
    DWORD written = 0;
    if (!WriteFile(file, p, static_cast<DWORD>(n), &written, nullptr)) {
      const DWORD error = GetLastError();
      // A failed call that leaves no error code still reports ERROR_WRITE_FAULT, so the caller
      // never reads 0 as success after a failure.
      return error ? error : ERROR_WRITE_FAULT;
    }
    // Without this check, a write of zero bytes with no error would repeat forever.
    if (written == 0) return ERROR_DISK_FULL;
    p += written;
    n -= written;
  }
  return 0;
}

}  // namespace

// Keeps references to source, entries, plan and log, so each of them must outlive the install.
TPackageInstall::TPackageInstall(TZipSource& source, const std::vector<TZipEntry>& entries, const TInstallPlan& plan,
                                 std::wstring targetFolder, std::wstring keepPath, TInstallerLog& log)
    : source_(source),
      entries_(entries),
      plan_(plan),
      target_(std::move(targetFolder)),
      keepPath_(std::move(keepPath)),
      log_(log) {}

TInstallResult TPackageInstall::Run() {
  // Clears the results of any earlier run, so Run starts from a fresh item list, error and folder
  // list.
  error_.clear();
  items_.clear();
  createdFolders_.clear();
  // Every file is staged before any is committed. A failure while unpacking therefore leaves each
  // destination untouched, and Undo has only staged files and new folders to clear.
  bool ok = PlanItems() && CreateFolders();
  for (size_t i = 0; ok && i < items_.size(); ++i) ok = Stage(items_[i]);
  for (size_t i = 0; ok && i < items_.size(); ++i) ok = Commit(items_[i]);
  // Undo is false only when a moved file could not be put back. Backups, staged files or folders
  // that cannot be deleted are only logged and still give Failed.
  if (!ok) return Undo() ? TInstallResult::Failed : TInstallResult::RestoreFailed;

  // Backups are deleted only after every commit has succeeded. A backup that cannot be deleted is
  // noted in the log and does not fail the install.
  for (const TItem& item : items_) {
    if (item.IsBackedUp && !DeleteFileW(item.Backup.c_str()))
      log_.Write("Note: cannot delete the previous copy " + Utf8FromWide(item.Backup) + ": " +
                 SystemErrorText(GetLastError()));
    log_.Write("Installed " + Utf8FromWide(item.Path));
  }
  return TInstallResult::Installed;
}

bool TPackageInstall::PlanItems() {
  // Items follow the order of plan_.Files. That order sets the order of staging and committing,
  // and Undo walks it in reverse.
  for (size_t index : plan_.Files) {
    TItem item;
    item.Entry = &entries_[index];
    std::wstring relative;
    if (std::string why; !EntryWidePath(*item.Entry, relative, &why)) return Fail("The package is refused: " + why + ".");
    item.Path = target_ + relative;
    // Compares the normalized item path with keepPath_, ignoring case. A short-name or differently
    // cased entry for the installer's own file is still skipped and never gets an item.
    if (!keepPath_.empty() && lstrcmpiW(NormalizedPath(item.Path).c_str(), keepPath_.c_str()) == 0) {
      log_.Write("Kept " + Utf8FromWide(item.Path) + ": the installer does not replace its own running file.");
      continue;
    }
    // The staged and backup names sit in the destination's own folder, so the MoveFileExW calls in
    // Commit and Undo never cross volumes.
    item.Staged = item.Path + Widened(kStagedSuffix);
    item.Backup = item.Path + Widened(kBackupSuffix);
    items_.push_back(std::move(item));
  }
  return true;
}

// Stores only the latest message. Each step stops at its first failure, so error_ holds the fault
// that ended the run.
bool TPackageInstall::Fail(const std::string& error) {
  error_ = error;
  log_.Write("ERROR: " + error);
  return false;
}

bool TPackageInstall::CreateFolders() {
  for (const std::string& relative : plan_.Folders) {
    std::wstring folder;
    if (!WideFromUtf8(relative, folder)) return Fail("The package is refused: a folder name is not valid UTF-8.");
    folder = target_ + folder;
    const std::string shown = Utf8FromWide(folder);
    // A folder that already exists is skipped and not recorded, so Undo removes only the folders
    // this run created.
    if (IsFolder(folder)) continue;
    if (Exists(folder)) return Fail("Cannot create the folder " + shown + ": a file has its name.");
    if (!CreateDirectoryW(folder.c_str(), nullptr))
      return Fail("Cannot create the folder " + shown + ": " + SystemErrorText(GetLastError()));
    // CreateDirectoryW makes one level at a time, so plan_.Folders has to list a parent before its
    // children. Undo removes the recorded folders in reverse order.
    createdFolders_.push_back(folder);
  }
  return true;
}

bool TPackageInstall::Stage(TItem& item) {
  // Checked before the staged file is created, so a folder at the destination fails without
  // leaving a staged file behind.
  if (IsFolder(item.Path)) return Fail("Cannot replace " + Utf8FromWide(item.Path) + ": it is a folder.");
  UniqueFile file(CreateFileW(item.Staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file) return Fail("Cannot create " + Utf8FromWide(item.Staged) + ": " + SystemErrorText(GetLastError()));
  // Marked as soon as the file exists, so Undo also deletes a staged file that was only partly
  // written.
  item.IsStaged = true;
  DWORD writeError = 0;
  std::string why;
  TZipResult result = ExtractZipEntry(
      source_, *item.Entry,
      [&](const unsigned char* p, size_t n) {
        // Returning false stops the extraction. writeError is checked first below, so a disk error
        // is reported instead of the extractor's reason.
        writeError = WriteAll(file.Get(), p, n);
        return writeError == 0;
      },
      &why);
  const std::string staged = Utf8FromWide(item.Staged);
  if (writeError) return Fail("Cannot write " + staged + ": " + SystemErrorText(writeError));
  if (result != TZipResult::Ok)
    return Fail("Cannot unpack the package entry \"" + item.Entry->RelativePath + "\": " + why + ".");
  // Flushes so the staged bytes reach the disk before Commit moves them over the old file.
  if (!FlushFileBuffers(file.Get())) return Fail("Cannot write " + staged + ": " + SystemErrorText(GetLastError()));
  return true;
}

bool TPackageInstall::Commit(TItem& item) {
  // The old file is copied, not moved, so the destination keeps its content until the replacing
  // move. If the copy fails, nothing has changed for this item.
  if (Exists(item.Path)) {
    if (!CopyFileW(item.Path.c_str(), item.Backup.c_str(), FALSE))
      return Fail("Cannot keep a copy of " + Utf8FromWide(item.Path) + ": " + SystemErrorText(GetLastError()));
    item.IsBackedUp = true;
  }
  // If this move fails after the backup was made, IsBackedUp is set but IsMoved is not, so Undo
  // only deletes the backup.
  if (!MoveFileExW(item.Staged.c_str(), item.Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail("Cannot replace " + Utf8FromWide(item.Path) + ": " + SystemErrorText(GetLastError()));
  item.IsMoved = true;
  // After the move the staged name no longer exists, so Undo must not try to delete it.
  item.IsStaged = false;
  return true;
}

bool TPackageInstall::Undo() {
  bool restored = true;
  // Walks the items in reverse order of commit, from the last item planned to the first.
  for (size_t i = items_.size(); i-- > 0;) {
    TItem& item = items_[i];
    const std::string path = Utf8FromWide(item.Path);
    if (item.IsMoved) {
      // A replaced file gets its backup moved back over it, and a file that is new is deleted.
      const bool back = item.IsBackedUp
                            ? MoveFileExW(item.Backup.c_str(), item.Path.c_str(), MOVEFILE_REPLACE_EXISTING)
                            : DeleteFileW(item.Path.c_str());
      if (back) {
        log_.Write((item.IsBackedUp ? "Restored " : "Removed ") + path);
      } else {
        restored = false;
        log_.Write("ERROR: cannot put back " + path + ": " + SystemErrorText(GetLastError()) +
                   (item.IsBackedUp ? "; the previous copy is kept as " + Utf8FromWide(item.Backup) : std::string()));
      }
    } else if (item.IsBackedUp && !DeleteFileW(item.Backup.c_str())) {
      log_.Write("Note: cannot delete " + Utf8FromWide(item.Backup) + ": " + SystemErrorText(GetLastError()));
    }
    if (item.IsStaged && !DeleteFileW(item.Staged.c_str()))
      log_.Write("Note: cannot delete " + Utf8FromWide(item.Staged) + ": " + SystemErrorText(GetLastError()));
  }
  // Folders are removed after the files and in reverse order of creation, so each is already
  // empty. RemoveDirectoryW refuses a folder that is not empty, and such a failure is only logged.
  for (size_t i = createdFolders_.size(); i-- > 0;)
    if (!RemoveDirectoryW(createdFolders_[i].c_str()))
      log_.Write("Note: cannot remove the folder " + Utf8FromWide(createdFolders_[i]) + ": " +
                 SystemErrorText(GetLastError()));
  // False only when some moved file could not be restored or removed.
  return restored;
}
