// Fuzz target: raw run-length data of both formats on an image whose size the first bytes choose.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/RleDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  bool fourBit = data[2] & 1;
  int32_t rowBytes = ((width * (fourBit ? 4 : 8)) + 31) / 32 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes * height));
  if (fourBit)
    DecodeRLE4(data + 3, size - 3, bits.data(), width, height, rowBytes);
  else
    DecodeRLE8(data + 3, size - 3, bits.data(), width, height, rowBytes);
  return 0;
}
