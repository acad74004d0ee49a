// What the installer writes for a package: the files, and where the program is.
//
// The package holds paths below the target folder (the one three levels above the program
// folder), so the program's own file lies three folders deep: "<a>\<b>\<c>\<start file>".
// Every file is first written beside its destination under the staged name and then moved over
// it; an existing file is kept under the backup name until all files are in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ZipArchive.h"

// Folders between the target and the program folder's files.
inline constexpr size_t kProgramDepth = 3;

struct TInstallPlan {
  std::vector<size_t> Files;         // indexes of the file entries, in archive order
  size_t ProgramEntry = 0;           // the file entry of the start file
  std::string ProgramFolder;         // its relative folder, without a closing backslash
};

// Plans the install of entries that the ZIP reader has checked as a package (names, devices, one
// Windows path per entry, no shared data); the install step makes the folders. Refused, with
// error naming the entry by its path below the target (UTF-8): a package without exactly one
// start file three folders deep. Names are compared as Windows compares them. startFile is UTF-8.
// Takes time in step with the names' total length.
bool MakeInstallPlan(const std::vector<TZipEntry>& entries, const std::string& startFile, TInstallPlan& plan,
                     std::string& error);
