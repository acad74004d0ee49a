// Reading of DIB blocks (the BMP format after its file header, and the clipboard's CF_DIB data):
// header, masks, colour table and pixel data, each checked before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/ColorRecords.h"
#include "graphics/DibLayout.h"
#include "graphics/PixelFormat.h"

class TStream;

struct TDibBlockHeader {
  int32_t HeaderSize = 0;   // 12 (core header) or 40
  int64_t Width = 0;
  int64_t Height = 0;       // negative: rows top-down
  int32_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  TDIBPixelFormat PixelFormat;
  // With compression 3: the masks as the file gives them. PixelFormat keeps only their widths.
  uint32_t FileRedMask = 0, FileGreenMask = 0, FileBlueMask = 0;
  TColorTable ColorTable{};
  int32_t ColorEntries = 0; // entries read into ColorTable
  bool Compressed() const { return Compression == kBiRle8 || Compression == kBiRle4; }
};

// Reads the header, masks and colour table from the stream's position. Returns false when the
// stream holds no byte there. Raises EInvalidGraphic "DIB is invalid" for a partial size field or
// a header size other than 12 and 40, and EReadError when the stream ends inside them.
bool ReadDibBlockHeader(TStream& stream, TDibBlockHeader& header);

// Checks that the header describes an image that can be held and that bytesLeft holds its pixel
// data; returns its layout. Raises, in this order: the bit-count and format errors of the image,
// "PixelFormat in invalid" also for masks that do not lie where their widths put them (blue at
// bit 0, green above it, red highest), which would be read with the wrong colours;
// "DIB is invalid" for a width below 1, a height of 0, an image beyond 2^31 - 1 bytes, a
// compression above 3, run-length data of the wrong bit count, without size or decoding to more
// than it can hold; EReadError when the stream holds fewer bytes than the pixel data.
TDibLayout CheckDibBlock(const TDibBlockHeader& header, int64_t bytesLeft);

// Reads uncompressed pixel data into top-down rows (layout.ImageSize bytes at bits).
void ReadDibPixels(TStream& stream, const TDibBlockHeader& header, const TDibLayout& layout, uint8_t* bits);

// A whole block decoded into memory: header, layout and top-down pixels (run-length data decoded
// onto zeroed rows). Used where no GDI image is wanted. Besides the errors above, memory that
// cannot be had for the pixels raises EOutOfMemory.
struct TDibPixels {
  TDibBlockHeader Header;
  TDibLayout Layout;
  std::vector<uint8_t> Bits;
};
// Returns false for an empty stream. The file header variant first reads the 14-byte "BM" header.
bool DecodeDibBlock(TStream& stream, TDibPixels& out);
bool DecodeBmpStream(TStream& stream, TDibPixels& out);
