// Fuzz target: a request slot as a client leaves it in shared memory, and the slot's writers.
// Beyond "no crash" it checks:
// - any bytes read as a request or a proxy notice: each text is its own field's bytes up to the
//   field's first zero (all of the field without one), and the paths are that field's text split
//   at its first "::";
// - a request written from fuzzed fields reads back as exactly those fields when the writer takes
//   it, and the writer refuses it exactly when a text does not fit its field with its zero, holds a
//   zero, or the install path would be split elsewhere; a refused write leaves the slot as it was;
// - a proxy notice written from a fuzzed host and port reads back with the host cut as the writer
//   cuts it (1,024 characters, then up to a zero inside), and nothing else of the slot is set.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/DownloadSlot.h"

namespace {

constexpr size_t kField = kSlotTextSize;

// The text a field holds, from the slot's raw bytes at the field's offset.
std::string FieldText(const uint8_t* slot, size_t offset) {
  const char* field = reinterpret_cast<const char*>(slot) + offset;
  size_t length = 0;
  while (length < kField && field[length] != 0) ++length;
  return std::string(field, length);
}

void CheckReader(const uint8_t* data, size_t size) {
  uint8_t raw[sizeof(TDownloadSlot)] = {};
  std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
  TDownloadSlot slot;
  std::memcpy(&slot, raw, sizeof slot);
  const TDownloadRequest request = ReadRequest(slot);
  int32_t client;
  uint32_t flags;
  std::memcpy(&client, raw, 4);
  std::memcpy(&flags, raw + 4, 4);
  if (request.Client != client || request.Flags != flags) std::abort();
  if (request.URL != FieldText(raw, 16) || request.Destination != FieldText(raw, 16 + kField) ||
      request.Info != FieldText(raw, 16 + 2 * kField))
    std::abort();
  const std::string paths = FieldText(raw, 16 + 3 * kField);
  const size_t separator = paths.find("::");
  if (separator == std::string::npos ? !request.VeskPath.empty() || request.SubPath != paths
                                     : request.VeskPath != paths.substr(0, separator) ||
                                           request.SubPath != paths.substr(separator + 2))
    std::abort();
  const TProxyNotice notice = ReadProxyNotice(slot);
  if (notice.Port != client || notice.Host != FieldText(raw, 16)) std::abort();
}

// A text of a fuzzed length up to a little past the field, so that the limits are reached often:
// some fuzzed bytes, then one fuzzed byte repeated.
std::string TextFrom(FuzzedDataProvider& in) {
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, kField + 4);
  std::string text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, length));
  const char fill = static_cast<char>(in.ConsumeIntegralInRange<int>('0', 'z'));
  text.resize(length, fill);
  return text;
}

bool Fits(const std::string& text) { return text.size() < kField && text.find('\0') == std::string::npos; }

void CheckRequestWriter(FuzzedDataProvider& in) {
  TDownloadRequest request;
  request.Client = in.ConsumeIntegral<int32_t>();
  request.Flags = in.ConsumeIntegral<uint32_t>();
  request.URL = TextFrom(in);
  request.Destination = TextFrom(in);
  request.Info = TextFrom(in);
  request.VeskPath = in.ConsumeBool() ? std::string() : TextFrom(in);
  request.SubPath = TextFrom(in);
  const std::string paths = request.VeskPath + "::" + request.SubPath;
  const bool splitsRight = paths.find("::") == request.VeskPath.size();
  const bool fits = Fits(request.URL) && Fits(request.Destination) && Fits(request.Info) && Fits(paths) && splitsRight;

  TDownloadSlot slot;
  std::memset(&slot, 0x5A, sizeof slot);
  std::string error;
  if (!WriteRequest(slot, request, error)) {
    if (fits || error.empty()) std::abort();
    for (size_t i = 0; i < sizeof slot; ++i)
      if (reinterpret_cast<const uint8_t*>(&slot)[i] != 0x5A) std::abort();  // left as it was
    return;
  }
  if (!fits) std::abort();
  const TDownloadRequest back = ReadRequest(slot);
  if (back.Client != request.Client || back.Flags != request.Flags || back.URL != request.URL ||
      back.Destination != request.Destination || back.Info != request.Info || back.VeskPath != request.VeskPath ||
      back.SubPath != request.SubPath)
    std::abort();
}

void CheckNoticeWriter(FuzzedDataProvider& in) {
  const int32_t port = in.ConsumeIntegral<int32_t>();
  const std::string host = TextFrom(in);
  TDownloadSlot slot;
  std::memset(&slot, 0x5A, sizeof slot);
  WriteProxyNotice(slot, host, port);
  std::string expected = host.substr(0, kField - 1);
  expected = expected.substr(0, expected.find('\0'));
  const TProxyNotice notice = ReadProxyNotice(slot);
  if (notice.Port != port || notice.Host != expected) std::abort();
  // Past the port, only the host's bytes are set (a zero inside the host is one of them).
  const auto* raw = reinterpret_cast<const uint8_t*>(&slot);
  const size_t written = host.size() < kField - 1 ? host.size() : kField - 1;
  for (size_t i = 4; i < sizeof slot; ++i) {
    const bool hostByte = i >= 16 && i < 16 + written;
    if (!hostByte && raw[i] != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckReader(data, size);
  FuzzedDataProvider in(data, size);
  CheckRequestWriter(in);
  CheckNoticeWriter(in);
  return 0;
}
