// Fuzz target: BMP streams (file header and DIB block), decoded fully, run-length data included.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "base/Streams.h"
#include "graphics/DibReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TDibPixels pixels;
  try {
    DecodeBmpStream(stream, pixels);
  } catch (const Exception&) {
  }
  return 0;
}
