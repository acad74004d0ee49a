// Reading a ZIP archive's central directory: the end records (ZIP64 too) with bytes after them or
// a stub in front, and the entries with their sizes, offsets and decoded, checked names.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "ZipArchive.h"
#include "ZipFormat.h"
#include "ZipNames.h"
#include "ZipPackageCheck.h"

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kEntrySig = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kEntrySize = 46;
// The end record is looked for in the last 1 MiB: room for its comment (at most 65,535 bytes)
// and for what transfers and archivers leave after it (a block's or a download's padding).
constexpr size_t kEndSearch = 1024 * 1024;
constexpr uint16_t kZip64Field = 0x0001;
constexpr uint32_t kMarker32 = 0xFFFFFFFF;
constexpr uint16_t kMarker16 = 0xFFFF;
constexpr uint16_t kEncryptedFlags = 0x0001 | 0x0040;  // encrypted, strongly encrypted
constexpr uint16_t kAesMethod = 99;
constexpr size_t kReadAhead = 256 * 1024;
constexpr uint64_t kMostDeflateRatio = 1032;

constexpr char kNoEndRecord[] = "not a ZIP archive (no end record in its last 1 MiB)";
constexpr char kSplit[] = "split archive";
constexpr char kNoZip64End[] = "the ZIP64 end record is missing";
constexpr char kDamagedDirectory[] = "the central directory is damaged";

// The source as the directory's reading sees it: the tail that holds the end records is in
// memory, and other small reads are served from one cached block. Trying every candidate end
// record of a tail full of them, and reading every local header, then costs few reads.
class TCachedSource : public TZipSource {
public:
  TCachedSource(TZipSource& source, const std::vector<unsigned char>& tail, uint64_t tailPos)
      : source_(source), tail_(tail), tailPos_(tailPos) {}
  uint64_t Size() const override { return source_.Size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    if (offset >= tailPos_ && offset - tailPos_ <= tail_.size() && n <= tail_.size() - (offset - tailPos_)) {
      if (n) std::memcpy(buffer, tail_.data() + (offset - tailPos_), n);
      return true;
    }
    if (n > kBlock / 2) return source_.ReadAt(offset, buffer, n);
    // Blocks start at multiples of kBlock and hold half a block more, so that a small read
    // starting in one lies in it whole.
    const uint64_t start = offset - offset % kBlock;
    if (!blockValid_ || start != blockPos_) {
      blockValid_ = false;
      blockPos_ = start;
      if (start >= source_.Size()) return false;
      block_.resize(static_cast<size_t>(std::min<uint64_t>(kBlock + kBlock / 2, source_.Size() - start)));
      if (!source_.ReadAt(start, block_.data(), block_.size())) return false;
      blockValid_ = true;
    }
    const size_t at = static_cast<size_t>(offset - start);
    if (at > block_.size() || n > block_.size() - at) return false;  // past the source's end
    if (n) std::memcpy(buffer, block_.data() + at, n);
    return true;
  }

private:
  static constexpr size_t kBlock = 16 * 1024;
  TZipSource& source_;
  const std::vector<unsigned char>& tail_;
  uint64_t tailPos_;
  std::vector<unsigned char> block_;
  uint64_t blockPos_ = 0;
  bool blockValid_ = false;
};

// Where the central directory lies, as the end records give it.
struct TDirectoryPlace {
  uint64_t Start = 0;  // in the source
  uint64_t Size = 0;
  uint64_t Count = 0;  // as the end records count the entries
  uint64_t End = 0;    // the first end record: the entries' data lies before it
  uint64_t Shift = 0;  // added to stored offsets: bytes put in front of the archive
  bool Zip64 = false;
};

TZipResult Damaged(std::string& why, const std::string& what) {
  return Refuse(TZipResult::Corrupt, &why, "damaged ZIP archive: " + what);
}

bool HasSignature(TZipSource& source, uint64_t offset, uint32_t signature) {
  unsigned char bytes[4];
  return source.ReadAt(offset, bytes, sizeof bytes) && ZipGet32(bytes) == signature;
}

// 65540 as "65,540".
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string MethodText(uint16_t method) {
  const char* name = method == 9    ? "Deflate64"
                     : method == 12 ? "bzip2"
                     : method == 14 ? "LZMA"
                     : method == 93 ? "Zstandard"
                     : method == 95 ? "XZ"
                     : method == 98 ? "PPMd"
                                    : nullptr;
  return std::to_string(method) + (name ? std::string(" (") + name + ")" : "");
}

// Reads the ZIP64 end record that the locator at locatorPos points to.
TZipResult ReadZip64End(TZipSource& source, uint64_t locatorPos, TDirectoryPlace& place, uint64_t& offset,
                        std::string& why) {
  unsigned char locator[kZip64LocatorSize];
  if (!source.ReadAt(locatorPos, locator, sizeof locator) || locatorPos < kZip64EndSize)
    return Damaged(why, kNoZip64End);
  if (ZipGet32(locator + 4) != 0 || ZipGet32(locator + 16) > 1) return Refuse(TZipResult::Unsupported, &why, kSplit);
  unsigned char record[kZip64EndSize];
  auto isRecord = [&](uint64_t pos) {
    return pos <= locatorPos - kZip64EndSize && source.ReadAt(pos, record, sizeof record) &&
           ZipGet32(record) == kZip64EndSig && ZipGet64(record + 4) >= kZip64EndSize - 12 &&
           ZipGet64(record + 4) <= locatorPos - pos - 12;
  };
  uint64_t recordPos = ZipGet64(locator + 8);
  // A stub put in front moves the record away from its stored offset, to just before the locator.
  if (!isRecord(recordPos)) {
    recordPos = locatorPos - kZip64EndSize;
    if (!isRecord(recordPos)) return Damaged(why, kNoZip64End);
  }
  if (ZipGet32(record + 16) != 0 || ZipGet32(record + 20) != 0) return Refuse(TZipResult::Unsupported, &why, kSplit);
  place.Count = ZipGet64(record + 32);
  place.Size = ZipGet64(record + 40);
  offset = ZipGet64(record + 48);
  place.End = recordPos;
  place.Zip64 = true;
  return TZipResult::Ok;
}

// Checks the end record at endPos and finds the central directory it describes. A ZIP64
// locator just before it makes the ZIP64 end record's values count, the disk numbers' too (the
// classic record then holds 0 or the marker 0xFFFF there); without one, 0xFFFF and 0xFFFFFFFF
// are plain values.
TZipResult LocateDirectory(TZipSource& source, uint64_t endPos, const unsigned char* end, TDirectoryPlace& place,
                           std::string& why) {
  place = {};
  const bool zip64 = endPos >= kZip64LocatorSize && HasSignature(source, endPos - kZip64LocatorSize, kZip64LocatorSig);
  for (const uint16_t disk : {ZipGet16(end + 4), ZipGet16(end + 6)})
    if (disk != 0 && !(zip64 && disk == kMarker16)) return Refuse(TZipResult::Unsupported, &why, kSplit);
  place.Count = ZipGet16(end + 10);
  place.Size = ZipGet32(end + 12);
  uint64_t offset = ZipGet32(end + 16);
  place.End = endPos;
  if (zip64) {
    const TZipResult read = ReadZip64End(source, endPos - kZip64LocatorSize, place, offset, why);
    if (read != TZipResult::Ok) return read;
  }
  if (place.Size > place.End || offset > place.End - place.Size)
    return Damaged(why, "the central directory runs past its end record");
  if (place.Size == 0 || HasSignature(source, offset, kEntrySig)) {
    place.Start = offset;
    return TZipResult::Ok;
  }
  // Bytes put in front of the archive without adjusting its offsets (a self-extracting stub)
  // shift everything by the gap between the directory's stored end and the end record.
  place.Shift = place.End - place.Size - offset;
  place.Start = offset + place.Shift;
  if (place.Shift > 0 && HasSignature(source, place.Start, kEntrySig)) return TZipResult::Ok;
  return Damaged(why, "no central directory where the end record puts it");
}

// The central directory read ahead in pieces: it may be larger than what memory holds at once.
class TDirectoryReader {
public:
  TDirectoryReader(TZipSource& source, uint64_t start, uint64_t size) : source_(source), start_(start), size_(size) {}
  uint64_t Left() const { return size_ - pos_; }

  // The next n bytes, valid until the next call; false when the directory ends first.
  bool Take(size_t n, const unsigned char*& bytes) {
    if (n > Left()) return false;
    if (pos_ + n > bufferPos_ + buffer_.size()) {
      buffer_.resize(static_cast<size_t>(std::min<uint64_t>(std::max(n, kReadAhead), Left())));
      bufferPos_ = pos_;
      if (!source_.ReadAt(start_ + pos_, buffer_.data(), buffer_.size())) {
        buffer_.clear();
        return false;
      }
    }
    bytes = buffer_.data() + (pos_ - bufferPos_);
    pos_ += n;
    return true;
  }

private:
  TZipSource& source_;
  uint64_t start_, size_, pos_ = 0, bufferPos_ = 0;
  std::vector<unsigned char> buffer_;
};

// Takes the sizes, the offset and the disk from the ZIP64 extra field where the header holds
// their markers, in the field's order. Without the field the markers are plain values.
bool ReadZip64Fields(std::string_view extra, TZipEntry& entry, uint32_t& disk) {
  const bool size = entry.Size == kMarker32, compressed = entry.CompressedSize == kMarker32,
             offset = entry.LocalHeaderOffset == kMarker32, onDisk = disk == kMarker16;
  std::string_view field;
  if (!(size || compressed || offset || onDisk) || !FindZipExtraField(extra, kZip64Field, field)) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(field.data());
  size_t left = field.size();
  auto take = [&](uint64_t& value, size_t width) {
    if (left < width) return false;
    value = width == 8 ? ZipGet64(p) : ZipGet32(p);
    p += width;
    left -= width;
    return true;
  };
  uint64_t diskValue = disk;
  if ((size && !take(entry.Size, 8)) || (compressed && !take(entry.CompressedSize, 8)) ||
      (offset && !take(entry.LocalHeaderOffset, 8)) || (onDisk && !take(diskValue, 4)))
    return false;
  disk = static_cast<uint32_t>(diskValue);
  return true;
}

bool EndsWithSeparator(const std::string& name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// "./", ".//." and the like: a folder entry for the target folder itself.
bool NamesTargetItself(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  return name.find_first_not_of("./\\") == std::string::npos && name.find("..") == std::string::npos;
}

TZipResult ReadEntries(TZipSource& source, const TDirectoryPlace& place, std::vector<TZipEntry>& entries,
                       bool checkPackage, std::string& why) {
  TDirectoryReader reader(source, place.Start, place.Size);
  uint64_t read = 0;
  while (reader.Left() > 0) {
    const unsigned char* d;
    if (!reader.Take(kEntrySize, d) || ZipGet32(d) != kEntrySig)
      return Damaged(why, kDamagedDirectory);
    TZipEntry entry;
    const uint16_t flags = ZipGet16(d + 8);
    entry.Method = ZipGet16(d + 10);
    entry.Crc = ZipGet32(d + 16);
    entry.CompressedSize = ZipGet32(d + 20);
    entry.Size = ZipGet32(d + 24);
    const size_t nameLength = ZipGet16(d + 28), extraLength = ZipGet16(d + 30), commentLength = ZipGet16(d + 32);
    uint32_t disk = ZipGet16(d + 34);
    entry.LocalHeaderOffset = ZipGet32(d + 42);
    const unsigned char* v;
    if (!reader.Take(nameLength + extraLength + commentLength, v))
      return Damaged(why, kDamagedDirectory);
    ++read;
    entry.Name.assign(reinterpret_cast<const char*>(v), nameLength);
    const std::string_view extra(reinterpret_cast<const char*>(v) + nameLength, extraLength);

    std::string name, nameWhy;
    const bool decoded = DecodeZipEntryName(entry.Name, flags, extra, name, &nameWhy);
    auto quoted = [&] { return QuotedZipName(decoded ? name : entry.Name); };
    if (!ReadZip64Fields(extra, entry, disk))
      return Damaged(why, "the ZIP64 field of entry " + quoted() + " is too short");
    if (disk != 0) return Refuse(TZipResult::Unsupported, &why, kSplit);
    if ((flags & kEncryptedFlags) || entry.Method == kAesMethod)
      return Refuse(TZipResult::Unsupported, &why, "encrypted entry " + quoted());
    if (entry.Method != 0 && entry.Method != 8)
      return Refuse(TZipResult::Unsupported, &why,
                    "compression method " + MethodText(entry.Method) + " in entry " + quoted());
    // The entry's header and data lie before the end records.
    if (entry.LocalHeaderOffset > place.End - place.Shift ||
        kLocalHeaderSize > place.End - (entry.LocalHeaderOffset + place.Shift) ||
        entry.CompressedSize > place.End - (entry.LocalHeaderOffset + place.Shift) - kLocalHeaderSize)
      return Damaged(why, "entry " + quoted() + " lies outside the archive");
    // Deflate makes at most 1,032 bytes of one byte: a larger size is damage, and would spoil
    // the totals of the install's progress.
    if (entry.Method == 8 && entry.Size / kMostDeflateRatio > entry.CompressedSize)
      return Damaged(why, "entry " + quoted() + " declares more data than it holds");
    entry.LocalHeaderOffset += place.Shift;
    entry.IsDirectory = EndsWithSeparator(decoded ? name : entry.Name);
    if (entry.IsDirectory && entry.Size != 0)
      return Damaged(why, "folder entry " + quoted() + " holds data");
    if (decoded && entry.IsDirectory && NamesTargetItself(name)) continue;
    if ((!decoded || !CheckZipEntryName(name, entry.RelativePath, &nameWhy)) && checkPackage)
      return Refuse(TZipResult::UnsafeName, &why, "its entry " + quoted() + " " + nameWhy);
    entries.push_back(std::move(entry));
  }
  if (read != place.Count) {
    // Writers without ZIP64 keep the low 16 bits of a larger count; such a directory is whole.
    const bool wrapped = !place.Zip64 && read > place.Count && (read - place.Count) % 65536 == 0;
    if (!wrapped)
      return Refuse(TZipResult::Corrupt, &why,
                    "entry count " + Grouped(place.Count) + " does not match the central directory (" + Grouped(read) +
                        (read == 1 ? " entry)" : " entries)"));
  }
  return TZipResult::Ok;
}

TZipResult ReadDirectory(TZipSource& file, std::vector<TZipEntry>& entries, bool checkPackage, std::string& why) {
  const uint64_t size = file.Size();
  if (size < kEndSize) return Refuse(TZipResult::NotZip, &why, kNoEndRecord);
  // The end record is followed by its comment and perhaps by bytes added after it (a block's
  // padding, junk): the last one in the tail whose directory checks out counts. The tail is read
  // in one go, so the search costs one read however many signatures it holds.
  std::vector<unsigned char> tail(static_cast<size_t>(std::min<uint64_t>(size, kEndSearch)));
  const uint64_t tailPos = size - tail.size();
  if (!file.ReadAt(tailPos, tail.data(), tail.size())) return Refuse(TZipResult::NotZip, &why, kNoEndRecord);
  TCachedSource source(file, tail, tailPos);
  TZipResult first = TZipResult::NotZip;
  why = kNoEndRecord;
  bool found = false;
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (ZipGet32(&tail[i]) != kEndSig || ZipGet16(&tail[i + 20]) > tail.size() - i - kEndSize) continue;
    TDirectoryPlace place;
    std::string placeWhy;
    const TZipResult located = LocateDirectory(source, tailPos + i, &tail[i], place, placeWhy);
    if (located == TZipResult::Ok) {
      const TZipResult read = ReadEntries(source, place, entries, checkPackage, why);
      if (read != TZipResult::Ok || !checkPackage) return read;
      return CheckZipPackage(source, entries, {place.Start, place.Size, place.End}, &why);
    }
    if (!found) {
      // The reason of the last end record stands when none checks out.
      first = located;
      why = placeWhy;
      found = true;
    }
  }
  return first;
}

}  // namespace

TZipResult ReadZipDirectory(TZipSource& source, std::vector<TZipEntry>& entries, bool checkPackage, std::string* why) {
  entries.clear();
  std::string reason;
  const TZipResult result = ReadDirectory(source, entries, checkPackage, reason);
  if (result != TZipResult::Ok) {
    entries.clear();
    if (why) *why = reason;
  }
  return result;
}
