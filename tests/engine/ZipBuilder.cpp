// ZIP archives made in memory for the reader's tests.
#include "ZipBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace {

// Written in a 32-bit field in place of a value that is kept in the ZIP64 extra field.
constexpr uint32_t kMarker32 = 0xFFFFFFFF;

// Little-endian, keeping only the low two bytes: Put16(out, 0x12345) writes the bytes 45 23.
void Put16(std::string& out, uint64_t value) {
  for (int i = 0; i < 2; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Put32(std::string& out, uint64_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// zlib's CRC-32 started from 0, the value that a ZIP header stores.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Raw deflate: negative window bits leave out the zlib header and checksum, as method 8 entries
// hold bare deflate data. The output is sized by deflateBound, so one Z_FINISH call ends the
// stream, and any other result throws after deflateEnd.
std::string Deflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// The fixed start of both headers from "version needed" on.
void PutCommon(std::string& out, const TZipRecord& r) {
  // Both sizes become markers only with kZip64Sizes. Any ZIP64 flag raises "version needed" to 45;
  // otherwise it is 20.
  const bool sizes = r.Zip64 & kZip64Sizes;
  Put16(out, r.Zip64 ? 45 : 20);
  Put16(out, r.Flags);
  Put16(out, r.Method);
  Put32(out, 0x00210000);  // 1980-01-01 00:00
  Put32(out, r.Crc);
  Put32(out, sizes ? kMarker32 : r.CompressedSize);
  Put32(out, sizes ? kMarker32 : r.Size);
  Put16(out, r.Name.size());
}

}  // namespace

// The field header is the id and then the data size, each 16 bits and little-endian.
std::string ExtraField(uint16_t id, const std::string& data) {
  std::string out;
  Put16(out, id);
  Put16(out, data.size());
  return out + data;
}

// The data is the version byte, the CRC-32 of crcOf and then the UTF-8 name. A crcOf that differs
// from the stored name gives a CRC that does not match that name.
std::string UnicodePathField(const std::string& crcOf, const std::string& utf8, uint8_t version) {
  std::string data(1, static_cast<char>(version));
  Put32(data, Crc(crcOf));
  return ExtraField(0x7075, data + utf8);
}

void AppendLocalHeader(std::string& out, const TZipRecord& r) {
  std::string extra;
  // In a local header the ZIP64 field carries both sizes, the uncompressed one first. It is
  // written only with kZip64Sizes, because the offset is not part of this header.
  if (r.Zip64 & kZip64Sizes) {
    std::string sizes;
    Put64(sizes, r.Size);
    Put64(sizes, r.CompressedSize);
    extra = ExtraField(0x0001, sizes);
  }
  Put32(out, 0x04034b50);
  PutCommon(out, r);
  Put16(out, extra.size());
  out += r.Name;
  out += extra;
}

void AppendCentralHeader(std::string& out, const TZipRecord& r) {
  std::string extra;
  if (r.Zip64) {
    // Only the values whose fields hold markers, in this order.
    std::string values;
    if (r.Zip64 & kZip64Sizes) {
      Put64(values, r.Size);
      Put64(values, r.CompressedSize);
    }
    if (r.Zip64 & kZip64Offset) Put64(values, r.Offset);
    extra = ExtraField(0x0001, values);
  }
  extra += r.Extra;
  Put32(out, 0x02014b50);
  Put16(out, 0x031E);  // made by: Unix, 3.0
  PutCommon(out, r);
  Put16(out, extra.size());
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, 0);  // external attributes
  // The offset is counted from the first local header, so any stub bytes are not included.
  Put32(out, (r.Zip64 & kZip64Offset) ? kMarker32 : r.Offset);
  out += r.Name;
  out += extra;
}

std::string EndRecords(const TZipEnd& end, uint64_t position) {
  std::string out;
  if (end.Zip64) {
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, end.Disk);
    Put32(out, end.Disk);
    Put64(out, end.Count);
    Put64(out, end.Count);
    Put64(out, end.DirSize);
    Put64(out, end.DirOffset);
    // The locator gives the disk with the ZIP64 end record, where that record starts (position),
    // and the number of disks, one more than Disk.
    Put32(out, 0x07064b50);
    Put32(out, end.Disk);
    Put64(out, position);
    Put32(out, end.Disk + 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, end.Disk);
  Put16(out, end.Disk);
  // Without ZIP64 the count keeps only its low 16 bits, and Put32 keeps only the low 32 bits of
  // the size and offset.
  Put16(out, end.Zip64 ? 0xFFFF : end.Count & 0xFFFF);
  Put16(out, end.Zip64 ? 0xFFFF : end.Count & 0xFFFF);
  Put32(out, end.Zip64 ? kMarker32 : end.DirSize);
  Put32(out, end.Zip64 ? kMarker32 : end.DirOffset);
  Put16(out, end.Comment.size());
  return out + end.Comment;
}

// Writes the local headers with their data, then the central directory, then the end records.
// Offsets count from the first local header, so stub bytes shift everything unaccounted. The 64
// bytes per file only size the reserves.
std::string BuildZip(const std::vector<TZipFile>& files, const TZipLayout& layout) {
  std::string body, directory;
  size_t bytes = 0;
  for (const TZipFile& file : files) bytes += file.Name.size() + file.Data.size() + 64;
  body.reserve(bytes);
  directory.reserve(bytes);
  for (const TZipFile& file : files) {
    TZipRecord record;
    record.Name = file.Name;
    record.Flags = file.Flags;
    record.Method = file.Method;
    record.Crc = Crc(file.Data);
    // Method 8 is deflated. Any other method keeps the data as given, while the header still names
    // that method.
    const std::string stored = file.Method == 8 ? Deflate(file.Data) : file.Data;
    record.CompressedSize = stored.size();
    record.Size = file.Data.size();
    record.Offset = body.size();
    record.Extra = file.Extra;
    record.Zip64 = file.Zip64;
    AppendLocalHeader(body, record);
    body += stored;
    AppendCentralHeader(directory, record);
  }
  TZipEnd end;
  // A layout count replaces the real number of entries in the end records only; the directory
  // still holds every file.
  end.Count = layout.CountWritten.value_or(files.size());
  end.DirSize = directory.size();
  end.DirOffset = body.size();
  end.Zip64 = layout.HasZip64End;
  end.Disk = layout.DiskNumber;
  end.Comment = layout.CommentText;
  std::string zip = layout.StubBytes;
  zip.reserve(zip.size() + body.size() + directory.size() + 200 + layout.CommentText.size() +
              layout.TrailingBytes.size());
  zip += body;
  zip += directory;
  zip += EndRecords(end, body.size() + directory.size());
  return zip + layout.TrailingBytes;
}

std::string SharedDataZip() {
  static const char kBytes[] =
      "\x50\x4B\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x27\xDA\xEC\x37\x05\x00\x00\x00\x05\x00"
      "\x00\x00\x05\x00\x00\x00\x61\x2E\x74\x78\x74\x74\x65\x78\x74\x0A\x50\x4B\x01\x02\x1E\x03\x14\x00"
      "\x00\x00\x00\x00\x00\x00\x21\x00\x27\xDA\xEC\x37\x05\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x61\x2E\x74\x78\x74\x50\x4B\x01\x02\x1E"
      "\x03\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x27\xDA\xEC\x37\x05\x00\x00\x00\x05\x00\x00\x00\x05"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x62\x2E\x74\x78\x74\x50\x4B"
      "\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00\x66\x00\x00\x00\x28\x00\x00\x00\x00\x00";
  // sizeof counts the literal's terminating NUL, which is dropped here. The explicit length keeps
  // the embedded zero bytes, where a C-string constructor would stop.
  return std::string(kBytes, sizeof kBytes - 1);
}

namespace {

// The entry that the directory gives for a record.
TZipEntry EntryOf(const TZipRecord& record) {
  TZipEntry entry;
  entry.Name = entry.RelativePath = record.Name;
  entry.Method = record.Method;
  entry.Crc = record.Crc;
  entry.CompressedSize = record.CompressedSize;
  entry.Size = record.Size;
  entry.LocalHeaderOffset = record.Offset;
  return entry;
}

}  // namespace

TLargeZipSource::TLargeZipSource(uint64_t bigSize) : bigSize_(bigSize), block_(Pattern(65521)) {
  // The pattern repeats every 65,521 bytes, a length that does not divide 2^32: data read from
  // an offset cut to 32 bits differs and fails the CRC.
  const uint32_t blockCrc = Crc(block_);
  // Example: a bigSize of 5,368,709,120 gives 81,938 whole blocks and a rest of 49,422 bytes. The
  // CRC of the whole blocks is chained with an operator for appending one block's length, without
  // reading any data.
  const uint64_t whole = bigSize / block_.size();
  const size_t rest = static_cast<size_t>(bigSize % block_.size());
  const uLong appendBlock = crc32_combine_gen(static_cast<z_off_t>(block_.size()));
  uint32_t crc = 0;
  for (uint64_t i = 0; i < whole; ++i) crc = static_cast<uint32_t>(crc32_combine_op(crc, blockCrc, appendBlock));

  TZipRecord big;
  big.Name = "big.bin";
  big.Crc = crc32_combine(crc, Crc(block_.substr(0, rest)), static_cast<z_off_t>(rest));
  big.CompressedSize = big.Size = bigSize;
  // Offset stays 0, because the big entry's local header starts the archive, yet the offset is
  // still written as a marker.
  big.Zip64 = kZip64Sizes | kZip64Offset;
  AppendLocalHeader(head_, big);
  big_ = EntryOf(big);

  TZipRecord after;
  after.Name = "after.txt";
  after.Crc = Crc(kAfterText);
  after.CompressedSize = after.Size = std::strlen(kAfterText);
  after.Offset = head_.size() + bigSize;
  after.Zip64 = kZip64Offset;
  AppendLocalHeader(tail_, after);
  tail_ += kAfterText;
  after_ = EntryOf(after);

  TZipEnd end;
  end.Count = 2;
  end.DirOffset = head_.size() + bigSize + tail_.size();
  std::string directory;
  AppendCentralHeader(directory, big);
  AppendCentralHeader(directory, after);
  end.DirSize = directory.size();
  end.Zip64 = true;
  // The ZIP64 end record follows the directory directly, at the position that its locator gives.
  tail_ += directory + EndRecords(end, end.DirOffset + end.DirSize);
}

bool TLargeZipSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > Size() || n > Size() - offset) return false;
  auto* out = static_cast<char*>(buffer);
  // Serves the range from three regions in turn: head_, the repeated pattern and tail_. Each pass
  // copies up to the end of the current region or block.
  while (n > 0) {
    const char* from;
    uint64_t piece;
    if (offset < head_.size()) {
      from = head_.data() + offset;
      piece = head_.size() - offset;
    } else if (offset - head_.size() < bigSize_) {
      // Example: an offset of head_.size() + 65,520 gives at = 65,520 and a piece of one byte. The
      // next pass then starts at the beginning of the block.
      const uint64_t at = (offset - head_.size()) % block_.size();
      from = block_.data() + at;
      piece = std::min<uint64_t>(block_.size() - at, head_.size() + bigSize_ - offset);
    } else {
      const uint64_t at = offset - head_.size() - bigSize_;
      from = tail_.data() + at;
      piece = tail_.size() - at;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(piece, n));
    std::memcpy(out, from, take);
    out += take;
    offset += take;
    n -= take;
  }
  return true;
}

std::string DeepZipName(size_t levels) {
  std::string name;
  name.reserve(levels * 2);
  // A levels value of 3 gives "a/a/a", which is 2 × levels - 1 bytes.
  for (size_t i = 0; i < levels; ++i) name += i ? "/a" : "a";
  return name;
}

std::string FakeTailZip(const std::vector<TZipFile>& files) {
  const std::string zip = BuildZip(files);
  constexpr size_t kEndSize = 22, kSearch = 1024 * 1024;
  // (1,048,576 - 22) / 22 gives 47,661 fake records, or 1,048,542 bytes, so the real end record
  // still lies within the last 1 MiB.
  const size_t fakes = (kSearch - kEndSize) / kEndSize;
  std::string tail;
  tail.reserve(fakes * kEndSize);
  // The real directory's offset, from the end record.
  const auto byte = [&](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(zip[at])); };
  // BuildZip without a comment puts the end record in the last 22 bytes, and bytes 16 to 19 of it
  // hold the little-endian directory offset.
  const size_t at = zip.size() - kEndSize + 16;
  const uint64_t directory = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
  for (size_t i = 0; i < fakes; ++i) {
    TZipEnd end;
    end.Count = 1;
    // 46 is the fixed length of a central header with an empty name.
    end.DirSize = 46;
    // Spread over the entries before the directory, never at its start.
    end.DirOffset = directory > 1 ? 1 + (i * 7919) % (directory - 1) : 0;
    tail += EndRecords(end, zip.size() + tail.size());
  }
  return zip + tail;
}

std::string ManyEntriesZip(size_t count) {
  std::vector<TZipFile> files;
  files.reserve(count);
  char name[32];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "e/%05zu", i);
    // Empty stored data with flag bit 11, the UTF-8 flag.
    files.emplace_back(name, "", 0, 1 << 11);
  }
  return BuildZip(files);
}
