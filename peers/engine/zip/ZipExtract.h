// Opening a ZIP package from a file (Windows): the directory and every entry name are checked
// before anything is written, so a package with one unsafe entry writes nothing. Paths are UTF-16
// and every file call is a wide one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZipArchive.h"
#include "base/KernelHandles.h"

class TZipFileSource : public TZipSource {
public:
  TZipFileSource() = default;

  // False when the file cannot be opened; GetLastError tells why.
  bool Open(const std::wstring& fileName);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;

private:
  UniqueFile file_;
  uint64_t size_ = 0;
};

class TZipExtractor {
public:
  // Opens the package and checks its directory, every entry name and the package as a whole
  // (CheckZipPackage): a package refused here writes nothing.
  TZipResult Open(const std::wstring& zipFile);
  const std::vector<TZipEntry>& Entries() const { return entries_; }
  // Sum of the entries' unpacked sizes.
  uint64_t TotalSize() const;
  // The package's bytes, for installing its entries (PackageInstall.h).
  TZipSource& Source() { return source_; }
  // Why Open failed (UTF-8).
  const std::string& Error() const { return error_; }

private:
  TZipResult Fail(TZipResult result, const std::string& error);

  TZipFileSource source_;
  std::vector<TZipEntry> entries_;
  std::string error_;
};

// The entry's path below the target in UTF-16; false, with why (if given) completing "The package
// is refused: ", when its RelativePath is not valid UTF-8.
bool EntryWidePath(const TZipEntry& entry, std::wstring& path, std::string* why = nullptr);

// True for "X:\..." and "\\server\share\..." paths.
bool IsAbsoluteFolder(const std::wstring& path);
