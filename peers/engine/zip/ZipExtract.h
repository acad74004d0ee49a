// Extracting a ZIP package below a target folder (Windows): every entry name is checked before
// anything is written, so a package with one unsafe entry writes nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZipArchive.h"
#include "base/KernelHandles.h"

class TZipFileSource : public TZipSource {
public:
  TZipFileSource() = default;

  bool Open(const std::string& fileName);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;

private:
  UniqueFile file_;
  uint64_t size_ = 0;
};

class TZipExtractor {
public:
  // Opens the package and checks its directory and every entry name.
  TZipResult Open(const std::string& zipFile);
  const std::vector<TZipEntry>& Entries() const { return entries_; }
  // Sum of the entries' unpacked sizes.
  uint64_t TotalSize() const;
  // Writes every entry below targetFolder (absolute; created when missing), overwriting files.
  // progress receives the bytes written so far and returns false to stop. On failure the file
  // being written is deleted; the entries written before it stay.
  TZipResult ExtractTo(const std::string& targetFolder, const std::function<bool(uint64_t)>& progress);

private:
  TZipFileSource source_;
  std::vector<TZipEntry> entries_;
};

// True for "X:\..." and "\\server\share\..." paths.
bool IsAbsoluteFolder(const std::string& path);
// Creates a folder and its missing parents; true when it exists afterwards.
bool CreateFolderTree(const std::string& folder);
