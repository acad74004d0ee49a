// Streams: byte streams over memory and files.
#include "base/Streams.h"

#include <algorithm>
#include <cstring>

int64_t TStream::Size() {
  // Seeks to the end to learn the size, then back to where it was, so the position is unchanged
  // afterwards.
  int64_t position = Position();
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

int64_t TStream::Remaining() {
  int64_t position = Position();
  int64_t size = Size();
  // A position past the end, which TCustomMemoryStream::Seek allows, gives 0 rather than a
  // negative count.
  return size > position ? size - position : 0;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 never calls Read, so it never raises, even on an exhausted stream.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // A count of 0 means the whole source: it is rewound and its full size is copied, whatever its
    // position was.
    source.SetPosition(0);
    count = source.Size();
  }
  uint8_t buffer[65536];
  int64_t left = count;
  // Moves at most 64 KiB at a time through a stack buffer: 150000 bytes go as 65536, 65536 and
  // 18928; a short read or write raises partway, leaving the destination partly written.
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    left -= n;
  }
  return count;
}

void TCustomMemoryStream::SetPointer(uint8_t* memory, int64_t size) {
  memory_ = memory;
  size_ = size;
}

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // At or past the end a read moves nothing and returns 0.
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TCustomMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
  int64_t target = base + offset;
  // A target before the start is ignored and the position stays: with size 10, Seek(-3, soEnd)
  // gives 7, while Seek(-20, soCurrent) returns the old position.
  if (target >= 0) position_ = target;
  return position_;
}

TMemoryStream::TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  // Points the base at the vector only after it has been moved in, so memory_ refers to bytes this
  // stream owns.
  SetPointer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = position_ + count;
  // Growth goes through SetSize, which also re-points memory_ at the possibly moved vector;
  // writing 4 bytes at position 8 of a 5-byte stream gives size 12, and bytes 5 to 7 read as 0.
  if (end > size_) SetSize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

void TMemoryStream::SetSize(int64_t size) {
  // A negative size becomes 0.
  bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  SetPointer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
  // Keeps the position within the new size after shrinking.
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  SetSize(0);
  position_ = 0;
}

namespace {

// Uses 64-bit seek and tell calls so that offsets past 2 GiB are not cut down to a 32-bit long.
int SeekFile(std::FILE* file, int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, offset, whence);
#else
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

int64_t TellFile(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) {
  // "w+b" creates or empties the file and also allows reading it back.
  file_ = std::fopen(fileName.c_str(), mode == TFileMode::fmOpenRead ? "rb" : "w+b");
  if (!file_) {
    throw EFOpenError(std::string(mode == TFileMode::fmOpenRead ? "Cannot open file \"" : "Cannot create file \"") +
                      fileName + "\"");
  }
}

// The file is never null here, since the constructor raises when it does not open.
TFileStream::~TFileStream() { std::fclose(file_); }

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  SeekFile(file_, offset, whence);
  // Returns the position reported after the seek, so a failed seek gives back the unchanged
  // position.
  return TellFile(file_);
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  // The size comes from seeking to the end; an empty file yields an empty vector, and a short read
  // raises EReadError.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}
