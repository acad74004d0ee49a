// The check of a package as a whole, made before anything of it is written: entries that are one
// file on Windows, a file where another entry needs a folder, and entries whose data overlaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZipArchive.h"

// Where the central directory and the end records lie in the source.
struct TZipDirectorySpan {
  uint64_t Start = 0;       // the directory's first byte
  uint64_t Size = 0;        // its size
  uint64_t EndRecords = 0;  // the first end record (ZIP64 or classic); they run to the source's end
};

// Refuses, with why (if given) naming both entries:
// - UnsafeName: two entries whose paths Windows takes as one (names compared as NTFS compares
//   them: every UTF-16 code unit upper-cased, WindowsUpper.h), both files, or one a file where
//   the other needs a folder of that name (as its own folder entry or above its path);
// - Corrupt: an entry whose local header, name, extra field and data overlap another entry's or
//   the directory (several entries sharing one compressed stream: a zip bomb), or whose local
//   header is missing.
// The same folder named by several entries is fine. entries are those of a directory read with
// its names checked (every RelativePath set). Time and memory follow the names' total length,
// whatever their depth.
TZipResult CheckZipPackage(TZipSource& source, const std::vector<TZipEntry>& entries,
                           const TZipDirectorySpan& directory, std::string* why);
