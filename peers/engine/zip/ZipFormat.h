// Little-endian fields, extra fields and local headers of ZIP records, and the reader's way of
// refusing, shared by the reader's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZipArchive.h"

inline constexpr uint32_t kLocalHeaderSig = 0x04034b50;
inline constexpr size_t kLocalHeaderSize = 30;

// Gives why (if asked for) the text, and returns result.
inline TZipResult Refuse(TZipResult result, std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return result;
}

inline uint16_t ZipGet16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ZipGet32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ZipGet64(const unsigned char* p) {
  return ZipGet32(p) | (static_cast<uint64_t>(ZipGet32(p + 4)) << 32);
}

// Finds the extra field with the given id in a header's extra bytes (id, size, data, ...).
// A field whose size runs past the end, and anything after it, is not read.
inline bool FindZipExtraField(std::string_view extra, uint16_t id, std::string_view& data) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t fieldId = ZipGet16(p + pos);
    const size_t size = ZipGet16(p + pos + 2);
    pos += 4;
    if (size > extra.size() - pos) return false;
    if (fieldId == id) {
      data = extra.substr(pos, size);
      return true;
    }
    pos += size;
  }
  return false;
}

// Where the entry's data starts: after its local header, with the name and extra field lengths
// that header gives (the central directory's sizes count for everything else). False, with why
// (if given) "its local header is missing", when there is no local header at its offset.
bool ZipEntryDataOffset(TZipSource& source, const TZipEntry& entry, uint64_t& dataOffset, std::string* why);
