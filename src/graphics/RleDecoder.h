// Run-length decoding of 8- and 4-bit BMP pixel data into top-down rows.
#pragma once

#include <cstddef>
#include <cstdint>

// Line 0 of the data is the bottom row (memory row height - 1). Pixels that the data does not
// name keep their value. Malformed data is decoded as far as it fits: pixels beyond the row end
// are skipped, decoding stops at a line above the top row or where the data ends; nothing is
// read beyond size bytes and nothing written outside the rows.
void DecodeRLE8(const uint8_t* data, size_t size, uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes);
void DecodeRLE4(const uint8_t* data, size_t size, uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes);
