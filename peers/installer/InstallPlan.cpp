// Planning a package install: the files and the program's place.
#include "InstallPlan.h"

#include <algorithm>

#include "WindowsUpper.h"

bool MakeInstallPlan(const std::vector<TZipEntry>& entries, const std::string& startFile, TInstallPlan& plan,
                     std::string& error) {
  // The plan is reset here and on each refusal, so a false return never leaves a partial plan.
  plan = TInstallPlan();
  error.clear();
  const std::u16string wanted = WindowsNameKey(startFile);
  bool found = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TZipEntry& entry = entries[i];
    if (entry.IsDirectory) continue;
    plan.Files.push_back(i);
    const std::string& path = entry.RelativePath;
    // Only a file with exactly kProgramDepth backslashes can be the start file: for
    // "a\b\c\run.exe", cut finds the last one and ProgramFolder becomes "a\b\c".
    if (static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) != kProgramDepth) continue;
    const size_t cut = path.find_last_of('\\');
    if (WindowsNameKey(std::string_view(path).substr(cut + 1)) != wanted) continue;
    // A second match at that depth, such as "x\y\z\RUN.EXE" beside "a\b\c\run.exe", refuses the
    // whole package.
    if (found) {
      error = "Package entry \"" + path + "\" is a second \"" + startFile + "\" three folders deep.";
      plan = TInstallPlan();
      return false;
    }
    found = true;
    plan.ProgramEntry = i;
    plan.ProgramFolder = path.substr(0, cut);
  }
  if (!found) {
    error = "The package holds no \"" + startFile + "\" three folders below the target.";
    plan = TInstallPlan();
    return false;
  }
  return true;
}
