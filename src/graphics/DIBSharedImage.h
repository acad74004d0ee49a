// TDIBSharedImage: one device-independent bitmap shared by graphics: header block, colour table,
// pixel format and pixels as a memory image, a DIB section or run-length data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/GdiHandles.h"
#include "base/Graphic.h"
#include "graphics/ColorRecords.h"
#include "graphics/PixelFormat.h"

class TStream;

class TDIBSharedImage : public TSharedImage {
public:
  // An empty image: MemoryImage set, format 8-8-8, everything else zero.
  TDIBSharedImage();
  ~TDIBSharedImage() override;
  TDIBSharedImage(const TDIBSharedImage&) = delete;
  TDIBSharedImage& operator=(const TDIBSharedImage&) = delete;

  // Lays out this fresh image. Raises EInvalidGraphicOperation "Bitcount in invalid (<n>)" or
  // "PixelFormat in invalid" before anything changes, EOutOfResources "DIB cannot be made" for a
  // size beyond 32 bits or a refused section, EOutOfMemory for a refused memory block. With
  // Compressed set no pixel memory is made: the caller supplies the run-length data.
  void NewImage(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& pixelFormat,
                const TColorTable& colorTable, bool memoryImage, bool compressed);
  // Makes this fresh image an uncompressed copy of an uncompressed source.
  void Duplicate(const TDIBSharedImage& source, bool memoryImage);
  // Makes this fresh image an uncompressed copy, decoding run-length data onto zeroed pixels.
  void Decompress(const TDIBSharedImage& source, bool memoryImage);
  void SetColorTable(const TColorTable& colorTable);
  // The cached palette of the colour table once it was set with SetColorTable; else null.
  HPALETTE GetPalette();
  // Reads one DIB block from the stream into this fresh image (empty stream: stays empty).
  void ReadImage(TStream& stream, bool memoryImage);

  // The image as the graphic reads it; set only by the operations above.
  int32_t BitCount = 0;
  uint8_t* BitmapInfo = nullptr;
  int32_t BitmapInfoSize = 0;
  TColorTable ColorTable{};
  int32_t ColorTableOffset = 0;
  HDC DC = nullptr;
  HBITMAP Section = nullptr;
  int32_t Height = 0;
  int32_t RowStep = 0;
  HGDIOBJ OldBitmap = nullptr;
  HPALETTE Palette = nullptr;
  int32_t ColorCount = 0;
  uint8_t* Bits = nullptr;
  TDIBPixelFormat PixelFormat;
  int32_t ImageSize = 0;
  uint8_t* LastRow = nullptr;
  int32_t Width = 0;
  int32_t RowBytes = 0;
  bool PaletteChanged = false;
  bool Compressed = false;
  bool MemoryImage = true;

  // The header's biCompression and biSizeImage.
  uint32_t HeaderCompression() const;
  uint32_t HeaderSizeImage() const;

private:
  void ReleaseResources();
  void ResetFields();
  std::vector<uint8_t> info_;
  UniqueGlobalMemory pixels_;
  std::vector<uint8_t> compressedData_;
  UniqueMemoryDC dc_;
  UniqueGdiObject section_;
};

// The process-wide empty image that empty graphics share; the first call makes it and holds one
// reference for the program, which FreeEmptyImage gives back.
TDIBSharedImage* EmptyImage();
void FreeEmptyImage();
