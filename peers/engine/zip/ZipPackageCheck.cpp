// The whole-package check: one Windows path per entry, and no data shared between entries.
#include "ZipPackageCheck.h"

#include <algorithm>
#include <limits>

#include "WindowsUpper.h"
#include "ZipFormat.h"
#include "ZipNames.h"
#include "ZipPathTree.h"

namespace {

constexpr size_t kDirectory = std::numeric_limits<size_t>::max();

// The entry's path as the archive names it: its folders joined by "/", a folder with a closing "/".
std::string Shown(const TZipEntry& entry) {
  std::string path = entry.RelativePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return QuotedZipName(entry.IsDirectory ? path + "/" : path);
}

TZipResult CheckPaths(const std::vector<TZipEntry>& entries, std::string* why) {
  struct TPlace {
    bool IsFile = false;
    size_t Entry = 0;  // the first entry that put it there
  };
  // Keys and tree hold every name once, so time and memory follow the names' total length.
  std::vector<std::u16string> keys;
  keys.reserve(entries.size());
  size_t parts = 1;
  for (const TZipEntry& entry : entries) {
    keys.push_back(WindowsNameKey(entry.RelativePath));
    parts += 1 + static_cast<size_t>(std::count(keys.back().begin(), keys.back().end(), u'\\'));
  }
  TZipPathTree tree;
  tree.Reserve(parts);
  std::vector<TPlace> places(1);
  places.reserve(parts);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TZipEntry& entry = entries[i];
    const std::u16string_view key = keys[i];
    size_t node = TZipPathTree::kRoot;
    std::string refusal;
    // Each folder above the entry, then the entry itself.
    ForEachPathPart(key, [&](size_t begin, size_t end, bool last) {
      if (!refusal.empty()) return;
      const bool isFile = last && !entry.IsDirectory;
      const auto [at, added] = tree.Add(node, key.substr(begin, end - begin));
      node = at;
      if (added) {
        places.push_back({isFile, i});
        return;
      }
      const TPlace& place = places[at];
      if (!isFile && !place.IsFile) return;
      const TZipEntry& earlier = entries[place.Entry];
      if (isFile && place.IsFile) {
        refusal = earlier.RelativePath == entry.RelativePath
                      ? "two entries write the file " + Shown(entry)
                      : "its entries " + Shown(earlier) + " and " + Shown(entry) + " are one file on Windows";
        return;
      }
      const TZipEntry& file = isFile ? entry : earlier;
      const TZipEntry& folder = isFile ? earlier : entry;
      refusal = "its entry " + Shown(file) + " is a file where its entry " + Shown(folder) + " needs a folder";
    });
    if (!refusal.empty()) return Refuse(TZipResult::UnsafeName, why, refusal);
  }
  return TZipResult::Ok;
}

TZipResult CheckSpans(TZipSource& source, const std::vector<TZipEntry>& entries, const TZipDirectorySpan& directory,
                      std::string* why) {
  struct TSpan {
    uint64_t Start, End;  // End is past the last byte
    size_t Entry;         // kDirectory for the directory and the end records
  };
  std::vector<TSpan> spans;
  spans.reserve(entries.size() + 2);
  if (directory.Size > 0) spans.push_back({directory.Start, directory.Start + directory.Size, kDirectory});
  if (source.Size() > directory.EndRecords) spans.push_back({directory.EndRecords, source.Size(), kDirectory});
  for (size_t i = 0; i < entries.size(); ++i) {
    uint64_t dataOffset = 0;
    std::string headerWhy;
    if (!ZipEntryDataOffset(source, entries[i], dataOffset, &headerWhy))
      return Refuse(TZipResult::Corrupt, why, "damaged ZIP archive: entry " + Shown(entries[i]) + ": " + headerWhy);
    spans.push_back({entries[i].LocalHeaderOffset, dataOffset + entries[i].CompressedSize, i});
  }
  std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
  // The span reaching furthest so far: any later start before its end overlaps it.
  const TSpan* reach = nullptr;
  for (const TSpan& span : spans) {
    if (reach && span.Start < reach->End && (reach->Entry != kDirectory || span.Entry != kDirectory)) {
      if (reach->Entry == kDirectory || span.Entry == kDirectory) {
        const TZipEntry& entry = entries[reach->Entry == kDirectory ? span.Entry : reach->Entry];
        return Refuse(TZipResult::Corrupt, why,
                      "damaged ZIP archive: entry " + Shown(entry) + " overlaps the central directory");
      }
      const TZipEntry& a = entries[std::min(reach->Entry, span.Entry)];
      const TZipEntry& b = entries[std::max(reach->Entry, span.Entry)];
      return Refuse(TZipResult::Corrupt, why,
                    "its entries " + Shown(a) + " and " + Shown(b) +
                        " overlap: they share data, as a zip bomb does");
    }
    if (!reach || span.End > reach->End) reach = &span;
  }
  return TZipResult::Ok;
}

}  // namespace

TZipResult CheckZipPackage(TZipSource& source, const std::vector<TZipEntry>& entries,
                           const TZipDirectorySpan& directory, std::string* why) {
  const TZipResult paths = CheckPaths(entries, why);
  if (paths != TZipResult::Ok) return paths;
  return CheckSpans(source, entries, directory, why);
}
