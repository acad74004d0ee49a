// Test helpers shared by the Windows tests that build program folders: removing a folder tree,
// reading a file whole and listing a tree with its contents, whatever the names.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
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

// A short stand-in for a file's bytes: its size and FNV-1a hash.
inline std::string FileDigest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[48];
  snprintf(text, sizeof text, "%zu bytes, %016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

// Every folder ("<folder>") and file (FileDigest of its bytes, or "<unreadable>") below folder
// (which ends in "\"), by relative path in UTF-8 as the wide functions list it; folders end in "\".
inline std::map<std::string, std::string> TreeSnapshot(const std::wstring& folder, const std::wstring& relative = L"") {
  std::map<std::string, std::string> tree;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return tree;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + name;
    std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    if (!utf8.empty()) utf8.pop_back();  // the closing zero
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[utf8 + "\\"] = "<folder>";
      tree.merge(TreeSnapshot(folder, path + L"\\"));
    } else {
      std::string bytes;
      tree[utf8] = ReadFileBytes(folder + path, bytes) ? FileDigest(bytes) : "<unreadable>";
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return tree;
}
