// ZIP archive reading: the central directory (ZIP64 too), entry names decoded to UTF-8 and
// checked, and inflating one entry (stored or deflated) with its size and CRC checked. Used by
// the engine's install step and by the installer program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Random-access bytes of an archive.
class TZipSource {
public:
  virtual ~TZipSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they are not there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
};

class TZipMemorySource : public TZipSource {
public:
  explicit TZipMemorySource(std::vector<unsigned char> data) : data_(std::move(data)) {}
  uint64_t Size() const override { return data_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;

private:
  std::vector<unsigned char> data_;
};

struct TZipEntry {
  std::string Name;          // the raw bytes stored in the archive
  // The decoded name as a path below the target in UTF-8 (always valid UTF-8), folders joined
  // by "\"; checked unless ReadZipDirectory was told not to, and then empty for a refused name.
  // Windows code converts it with MultiByteToWideChar(CP_UTF8).
  std::string RelativePath;
  bool IsDirectory = false;
  uint16_t Method = 0;       // 0 stored, 8 deflated
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t LocalHeaderOffset = 0;
};

// UnsafeName also stands for a name that does not decode and for entries that are one path on
// Windows; Unsupported for encryption, a compression method other than stored and deflated, and
// split archives; Corrupt also for entries whose data overlaps.
enum class TZipResult { Ok, NotZip, Unsupported, UnsafeName, Corrupt, WriteFailed, Stopped };
// One text per result; the why texts below name the cause itself.
const char* ZipResultText(TZipResult result);

// Reads the central directory (ZIP64 too; also with a stub in front, or with bytes after the end
// record: the end record must begin within the source's last 1 MiB) until its size is used up, and decodes every entry name (UTF-8 when the entry says so,
// else the Unicode path field whose CRC matches the name, else valid non-ASCII UTF-8 as UTF-8
// and everything else as code page 437). Folder entries that name the target itself ("./") are
// left out. With checkPackage, as for an install, every decoded name must pass CheckZipEntryName
// and the package as a whole CheckZipPackage (ZipPackageCheck.h). On failure entries
// is empty and why (if given) receives a text that names the cause and completes "The package
// ... is refused: ", such as "split archive", "encrypted entry \"a.txt\"", "compression method
// 12 (bzip2) in entry \"a.txt\"", "entry count 4 does not match the central directory (65,540
// entries)", for a name "its entry \"a/con\" names a Windows device", or for the whole "its
// entries \"É.txt\" and \"é.txt\" are one file on Windows". It is UTF-8; stored bytes that are
// not are written as \xNN.
TZipResult ReadZipDirectory(TZipSource& source, std::vector<TZipEntry>& entries, bool checkPackage = true,
                            std::string* why = nullptr);

// Inflates one entry, handing its bytes to sink in order (sink returns false to stop). The
// size and CRC are checked at the end. On failure why (if given) receives the cause, without
// the entry's name: "its data fails the CRC check", "stopped"...
TZipResult ExtractZipEntry(TZipSource& source, const TZipEntry& entry,
                           const std::function<bool(const unsigned char*, size_t)>& sink,
                           std::string* why = nullptr);
