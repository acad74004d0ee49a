// Fuzz target: TGA files, header checks and rows into DIB scan lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "graphics/DibLayout.h"
#include "graphics/TgaReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TTgaInfo info = ReadTgaInfo(data, size);
    if (info.Empty()) return 0;
    TDibLayout layout = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
    // Allocated for every type, as the graphic does: other types read no pixels, but their size
    // is bounded by the file's length, so the fuzzer's allocation limit holds for them too.
    std::vector<uint8_t> bits(static_cast<size_t>(layout.ImageSize));
    ReadTgaPixels(data, size, info, bits.data(), layout.RowBytes);
  } catch (const Exception&) {
  }
  return 0;
}
