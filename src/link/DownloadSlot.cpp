// TDownloadSlot: the reading and writing of request and proxy-notice slots.
#include "link/DownloadSlot.h"

#include <algorithm>
#include <cstring>

std::string BlockName(uint32_t ClientNumber) {
  return std::string(kBlockNamePrefix) + std::to_string(ClientNumber) + kBlockNameSuffix;
}

std::string ReadSlotText(const char (&Field)[kSlotTextSize]) {
  // memchr stays inside the field; a field without a zero is read as all of it.
  const void* end = std::memchr(Field, 0, kSlotTextSize);
  size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - Field) : kSlotTextSize;
  return std::string(Field, length);
}

void SplitPaths(const std::string& Paths, std::string& VeskPath, std::string& SubPath) {
  size_t at = Paths.find(kPathsSeparator);
  if (at == std::string::npos) {
    VeskPath.clear();
    SubPath = Paths;
    return;
  }
  VeskPath = Paths.substr(0, at);
  SubPath = Paths.substr(at + std::strlen(kPathsSeparator));
}

TDownloadRequest ReadRequest(const TDownloadSlot& Slot) {
  TDownloadRequest request;
  request.Client = Slot.Client;
  request.Flags = Slot.Flags;
  request.URL = ReadSlotText(Slot.URL);
  request.Destination = ReadSlotText(Slot.Destination);
  request.Info = ReadSlotText(Slot.Info);
  SplitPaths(ReadSlotText(Slot.Paths), request.VeskPath, request.SubPath);
  return request;
}

void WriteProxyNotice(TDownloadSlot& Slot, const std::string& Host, int32_t Port) {
  std::memset(&Slot, 0, sizeof Slot);
  Slot.Client = Port;
  size_t length = std::min<size_t>(Host.size(), kProxyHostMax);
  std::memcpy(Slot.URL, Host.data(), length);  // the zero after it is already there
}

TProxyNotice ReadProxyNotice(const TDownloadSlot& Slot) {
  TProxyNotice notice;
  notice.Port = Slot.Client;
  notice.Host = ReadSlotText(Slot.URL);
  return notice;
}

namespace {

bool PutText(char (&Field)[kSlotTextSize], const std::string& Text, const char* Name, std::string& Error) {
  // The manager reads up to the first zero, so a text with a zero inside would arrive cut short.
  if (Text.size() >= static_cast<size_t>(kSlotTextSize) || Text.find('\0') != std::string::npos) {
    Error = std::string(Name) + " must be at most " + std::to_string(kSlotTextSize - 1) +
            " characters without zero bytes (it has " + std::to_string(Text.size()) + ")";
    return false;
  }
  std::memset(Field, 0, kSlotTextSize);
  std::memcpy(Field, Text.data(), Text.size());
  return true;
}

}  // namespace

bool WriteRequest(TDownloadSlot& Slot, const TDownloadRequest& Request, std::string& Error) {
  TDownloadSlot slot{};
  slot.Client = Request.Client;
  slot.Flags = Request.Flags;
  std::string paths = Request.VeskPath + kPathsSeparator + Request.SubPath;
  // The reader splits at the first "::": an install path that holds one, or ends in ":", would
  // come back split elsewhere.
  if (paths.find(kPathsSeparator) != Request.VeskPath.size()) {
    Error = "install path must not hold \"" + std::string(kPathsSeparator) + "\" or end in \":\" (it is \"" +
            Request.VeskPath + "\")";
    return false;
  }
  if (!PutText(slot.URL, Request.URL, "URL", Error) ||
      !PutText(slot.Destination, Request.Destination, "destination", Error) ||
      !PutText(slot.Info, Request.Info, "info text", Error) ||
      !PutText(slot.Paths, paths, "install path and sub-folder", Error))
    return false;
  std::memcpy(&Slot, &slot, sizeof slot);
  return true;
}
