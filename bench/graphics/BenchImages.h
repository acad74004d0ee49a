// Large generated test images for the benchmark: PNG (RGBA, palette, interlaced), BMP (24-bit,
// RLE8) and TGA (32-bit), written by simple encoders of their own.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes MakeRgbaPng(int32_t w, int32_t h);
Bytes MakePalettePng(int32_t w, int32_t h);
Bytes MakeInterlacedPng(int32_t w, int32_t h);
Bytes MakeBmp24(int32_t w, int32_t h);
Bytes MakeBmpRle8(int32_t w, int32_t h);
Bytes MakeTga32(int32_t w, int32_t h);
