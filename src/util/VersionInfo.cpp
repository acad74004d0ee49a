// Text items of a file's version resource.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "util/VersionFunc.h"

std::string GetVersionInfoString(const std::string& fileName, int32_t item) {
  if (item < 1 || item > 10) return {};
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &handle);
  if (size == 0) return {};
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, info.data())) return {};

  void* translation = nullptr;
  UINT translationLength = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &translationLength) ||
      translation == nullptr || translationLength < 4)
    return {};
  // The first entry: the language, then the code page, 16 bits each.
  const WORD* entry = static_cast<const WORD*>(translation);
  const unsigned long languageCodePage = static_cast<unsigned long>(entry[0]) << 16 | entry[1];

  char query[64];
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\%s", languageCodePage,
                VersionItemNames[item - 1]);
  void* value = nullptr;
  UINT valueLength = 0;
  if (!VerQueryValueA(info.data(), query, &value, &valueLength) || value == nullptr ||
      valueLength == 0)
    return {};
  // Up to the terminating zero, and never past the length the resource gives.
  const char* text = static_cast<const char*>(value);
  size_t length = 0;
  while (length < valueLength && text[length] != '\0') ++length;
  return std::string(text, length);
}
