// Fuzz target: a request slot as a client leaves it in shared memory: any bytes, read into a
// request and split into its paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/DownloadSlot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDownloadSlot slot;
  std::memset(&slot, 0, sizeof slot);
  std::memcpy(&slot, data, size < sizeof slot ? size : sizeof slot);
  const TDownloadRequest request = ReadRequest(slot);
  // Each text stays inside its field, even without a terminating zero.
  if (request.URL.size() > kSlotTextSize || request.Destination.size() > kSlotTextSize ||
      request.Info.size() > kSlotTextSize || request.VeskPath.size() + request.SubPath.size() > kSlotTextSize)
    std::abort();
  if (request.Client != slot.Client || request.Flags != slot.Flags) std::abort();
  TProxyNotice notice = ReadProxyNotice(slot);
  if (notice.Host.size() > kSlotTextSize) std::abort();
  return 0;
}
