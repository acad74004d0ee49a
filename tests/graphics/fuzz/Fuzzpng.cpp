// Fuzz target: PNG files.
#include <cstddef>
#include <cstdint>

#include "base/Exception.h"
#include "graphics/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPngImage png;
  try {
    // Exception subclasses mark rejected input, and any other exception escapes to the fuzzer.
    png.LoadFromMemory(data, size);
  } catch (const Exception&) {
  }
  return 0;
}
