// TDIBSharedImage: layout, copies, run-length decoding, colour table and palette of a DIB.
#include "graphics/DIBSharedImage.h"

#include <cstring>

#include "base/GraphicErrors.h"
#include "base/RuntimeErrors.h"
#include "base/Streams.h"
#include "graphics/DibLayout.h"
#include "graphics/DibReader.h"
#include "graphics/PaletteCache.h"
#include "graphics/RleDecoder.h"

namespace {

// Null until EmptyImage makes it, and again after FreeEmptyImage.
TDIBSharedImage* gEmptyImage = nullptr;

}  // namespace

TDIBSharedImage::TDIBSharedImage() { ResetFields(); }

TDIBSharedImage::~TDIBSharedImage() { ReleaseResources(); }

// The old bitmap is selected back before the section is deleted, since GDI will not delete an
// object still selected into a DC; the DC goes after the section.
void TDIBSharedImage::ReleaseResources() {
  if (section_) {
    if (OldBitmap) SelectObject(dc_.Get(), OldBitmap);
    section_.Reset();
  }
  pixels_.Reset();
  compressedData_.clear();
  if (Palette) PaletteManager().DeletePalette(Palette);
  dc_.Reset();
  info_.clear();
}

void TDIBSharedImage::ResetFields() {
  BitCount = 0;
  BitmapInfo = nullptr;
  BitmapInfoSize = 0;
  ColorTable = TColorTable{};
  ColorTableOffset = 0;
  DC = nullptr;
  Section = nullptr;
  Height = 0;
  RowStep = 0;
  OldBitmap = nullptr;
  Palette = nullptr;
  ColorCount = 0;
  Bits = nullptr;
  PixelFormat = PixelFormat888();
  ImageSize = 0;
  LastRow = nullptr;
  Width = 0;
  RowBytes = 0;
  PaletteChanged = false;
  Compressed = false;
  MemoryImage = true;
}

// Offsets 16 and 20 of the info header; an image without a header reads 0.
uint32_t TDIBSharedImage::HeaderCompression() const { return BitmapInfo ? GetU32(BitmapInfo + 16) : 0; }

uint32_t TDIBSharedImage::HeaderSizeImage() const { return BitmapInfo ? GetU32(BitmapInfo + 20) : 0; }

void TDIBSharedImage::NewImage(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& pixelFormat,
                               const TColorTable& colorTable, bool memoryImage, bool compressed) {
  TDibLayout layout = LayoutDib(width, height, bitCount, pixelFormat);
  BitCount = bitCount;
  Height = layout.Height;
  Width = layout.Width;
  RowBytes = layout.RowBytes;
  RowStep = -RowBytes;
  ImageSize = layout.ImageSize;
  PixelFormat = pixelFormat;
  ColorCount = layout.ColorCount;
  BitmapInfoSize = layout.BitmapInfoSize;
  ColorTableOffset = layout.ColorTableOffset;
  info_ = MakeBitmapInfo(layout, pixelFormat, colorTable, compressed);
  BitmapInfo = info_.data();
  ColorTable = colorTable;
  // Values 1 and 2 are BI_RLE8 and BI_RLE4. Run-length images are always memory images, and with
  // compressed set no pixel memory is made and LastRow stays null.
  uint32_t compression = HeaderCompression();
  Compressed = compression == 1 || compression == 2;
  MemoryImage = memoryImage || Compressed;
  if (!compressed) {
    if (memoryImage) {
      pixels_.Reset(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(ImageSize)));
      if (!pixels_) throw EOutOfMemory();
      Bits = static_cast<uint8_t*>(pixels_.Get());
    } else {
      // The section lives selected into its own memory DC; OldBitmap is kept so that
      // ReleaseResources can select it back.
      dc_.Reset(CreateCompatibleDC(nullptr));
      DC = dc_.Get();
      void* bits = nullptr;
      section_.Reset(CreateDIBSection(DC, reinterpret_cast<BITMAPINFO*>(BitmapInfo), DIB_RGB_COLORS, &bits, nullptr, 0));
      if (!section_ || !bits) {
        section_.Reset();
        throw EOutOfResources("DIB cannot be made");
      }
      Section = static_cast<HBITMAP>(section_.Get());
      Bits = static_cast<uint8_t*>(bits);
      OldBitmap = SelectObject(DC, Section);
    }
    // Example: Height 4 and RowBytes 12 give LastRow = Bits + 36, the last row in memory.
    LastRow = Bits + static_cast<ptrdiff_t>(Height - 1) * RowBytes;
  }
}

void TDIBSharedImage::Duplicate(const TDIBSharedImage& source, bool memoryImage) {
  // An empty source yields an empty image with the requested storage kind and no memory.
  if (source.ImageSize == 0) {
    ReleaseResources();
    ResetFields();
    MemoryImage = memoryImage;
    return;
  }
  NewImage(source.Width, source.Height, source.BitCount, source.PixelFormat, source.ColorTable, memoryImage, false);
  // Pending GDI drawing into a source section is flushed before the copy; the same parameters give
  // the same ImageSize, so the copy fills Bits exactly.
  if (source.Section) GdiFlush();
  std::memcpy(Bits, source.Bits, static_cast<size_t>(ImageSize));
}

void TDIBSharedImage::Decompress(const TDIBSharedImage& source, bool memoryImage) {
  if (!source.Compressed) {
    Duplicate(source, memoryImage);
    return;
  }
  NewImage(source.Width, source.Height, source.BitCount, source.PixelFormat, source.ColorTable, memoryImage, false);
  // Pixels the runs do not reach stay zero; the source's ImageSize is the length of its run-length
  // data, as ReadImage sets it.
  std::memset(Bits, 0, static_cast<size_t>(ImageSize));
  size_t size = static_cast<size_t>(source.ImageSize);
  if (source.HeaderCompression() == 1)
    DecodeRLE8(source.Bits, size, Bits, Width, Height, RowBytes);
  else
    DecodeRLE4(source.Bits, size, Bits, Width, Height, RowBytes);
}

void TDIBSharedImage::SetColorTable(const TColorTable& colorTable) {
  ColorTable = colorTable;
  // The palette is rebuilt lazily by GetPalette. Only a non-empty image with a colour table writes
  // through: a section gets the table via SetDIBColorTable, and the header gets ColorCount entries
  // of 4 bytes each, 64 bytes for 16 colours.
  PaletteChanged = true;
  if (ImageSize > 0 && ColorCount > 0) {
    if (DC) SetDIBColorTable(DC, 0, 256, reinterpret_cast<const RGBQUAD*>(ColorTable.data()));
    std::memcpy(BitmapInfo + ColorTableOffset, ColorTable.data(), 4 * static_cast<size_t>(ColorCount));
  }
}

HPALETTE TDIBSharedImage::GetPalette() {
  // Null without a colour table; otherwise the previous palette is deleted and a new one made once
  // per change.
  if (ColorCount < 1) return nullptr;
  if (PaletteChanged) {
    PaletteChanged = false;
    PaletteManager().DeletePalette(Palette);
    Palette = PaletteManager().CreatePalette(ColorTable, ColorCount);
  }
  return Palette;
}

void TDIBSharedImage::ReadImage(TStream& stream, bool memoryImage) {
  TDibBlockHeader header;
  // Without a block header the image stays empty; CheckDibBlock checks the block against the bytes
  // left in the stream.
  if (!ReadDibBlockHeader(stream, header)) return;
  TDibLayout layout = CheckDibBlock(header, stream.Remaining());
  NewImage(layout.Width, layout.Height, header.BitCount, header.PixelFormat, header.ColorTable, memoryImage,
           header.Compressed());
  if (header.Compressed()) {
    // Run-length data is read into compressedData_ and Bits points at it; ImageSize and
    // biSizeImage become its real length.
    compressedData_.resize(header.SizeImage);
    stream.ReadBuffer(compressedData_.data(), static_cast<int64_t>(compressedData_.size()));
    Bits = compressedData_.data();
    ImageSize = static_cast<int32_t>(header.SizeImage);
    PutU32(BitmapInfo + 20, header.SizeImage);
  } else {
    ReadDibPixels(stream, header, layout, Bits);
  }
}

TDIBSharedImage* EmptyImage() {
  // Made on first use, with one reference held for the program.
  if (!gEmptyImage) {
    gEmptyImage = new TDIBSharedImage;
    gEmptyImage->Reference();
  }
  return gEmptyImage;
}

void FreeEmptyImage() {
  // Graphics that still hold the empty image keep it alive until they let go.
  if (gEmptyImage) gEmptyImage->Release();
  // The next EmptyImage call makes a fresh one.
  gEmptyImage = nullptr;
}
