// TDownloadSlot: the layout of a client's shared block and the reading and writing of its slots.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int32_t kSlotTextSize = 1025;  // one text field, its terminating zero included
inline constexpr int32_t kSlotSize = 4120;
inline constexpr int32_t kBlockSize = 2 * kSlotSize;
inline constexpr int32_t kNoticeSlot = 0;   // manager to client: proxy notices
inline constexpr int32_t kRequestSlot = 1;  // client to manager: download requests
inline constexpr char kBlockNamePrefix[] = "VeskDownloadSharedMemoryFile";
inline constexpr char kBlockNameSuffix[] = ".mem";
// A proxy notice carries at most this many host characters, then a zero.
inline constexpr int32_t kProxyHostMax = kSlotTextSize - 1;
// Separates the host-product install path from the sub-folder in Paths.
inline constexpr char kPathsSeparator[] = "::";

// One slot as both sides see it: little-endian, single-byte ANSI texts, no padding of its own.
struct TDownloadSlot {
  int32_t Client;        // request: value of the client's choosing; proxy notice: the port
  uint32_t Flags;        // request: download flags
  uint8_t Reserved[8];   // not used by the manager
  char URL[kSlotTextSize];          // proxy notice: the host
  char Destination[kSlotTextSize];
  char Info[kSlotTextSize];
  char Paths[kSlotTextSize];        // install path and sub-folder joined by "::"
  uint8_t Padding[4];
};

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(TDownloadSlot) == kSlotSize);
static_assert(offsetof(TDownloadSlot, Client) == 0);
static_assert(offsetof(TDownloadSlot, Flags) == 4);
static_assert(offsetof(TDownloadSlot, Reserved) == 8);
static_assert(offsetof(TDownloadSlot, URL) == 16);
static_assert(offsetof(TDownloadSlot, Destination) == 1041);
static_assert(offsetof(TDownloadSlot, Info) == 2066);
static_assert(offsetof(TDownloadSlot, Paths) == 3091);
static_assert(offsetof(TDownloadSlot, Padding) == 4116);

// The whole block of one client: slot 0 at byte 0, slot 1 at byte 4120.
struct TDownloadBlock {
  TDownloadSlot Slots[2];
};
static_assert(sizeof(TDownloadBlock) == kBlockSize);

// A request as read out of slot 1.
struct TDownloadRequest {
  int32_t Client = 0;
  uint32_t Flags = 0;
  std::string URL;
  std::string Destination;
  std::string Info;
  std::string VeskPath;  // host-product install path, the part of Paths before the first "::"
  std::string SubPath;   // install sub-folder, everything after it (all of Paths without "::")
};

// A proxy notice as read out of slot 0.
struct TProxyNotice {
  std::string Host;
  int32_t Port = 0;
};

// Name of the block of client number n: "VeskDownloadSharedMemoryFile" n ".mem".
std::string BlockName(uint32_t ClientNumber);

// The text of a field up to its first zero byte; all 1025 bytes when it has none.
std::string ReadSlotText(const char (&Field)[kSlotTextSize]);

// Splits Paths at its first "::"; without one, VeskPath is empty and SubPath is all of it.
void SplitPaths(const std::string& Paths, std::string& VeskPath, std::string& SubPath);

// Reads a request. Pass a private copy of the slot: the shared one can change while it is read.
TDownloadRequest ReadRequest(const TDownloadSlot& Slot);

// Zero-fills the slot, then writes the port at offset 0 and at most 1024 host characters at 16.
void WriteProxyNotice(TDownloadSlot& Slot, const std::string& Host, int32_t Port);
TProxyNotice ReadProxyNotice(const TDownloadSlot& Slot);

// Writes a complete request (the client's side). Every text must fit its field with its zero,
// and Paths is written as VeskPath "::" SubPath, so VeskPath may not hold "::" nor end in ":";
// false and a message in Error when one does not.
bool WriteRequest(TDownloadSlot& Slot, const TDownloadRequest& Request, std::string& Error);
