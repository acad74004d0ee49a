// Test helpers shared by the Windows tests that build program folders: removing a folder tree and
// reading a file whole, whatever the names.
#pragma once

#include <windows.h>

#include <string>

// Calls visit(relative path, is a folder) for everything below folder (which ends in "\"), found
// through the wide functions whatever the names, a folder before what it holds.
template <typename Visit>
inline void VisitTree(const std::wstring& folder, const Visit& visit, const std::wstring& relative = L"") {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    visit(relative + name, isFolder);
    if (isFolder) VisitTree(folder, visit, relative + name + L"\\");
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Removes everything below folder (which ends in "\") and the folder itself, read-only files
// included, whatever their names; what cannot be removed stays.
inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + L"\\");
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// The same for a folder named in the ANSI code page.
inline void RemoveTree(const std::string& folder) {
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (!wide.empty()) wide.pop_back();  // the closing zero
  RemoveTree(wide);
}

// The whole file at path into out (opened for reading beside writers); false when it cannot be
// opened.
inline bool ReadFileBytes(const std::wstring& path, std::string& out) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  return true;
}
