// ZIP archive reading: the central directory, entry name checks, and inflating one entry
// (stored or deflated) with its size and CRC checked. Used by the engine's install step and by
// the installer program.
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
  std::string Name;          // as stored in the archive
  std::string RelativePath;  // checked path below the target, folders joined by "\"
  bool IsDirectory = false;
  uint16_t Method = 0;       // 0 stored, 8 deflated
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t LocalHeaderOffset = 0;
};

// Checks an entry name and gives the path below the target folder ("/" and "\" both separate
// folders; "." folders are dropped). Refused: empty names, absolute paths, drive letters, any
// ":", ".." and other folder names ending in a dot or a blank (Windows strips those), control
// characters, the characters < > " | ? *, and names of Windows devices in any folder. When
// refused, why (if given) receives a short reason: "... is refused: its entry "x" " + why.
bool CheckZipEntryName(const std::string& name, std::string& relativePath, std::string* why = nullptr);

// True for a file or folder name that Windows opens as a device wherever it stands: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the superscript digits 1-3 of the
// ANSI code page), in any letter case, bare or with an extension ("nul.txt", "Com1.tar.gz"),
// also with blanks before the extension ("NUL .txt").
bool IsReservedDeviceName(const std::string& part);

enum class TZipResult { Ok, NotZip, Unsupported, UnsafeName, Corrupt, WriteFailed, Stopped };
const char* ZipResultText(TZipResult result);

// Reads the central directory; with checkNames every entry name must pass CheckZipEntryName.
// On failure entries is empty.
TZipResult ReadZipDirectory(TZipSource& source, std::vector<TZipEntry>& entries, bool checkNames = true);

// Inflates one entry, handing its bytes to sink in order (sink returns false to stop). The
// size and CRC are checked at the end.
TZipResult ExtractZipEntry(TZipSource& source, const TZipEntry& entry,
                           const std::function<bool(const unsigned char*, size_t)>& sink);
