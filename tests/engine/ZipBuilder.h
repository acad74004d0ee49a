// ZIP archives made in memory for the reader's tests, with the fields that writers vary: names
// and their flags, extra fields, ZIP64 records, counts, bytes in front and after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZipArchive.h"

// Values of an entry written as markers, with the values in a ZIP64 extra field: both sizes
// (in both headers), the local header's offset (in the central one).
constexpr unsigned kZip64Sizes = 1, kZip64Offset = 2;

// One entry's headers.
struct TZipRecord {
  std::string Name;  // the stored bytes
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t Offset = 0;  // of the local header
  std::string Extra;    // further extra fields of the central header
  unsigned Zip64 = 0;
};

void AppendLocalHeader(std::string& out, const TZipRecord& record);
void AppendCentralHeader(std::string& out, const TZipRecord& record);

// The end records of a directory of count entries and dirSize bytes at dirOffset, written at
// position. With zip64, a ZIP64 end record and its locator come first and the end record holds
// markers.
struct TZipEnd {
  uint64_t Count = 0;
  uint64_t DirSize = 0;
  uint64_t DirOffset = 0;
  bool Zip64 = false;
  uint16_t Disk = 0;
  std::string Comment;
};
std::string EndRecords(const TZipEnd& end, uint64_t position);

// An extra field: id, size, data.
std::string ExtraField(uint16_t id, const std::string& data);
// The Unicode path field for a stored name; crcOf is the name whose CRC it carries.
std::string UnicodePathField(const std::string& crcOf, const std::string& utf8, uint8_t version = 1);

struct TZipFile {
  TZipFile() = default;
  TZipFile(std::string name, std::string data, uint16_t method = 0, uint16_t flags = 0, std::string extra = {})
      : Name(std::move(name)), Data(std::move(data)), Method(method), Flags(flags), Extra(std::move(extra)) {}
  std::string Name;
  std::string Data;
  uint16_t Method = 0;  // 0 stored, 8 deflated here; other methods store the data as it is
  uint16_t Flags = 0;
  std::string Extra;
  unsigned Zip64 = 0;
};

// How the archive around the entries is laid out, set in a chain: TZipLayout().Zip64End().Count(4).
struct TZipLayout {
  TZipLayout& Zip64End() { return HasZip64End = true, *this; }
  // Written instead of the number of entries.
  TZipLayout& Count(uint64_t count) { return CountWritten = count, *this; }
  // Bytes in front, the offsets not adjusted to them.
  TZipLayout& Stub(std::string bytes) { return StubBytes = std::move(bytes), *this; }
  TZipLayout& Trailing(std::string bytes) { return TrailingBytes = std::move(bytes), *this; }
  TZipLayout& Comment(std::string text) { return CommentText = std::move(text), *this; }
  TZipLayout& Disk(uint16_t disk) { return DiskNumber = disk, *this; }

  bool HasZip64End = false;
  std::optional<uint64_t> CountWritten;
  std::string StubBytes, TrailingBytes, CommentText;
  uint16_t DiskNumber = 0;
};

std::string BuildZip(const std::vector<TZipFile>& files, const TZipLayout& layout = TZipLayout());

// 164 bytes: two entries, "a.txt" and "b.txt", whose central headers point at one local header
// and its data ("text\n"); the construction of zip bombs that Info-ZIP unzip refuses.
std::string SharedDataZip();

// "a/a/.../a": a name of the given number of one-letter levels (32,767 of them make 65,533 bytes,
// near the longest name a ZIP entry holds).
std::string DeepZipName(size_t levels);

// An archive of files followed by fake end records up to the end of its last 1 MiB: each one
// names a one-entry directory at an offset where there is none, so a reader tries each of them
// before it finds the real one.
std::string FakeTailZip(const std::vector<TZipFile>& files);

// count empty stored entries "e/00000" ... with the UTF-8 flag.
std::string ManyEntriesZip(size_t count);

inline TZipMemorySource ZipSource(const std::string& bytes) {
  return TZipMemorySource(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// A ZIP64 archive computed as it is read: one stored entry "big.bin" of bigSize bytes of the
// test pattern, then a small one, "after.txt", whose local header lies at bigSize and beyond.
class TLargeZipSource : public TZipSource {
public:
  explicit TLargeZipSource(uint64_t bigSize);
  uint64_t Size() const override { return head_.size() + bigSize_ + tail_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;

  // The entries as the directory describes them.
  const TZipEntry& Big() const { return big_; }
  const TZipEntry& After() const { return after_; }
  static constexpr char kAfterText[] = "a small entry after the large one\n";

private:
  uint64_t bigSize_;
  TZipEntry big_, after_;
  std::string head_, block_, tail_;
};
