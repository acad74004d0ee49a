// Installing a planned package below the target folder as one step that is undone on failure.
#pragma once

#include <string>
#include <vector>

#include "InstallPlan.h"
#include "InstallerLog.h"
#include "ZipArchive.h"

enum class TInstallResult {
  Installed,      // every file is in place
  Failed,         // nothing changed: what was there before is back
  RestoreFailed,  // failed, and some earlier file could not be put back (the log names it)
};

// Each file is written beside its destination under the staged name, and only when all of them
// are written are they moved over their destinations (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING), each existing file copied to its backup name first. When any
// step fails, the files already moved are put back from their backups (or removed when they
// are new), the staged files are deleted, and the folders this install created are removed.
// A file that is in use (a running program, a loaded library) cannot be moved over, so it fails
// the install and stays as it was. Paths are UTF-16; every file call is a wide one.
class TPackageInstall {
public:
  // targetFolder: absolute, ends with "\". keepPath: a file never replaced (the installer's own
  // running file); an entry for it is skipped and logged.
  TPackageInstall(TZipSource& source, const std::vector<TZipEntry>& entries, const TInstallPlan& plan,
                  std::wstring targetFolder, std::wstring keepPath, TInstallerLog& log);

  TInstallResult Run();
  // Why the install failed (UTF-8).
  const std::string& Error() const { return error_; }

private:
  struct TItem {
    const TZipEntry* Entry = nullptr;
    std::wstring Path, Staged, Backup;
    bool IsStaged = false, IsBackedUp = false, IsMoved = false;
  };

  bool PlanItems();
  bool CreateFolders();
  bool Stage(TItem& item);
  bool Commit(TItem& item);
  bool Fail(const std::string& error);
  bool Undo();

  TZipSource& source_;
  const std::vector<TZipEntry>& entries_;
  const TInstallPlan& plan_;
  std::wstring target_;
  std::wstring keepPath_;
  TInstallerLog& log_;
  std::vector<TItem> items_;
  std::vector<std::wstring> createdFolders_;
  std::string error_;
};
