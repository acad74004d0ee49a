// ZIP archive reading: the memory source, the result texts, and inflating one entry with its
// size and CRC checked.
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ZipFormat.h"

namespace {

// Pieces well below zlib's 32-bit counts, so entries above 4 GiB pass through in turns.
constexpr size_t kChunk = 256 * 1024;

}  // namespace

// The bounds test compares n with the bytes left after offset, so offset + n is never formed and
// cannot wrap. For example, with 100 bytes, offset 90 and n 20 is refused because 20 > 10. A
// zero-length read at offset == size succeeds, and memcpy is skipped for n == 0.
bool TZipMemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) return false;
  if (n) std::memcpy(buffer, data_.data() + offset, n);
  return true;
}

bool ZipEntryDataOffset(TZipSource& source, const TZipEntry& entry, uint64_t& dataOffset, std::string* why) {
  unsigned char header[kLocalHeaderSize];
  if (!source.ReadAt(entry.LocalHeaderOffset, header, sizeof header) || ZipGet32(header) != kLocalHeaderSig) {
    if (why) *why = "its local header is missing";
    return false;
  }
  // The offset comes from the local header's own name length (at 26) and extra length (at 28),
  // which may differ from the central directory's. For example, a header at 1000 with a 5-byte
  // name and 9 extra bytes gives data at 1000 + 30 + 5 + 9 = 1044. The offset is not checked
  // against the source here; ExtractZipEntry does that next.
  dataOffset = entry.LocalHeaderOffset + kLocalHeaderSize + ZipGet16(header + 26) + ZipGet16(header + 28);
  return true;
}

const char* ZipResultText(TZipResult result) {
  switch (result) {
    case TZipResult::Ok: return "ok";
    case TZipResult::NotZip: return "not a ZIP archive";
    case TZipResult::Unsupported: return "unsupported ZIP feature (encryption, compression method or split archive)";
    case TZipResult::UnsafeName:
      return "entry name that does not decode, lies outside the target folder, names a Windows device or "
             "is one path with another entry";
    case TZipResult::Corrupt: return "damaged ZIP archive";
    case TZipResult::WriteFailed: return "cannot write the extracted file";
    case TZipResult::Stopped: return "stopped";
  }
  return "unknown";
}

TZipResult ExtractZipEntry(TZipSource& source, const TZipEntry& entry,
                           const std::function<bool(const unsigned char*, size_t)>& sink, std::string* why) {
  constexpr TZipResult kCorrupt = TZipResult::Corrupt;
  uint64_t dataOffset = 0;
  if (!ZipEntryDataOffset(source, entry, dataOffset, why)) return kCorrupt;
  // This is written as a subtraction from Size(), so dataOffset + CompressedSize cannot overflow.
  if (dataOffset > source.Size() || entry.CompressedSize > source.Size() - dataOffset)
    return Refuse(kCorrupt, why, "its data runs past the end of the archive");

  // Buffers no larger than the entry needs: a package of many small files would otherwise clear
  // half a megabyte per file. The output has room for one byte more than the size, so inflate
  // reaches the stream's end in it.
  std::vector<unsigned char> in(static_cast<size_t>(std::clamp<uint64_t>(entry.CompressedSize, 1, kChunk)));
  // For example, Size 100 gives a 101-byte output buffer, and CompressedSize 40 gives a 40-byte
  // input buffer. Anything above kChunk is capped.
  std::vector<unsigned char> out(static_cast<size_t>(std::clamp<uint64_t>(entry.Size + 1, 1, kChunk)));
  uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  uint64_t produced = 0, consumed = 0;
  // emit runs before sink on every piece. Once the running total passes entry.Size it fails before
  // the CRC or sink sees those bytes, so sink never receives more than Size bytes.
  auto emit = [&](const unsigned char* p, size_t n) {
    if (n == 0) return true;
    produced += n;
    if (produced > entry.Size) return false;
    crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
    return true;
  };
  constexpr char kLonger[] = "its data is longer than its size";
  constexpr char kUnread[] = "its data cannot be read";

  if (entry.Method == 0) {
    // Stored data is copied as is, so any difference between the two sizes is damage.
    if (entry.CompressedSize != entry.Size) return Refuse(kCorrupt, why, "its stored and unpacked sizes differ");
    while (consumed < entry.CompressedSize) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), entry.CompressedSize - consumed));
      if (!source.ReadAt(dataOffset + consumed, in.data(), n)) return Refuse(kCorrupt, why, kUnread);
      consumed += n;
      if (!emit(in.data(), n)) return Refuse(kCorrupt, why, kLonger);
      if (!sink(in.data(), n)) return Refuse(TZipResult::Stopped, why, "stopped");
    }
  } else {
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or trailer, which is how ZIP
    // stores method 8 data.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Refuse(kCorrupt, why, "cannot start inflating it");
    struct InflateEnd {
      z_stream* z;
      ~InflateEnd() { inflateEnd(z); }
    } guard{&z};
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      // Input is refilled only once inflate has used all of it. A zero-length refill means the
      // compressed size is used up before Z_STREAM_END.
      if (z.avail_in == 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), entry.CompressedSize - consumed));
        if (n == 0) return Refuse(kCorrupt, why, "its compressed data ends early");
        if (!source.ReadAt(dataOffset + consumed, in.data(), n)) return Refuse(kCorrupt, why, kUnread);
        consumed += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      // The output buffer is reused each round, so sink must take its bytes before the next
      // inflate call.
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      // Every other code, Z_BUF_ERROR and Z_DATA_ERROR among them, is refused as damage.
      if (rc != Z_OK && rc != Z_STREAM_END) return Refuse(kCorrupt, why, "its compressed data is damaged");
      size_t n = out.size() - z.avail_out;
      if (!emit(out.data(), n)) return Refuse(kCorrupt, why, kLonger);
      // A round may consume input and produce nothing; sink is not called for such empty pieces.
      if (n && !sink(out.data(), n)) return Refuse(TZipResult::Stopped, why, "stopped");
    }
  }
  if (produced != entry.Size) return Refuse(kCorrupt, why, "its data is shorter than its size");
  // The CRC is checked against the central directory's value only after all bytes have been
  // counted.
  if (crc != entry.Crc) return Refuse(kCorrupt, why, "its data fails the CRC check");
  return TZipResult::Ok;
}
