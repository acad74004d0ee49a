// Reading of TGA files: the header fields the graphic uses and the rows of uncompressed
// true-colour images (type 2), checked against the file size before anything is allocated.
// Files of other types give their size and bit count only, bounded as run-length output is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/PixelFormat.h"

constexpr size_t kTgaHeaderSize = 18;

struct TTgaInfo {
  uint8_t ImageType = 0;
  int32_t Width = 0, Height = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t Descriptor = 0;
  int32_t BitCount = 0;       // of the DIB: 16 for 15 and 16 bits per pixel
  int32_t BytesPerPixel = 0;
  TDIBPixelFormat PixelFormat; // 5-5-5 for 15 and 16 bits per pixel, else 8-8-8
  size_t PixelOffset = 0;     // where the pixel data starts, after the identification and colour map
  bool TopDown() const { return (Descriptor & 0x20) != 0; }
  bool Empty() const { return Width == 0 || Height == 0; }
};

// Parses and checks the file in memory. Raises EInvalidGraphicOperation "Bitcount in invalid (<n>)"
// for bits per pixel other than 1, 4, 8, 15, 16, 24 and 32, and EInvalidGraphic "TGA is invalid"
// for a file shorter than its header. For types other than 2 also "TGA is invalid" for an image
// larger than WithinExpansionBound allows for the bytes after the header. For type 2 (the only
// type whose pixels are read) also "TGA is invalid" for a file shorter than its identification,
// colour map or rows, and for rows of a byte a pixel that would not fit the DIB's rows (1 and 4
// bits per pixel, wider than 4).
TTgaInfo ReadTgaInfo(const uint8_t* data, size_t size);

// Copies the rows of a type-2 image into DIB scan lines: file row i (counted from the bottom,
// or from the top for a top-left origin) goes to memory row height - 1 - i of top-down rows.
// Bytes are copied unchanged. Other types write nothing.
void ReadTgaPixels(const uint8_t* data, size_t size, const TTgaInfo& info, uint8_t* bits, int32_t rowBytes);
