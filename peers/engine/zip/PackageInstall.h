// Installing a package's entries below a target folder as one step that is undone on failure,
// shared by the engine's install step and the installer program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StagedFlush.h"
#include "ZipArchive.h"

// The working names beside a destination: the new file while it is written, and the copy of the
// file it replaces until every file is in place. When such a name is taken (by a file on disk or
// by the package), "~2", "~3"... goes before the suffix.
inline constexpr char kStagedSuffix[] = ".vesknew";
inline constexpr char kBackupSuffix[] = ".veskold";

enum class TInstallResult {
  Installed,      // every file is in place
  Failed,         // nothing changed: what was there before is back
  Stopped,        // stopped through the progress callback; nothing changed
  RestoreFailed,  // failed or stopped, and some earlier file could not be put back (NotRestored)
};

// What the caller adds to the install; every member may be empty.
struct TInstallCallbacks {
  // Each step and note (UTF-8), for a log.
  std::function<void(const std::string& line)> Log;
  // True for a destination that is never replaced (the installer's own running file); its entry
  // is skipped and logged.
  std::function<bool(const std::wstring& path)> Keep;
  // The bytes written so far; false stops the install, which is then undone.
  std::function<bool(uint64_t done)> Progress;
};

// First the declared sizes, plus the copies of the files they replace, are compared with the free
// space of the target's drive (where Windows tells it). Then the folders are created, each file is
// written beside its destination under its staged name, and only when all of them are written and
// flushed to the drive (StagedFlush.h) are they moved over their destinations (MoveFileExW with MOVEFILE_REPLACE_EXISTING), each existing
// file copied to its backup name first. When any step fails or the install is stopped, the files
// already moved are put back from their backups (or removed when they are new), in the reverse
// order, the staged files and backups are deleted, and the folders this install created are
// removed. Working names never overwrite a file, so a rollback cannot delete the only copy of a
// file, even for two entries that name one file. A destination that turns out to be a file this
// install has already put in place under another name (a short 8.3 name, say) fails the install:
// files are compared by identity (volume and file index), not by name. A path longer than
// kMostInstallPathLength (ZipNames.h) fails it before anything is written. A file in use (a running program, a loaded
// library) cannot be moved over, so it fails the install and stays as it was. Paths are UTF-16;
// every file call is a wide one.
class TPackageInstall {
public:
  // targetFolder: absolute; created, with its missing parents, when missing. Every entry of
  // entries is installed: folder entries as folders, the others as files.
  TPackageInstall(TZipSource& source, const std::vector<TZipEntry>& entries, std::wstring targetFolder,
                  TInstallCallbacks callbacks = {});

  TInstallResult Run();
  // Why the install failed or stopped (UTF-8), naming the file, folder or entry concerned.
  const std::string& Error() const { return error_; }
  // After RestoreFailed: each earlier file not put back, with where its previous copy is kept.
  const std::vector<std::string>& NotRestored() const { return notRestored_; }

private:
  struct TItem {
    const TZipEntry* Entry = nullptr;
    std::wstring Path, Staged, Backup;
    uint64_t ReplacedSize = 0;  // of the file on disk it replaces
    uint64_t FileIndex = 0;     // of the staged file on its volume
    bool IsStaged = false, IsBackedUp = false, IsMoved = false;
  };
  // A folder the package needs: the first Length characters of an entry's path below the target.
  struct TFolder {
    size_t Entry, Length;
  };

  bool PlanItems();
  bool CheckFreeSpace();
  bool CreateTarget();
  bool CreateFolders();
  bool Stage(TItem& item);
  bool Commit(size_t index);
  // Fails with the flush's error unless flushed.
  bool FlushStaged(bool flushed);
  bool CheckPathLengths();
  std::wstring FolderPath(const TFolder& folder) const;
  bool Fail(const std::string& error);
  bool Stop();
  bool Undo();
  void Log(const std::string& line) const;

  TZipSource& source_;
  const std::vector<TZipEntry>& entries_;
  std::wstring target_;
  TInstallCallbacks callbacks_;
  std::vector<TItem> items_;
  std::vector<std::wstring> relative_;        // each entry's path below the target
  std::vector<TFolder> folders_;              // below the target, parents first
  TStagedFlush flush_;
  // The files moved into place so far, by file index: their item.
  std::multimap<uint64_t, size_t> placed_;
  std::vector<std::wstring> createdFolders_;  // by this install, parents first
  uint64_t done_ = 0;
  bool stopped_ = false;
  std::string error_;
  std::vector<std::string> notRestored_;
};
