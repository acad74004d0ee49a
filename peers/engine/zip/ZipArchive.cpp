// ZIP archive reading: central directory, entry name checks, inflate with size and CRC checks.
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kEndOfDirectorySig = 0x06054b50;
constexpr uint32_t kDirectoryEntrySig = 0x02014b50;
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr size_t kEndOfDirectorySize = 22;
constexpr size_t kDirectoryEntrySize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kChunk = 256 * 1024;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool EndsWithDotOrBlank(const std::string& part) { return !part.empty() && (part.back() == '.' || part.back() == ' '); }

}  // namespace

bool TZipMemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) return false;
  if (n) std::memcpy(buffer, data_.data() + offset, n);
  return true;
}

bool IsReservedDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const unsigned char digit = static_cast<unsigned char>(base[3]);
  // 0xB9, 0xB2, 0xB3: the superscript digits one, two and three of the ANSI code page.
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

bool CheckZipEntryName(const std::string& name, std::string& relativePath, std::string* why) {
  relativePath.clear();
  auto refuse = [&](const char* reason) {
    relativePath.clear();
    if (why) *why = reason;
    return false;
  };
  constexpr char kOutside[] = "would not land inside the target folder";
  if (name.empty() || name[0] == '/' || name[0] == '\\') return refuse(kOutside);
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ':') return refuse(kOutside);
    if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return refuse("holds a character that Windows file names cannot hold");
  }
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t next = name.find_first_of("/\\", pos);
    if (next == std::string::npos) next = name.size();
    std::string part = name.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;  // "a//b", "./a" and a directory's closing "/"
    if (EndsWithDotOrBlank(part)) return refuse(kOutside);  // "..", "...", "a." and "a " alike
    if (IsReservedDeviceName(part)) return refuse("names a Windows device");
    if (!relativePath.empty()) relativePath += '\\';
    relativePath += part;
  }
  if (relativePath.empty()) return refuse(kOutside);
  return true;
}

const char* ZipResultText(TZipResult result) {
  switch (result) {
    case TZipResult::Ok: return "ok";
    case TZipResult::NotZip: return "not a ZIP archive";
    case TZipResult::Unsupported: return "unsupported ZIP feature (encryption, ZIP64 or compression method)";
    case TZipResult::UnsafeName: return "entry name outside the target folder or of a Windows device";
    case TZipResult::Corrupt: return "damaged ZIP archive";
    case TZipResult::WriteFailed: return "cannot write the extracted file";
    case TZipResult::Stopped: return "stopped";
  }
  return "unknown";
}

TZipResult ReadZipDirectory(TZipSource& source, std::vector<TZipEntry>& entries, bool checkNames, std::string* why) {
  if (why) *why = ZipResultText(TZipResult::Unsupported);
  entries.clear();
  uint64_t size = source.Size();
  if (size < kEndOfDirectorySize) return TZipResult::NotZip;
  // The end record sits in the last 22 + 65535 (comment) bytes.
  uint64_t tailSize = std::min<uint64_t>(size, kEndOfDirectorySize + 65535);
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  if (!source.ReadAt(size - tailSize, tail.data(), tail.size())) return TZipResult::NotZip;
  size_t end = std::string::npos;
  for (size_t i = tail.size() - kEndOfDirectorySize + 1; i-- > 0;) {
    if (Get32(&tail[i]) == kEndOfDirectorySig && i + kEndOfDirectorySize + Get16(&tail[i + 20]) == tail.size()) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return TZipResult::NotZip;
  const unsigned char* e = &tail[end];
  if (Get16(e + 4) != 0 || Get16(e + 6) != 0) return TZipResult::Unsupported;  // multi-disk
  uint16_t count = Get16(e + 10);
  uint32_t dirSize = Get32(e + 12);
  uint32_t dirOffset = Get32(e + 16);
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) return TZipResult::Unsupported;
  uint64_t endOffset = size - tailSize + end;
  if (static_cast<uint64_t>(dirOffset) + dirSize > endOffset) return TZipResult::Corrupt;
  std::vector<unsigned char> dir(dirSize);
  if (!source.ReadAt(dirOffset, dir.data(), dir.size())) return TZipResult::Corrupt;

  std::vector<TZipEntry> found;
  size_t pos = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (dir.size() - pos < kDirectoryEntrySize || Get32(&dir[pos]) != kDirectoryEntrySig) return TZipResult::Corrupt;
    const unsigned char* d = &dir[pos];
    uint16_t flags = Get16(d + 8);
    TZipEntry entry;
    entry.Method = Get16(d + 10);
    entry.Crc = Get32(d + 16);
    entry.CompressedSize = Get32(d + 20);
    entry.Size = Get32(d + 24);
    size_t nameLen = Get16(d + 28), extraLen = Get16(d + 30), commentLen = Get16(d + 32);
    entry.LocalHeaderOffset = Get32(d + 42);
    if (dir.size() - pos - kDirectoryEntrySize < nameLen + extraLen + commentLen) return TZipResult::Corrupt;
    entry.Name.assign(reinterpret_cast<const char*>(d + kDirectoryEntrySize), nameLen);
    pos += kDirectoryEntrySize + nameLen + extraLen + commentLen;
    if (flags & 1) return TZipResult::Unsupported;  // encrypted
    if (entry.CompressedSize == 0xFFFFFFFF || entry.Size == 0xFFFFFFFF || entry.LocalHeaderOffset == 0xFFFFFFFF)
      return TZipResult::Unsupported;  // ZIP64
    if (entry.Method != 0 && entry.Method != 8) return TZipResult::Unsupported;
    if (entry.LocalHeaderOffset + kLocalHeaderSize + entry.CompressedSize > endOffset) return TZipResult::Corrupt;
    entry.IsDirectory = !entry.Name.empty() && (entry.Name.back() == '/' || entry.Name.back() == '\\');
    if (entry.IsDirectory && entry.Size != 0) return TZipResult::Corrupt;
    if (!CheckZipEntryName(entry.Name, entry.RelativePath)) {
      if (checkNames) return TZipResult::UnsafeName;
    }
    found.push_back(std::move(entry));
  }
  entries = std::move(found);
  return TZipResult::Ok;
}

TZipResult ExtractZipEntry(TZipSource& source, const TZipEntry& entry,
                           const std::function<bool(const unsigned char*, size_t)>& sink, std::string* why) {
  if (why) *why = ZipResultText(TZipResult::Corrupt);
  unsigned char header[kLocalHeaderSize];
  if (!source.ReadAt(entry.LocalHeaderOffset, header, sizeof header) || Get32(header) != kLocalHeaderSig)
    return TZipResult::Corrupt;
  uint64_t dataOffset = entry.LocalHeaderOffset + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
  if (dataOffset > source.Size() || entry.CompressedSize > source.Size() - dataOffset) return TZipResult::Corrupt;

  std::vector<unsigned char> in(kChunk), out(kChunk);
  uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  uint64_t produced = 0, consumed = 0;
  auto emit = [&](const unsigned char* p, size_t n) {
    if (n == 0) return true;
    produced += n;
    if (produced > entry.Size) return false;
    crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
    return true;
  };

  if (entry.Method == 0) {
    if (entry.CompressedSize != entry.Size) return TZipResult::Corrupt;
    while (consumed < entry.CompressedSize) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.CompressedSize - consumed));
      if (!source.ReadAt(dataOffset + consumed, in.data(), n)) return TZipResult::Corrupt;
      consumed += n;
      if (!emit(in.data(), n)) return TZipResult::Corrupt;
      if (!sink(in.data(), n)) return TZipResult::Stopped;
    }
  } else {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return TZipResult::Corrupt;
    struct InflateEnd {
      z_stream* z;
      ~InflateEnd() { inflateEnd(z); }
    } guard{&z};
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (z.avail_in == 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.CompressedSize - consumed));
        if (n == 0) return TZipResult::Corrupt;  // compressed data ended early
        if (!source.ReadAt(dataOffset + consumed, in.data(), n)) return TZipResult::Corrupt;
        consumed += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return TZipResult::Corrupt;
      size_t n = out.size() - z.avail_out;
      if (!emit(out.data(), n)) return TZipResult::Corrupt;
      if (n && !sink(out.data(), n)) return TZipResult::Stopped;
    }
  }
  if (produced != entry.Size || crc != entry.Crc) return TZipResult::Corrupt;
  return TZipResult::Ok;
}
