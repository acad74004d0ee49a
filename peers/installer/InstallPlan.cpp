// Planning a package install: the folders to make, the installer's working names and the program's place.
#include "InstallPlan.h"

#include <set>

#include "WindowsUpper.h"

namespace {

std::vector<std::string> SplitParts(const std::string& relativePath) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    size_t next = relativePath.find('\\', pos);
    parts.push_back(relativePath.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return parts;
}

}  // namespace

bool MakeInstallPlan(const std::vector<TZipEntry>& entries, const std::string& startFile, TInstallPlan& plan,
                     std::string& error) {
  plan = TInstallPlan();
  error.clear();
  std::set<std::u16string> paths;  // every file and folder, as Windows compares names
  auto fail = [&](const TZipEntry& entry, const std::string& why) {
    error = "Package entry \"" + entry.RelativePath + "\" " + why;
    plan = TInstallPlan();
    return false;
  };

  for (size_t i = 0; i < entries.size(); ++i) {
    const TZipEntry& entry = entries[i];
    const std::vector<std::string> parts = SplitParts(entry.RelativePath);
    std::string path;
    for (size_t p = 0; p < parts.size(); ++p) {
      if (!path.empty()) path += '\\';
      path += parts[p];
      const bool added = paths.insert(WindowsNameKey(path)).second;
      if (!entry.IsDirectory && p + 1 == parts.size()) plan.Files.push_back(i);
      else if (added) plan.Folders.push_back(path);
    }
  }

  const std::u16string staged = WindowsNameKey(kStagedSuffix), backup = WindowsNameKey(kBackupSuffix);
  for (size_t index : plan.Files) {
    const std::u16string path = WindowsNameKey(entries[index].RelativePath);
    if (paths.count(path + staged) || paths.count(path + backup))
      return fail(entries[index], "clashes with the installer's working names for another entry.");
  }

  const std::u16string wanted = WindowsNameKey(startFile);
  bool found = false;
  for (size_t index : plan.Files) {
    const std::vector<std::string> parts = SplitParts(entries[index].RelativePath);
    if (parts.size() != kProgramDepth + 1 || WindowsNameKey(parts.back()) != wanted) continue;
    if (found) return fail(entries[index], "is a second \"" + startFile + "\" three folders deep.");
    found = true;
    plan.ProgramEntry = index;
    const std::string& relative = entries[index].RelativePath;
    plan.ProgramFolder = relative.substr(0, relative.find_last_of('\\'));
  }
  if (!found) {
    error = "The package holds no \"" + startFile + "\" three folders below the target.";
    plan = TInstallPlan();
    return false;
  }
  return true;
}
