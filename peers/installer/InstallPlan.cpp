// Planning a package install: whole-package checks and the program's place.
#include "InstallPlan.h"

#include <map>

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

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

enum class TPathKind { Folder, File };

}  // namespace

bool MakeInstallPlan(const std::vector<TZipEntry>& entries, const std::string& startFile, TInstallPlan& plan,
                     std::string& error) {
  plan = TInstallPlan();
  error.clear();
  std::map<std::string, TPathKind> kinds;  // upper-cased relative path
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
      const bool isFile = !entry.IsDirectory && p + 1 == parts.size();
      auto [at, added] = kinds.emplace(Upper(path), isFile ? TPathKind::File : TPathKind::Folder);
      if (isFile) {
        if (!added) return fail(entry, at->second == TPathKind::File ? "names a file that another entry also writes."
                                                                     : "names a file where the package has a folder.");
        plan.Files.push_back(i);
      } else if (at->second == TPathKind::File) {
        return fail(entry, "needs a folder where the package has a file.");
      } else if (added) {
        plan.Folders.push_back(path);
      }
    }
  }

  for (size_t index : plan.Files) {
    const std::string path = Upper(entries[index].RelativePath);
    if (kinds.count(path + Upper(kStagedSuffix)) || kinds.count(path + Upper(kBackupSuffix)))
      return fail(entries[index], "clashes with the installer's working names for another entry.");
  }

  const std::string wanted = Upper(startFile);
  bool found = false;
  for (size_t index : plan.Files) {
    const std::vector<std::string> parts = SplitParts(entries[index].RelativePath);
    if (parts.size() != kProgramDepth + 1 || Upper(parts.back()) != wanted) continue;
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
