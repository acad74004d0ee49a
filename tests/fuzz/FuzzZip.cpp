// Fuzz target: a ZIP package as the engine and the installer read it: the end records, the
// central directory, the decoded entry names, and every entry inflated with its size and CRC
// checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZipArchive.h"
#include "ZipNames.h"

namespace {

// Inflating a declared 4 GiB entry would take minutes; this much shows the reader's work.
constexpr uint64_t kOutputLimit = 8u << 20;

// A relative path of folder names joined by "\": no drive, no empty part, and no part that
// Windows would read as a parent folder or shorten (a trailing dot or blank).
bool StaysBelowTarget(const std::string& relative) {
  if (relative.empty() || relative.find_first_of(":/") != std::string::npos) return false;
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t next = relative.find('\\', pos);
    if (next == std::string::npos) next = relative.size();
    const std::string part = relative.substr(pos, next - pos);
    if (part.empty() || part.back() == '.' || part.back() == ' ') return false;
    pos = next + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZipMemorySource source(std::vector<unsigned char>(data, data + size));
  for (bool checkNames : {true, false}) {
    std::vector<TZipEntry> entries;
    std::string why;
    const TZipResult result = ReadZipDirectory(source, entries, checkNames, &why);
    // A refusal names its cause and hands on no entry.
    if (result != TZipResult::Ok && (!entries.empty() || why.empty())) std::abort();
    // Entries of a checked package share no bytes: their headers and data fit in the input.
    uint64_t packed = 0;
    for (const TZipEntry& entry : entries) packed += 30 + entry.CompressedSize;
    if (checkNames && packed > size) std::abort();
    uint64_t total = 0;
    for (const TZipEntry& entry : entries) {
      // A path is UTF-8 below the target, no longer than an install writes, and checks again to
      // itself; only an unchecked directory holds entries without one (their names were refused).
      if (entry.RelativePath.empty()) {
        if (checkNames) std::abort();
      } else {
        std::string again;
        if (!IsValidUtf8(entry.RelativePath) || !StaysBelowTarget(entry.RelativePath) ||
            Utf16Length(entry.RelativePath) > kMostEntryPathLength ||
            !CheckZipEntryName(entry.RelativePath, again) || again != entry.RelativePath)
          std::abort();
      }
      if (checkNames || entry.IsDirectory) continue;
      uint64_t produced = 0;
      const TZipResult extracted = ExtractZipEntry(source, entry, [&](const unsigned char*, size_t n) {
        produced += n;
        total += n;
        return total <= kOutputLimit;
      }, &why);
      // What is handed on never exceeds the entry's declared size.
      if (produced > entry.Size) std::abort();
      if (extracted == TZipResult::Ok && produced != entry.Size) std::abort();
      if (extracted != TZipResult::Ok && why.empty()) std::abort();
      if (total > kOutputLimit) break;
    }
  }
  return 0;
}
