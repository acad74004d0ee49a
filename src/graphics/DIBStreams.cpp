// TDIB persistence: BMP streams, the bare DIB block of stored forms and the CF_DIB clipboard format.
#include <cstring>

#include "base/GdiHandles.h"
#include "base/GraphicErrors.h"
#include "base/RuntimeErrors.h"
#include "base/Streams.h"
#include "graphics/DIB.h"
#include "graphics/DibLayout.h"
#include "graphics/GlobalMemoryStream.h"

void TDIB::ReadData(TStream& stream) {
  // The flag is read from the image held before the new one replaces it, so the data read in is
  // held as the same kind of image, memory or not, as before.
  bool memoryImage = image_->MemoryImage;
  TakeNewImage([&](TDIBSharedImage& image) { image.ReadImage(stream, memoryImage); });
  Changed(this);
}

void TDIB::LoadFromStream(TStream& stream) {
  uint8_t fileHeader[kBitmapFileHeaderSize];
  int64_t got = stream.Read(fileHeader, sizeof fileHeader);
  // A stream with no byte left here leaves the graphic as it was; a header shorter than 14 bytes
  // or without the "BM" type raises instead.
  if (got == 0) return;
  if (got != kBitmapFileHeaderSize || GetU16(fileHeader) != kBitmapFileType) throw EInvalidGraphic("DIB is invalid");
  ReadData(stream);
}

void TDIB::WriteData(TStream& stream) {
  if (GetEmpty()) return;
  // For an image that is not a memory image, GDI drawing still batched for this thread is flushed
  // first, so the bytes written include it.
  if (!image_->MemoryImage) GdiFlush();
  // The bare block is the info block followed by the pixel bytes, with no file header; ReadData
  // reads this form back.
  stream.WriteBuffer(image_->BitmapInfo, image_->BitmapInfoSize);
  stream.WriteBuffer(image_->Bits, image_->HeaderSizeImage());
}

void TDIB::SaveToStream(TStream& stream) {
  if (GetEmpty()) return;
  uint8_t fileHeader[kBitmapFileHeaderSize] = {};
  uint32_t infoSize = static_cast<uint32_t>(image_->BitmapInfoSize);
  PutU16(fileHeader, kBitmapFileType);
  // The file size counts pixels, info block and this header: with a 40-byte info block and 16
  // pixel bytes it is 16 + 40 + 14 = 70.
  PutU32(fileHeader + 2, image_->HeaderSizeImage() + infoSize + kBitmapFileHeaderSize);
  // Pixel data starts right after the file header and the info block: 54 in the example above.
  PutU32(fileHeader + 10, infoSize + kBitmapFileHeaderSize);
  stream.WriteBuffer(fileHeader, sizeof fileHeader);
  WriteData(stream);
}

void TDIB::SaveToClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) {
  format = CF_DIB;
  // The colour table travels inside the CF_DIB block, so no separate palette is handed out.
  palette = nullptr;
  TMemoryStream block;
  // The block is first written to memory so that its size is known before the global block is
  // allocated.
  WriteData(block);
  UniqueGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(block.Size())));
  if (!memory) throw EOutOfMemory();
  // A block of 0 bytes (an empty graphic) cannot be locked and needs no copy.
  if (block.Size() > 0) {
    void* target = GlobalLock(memory.Get());
    if (!target) throw EOutOfMemory();
    std::memcpy(target, block.Memory(), static_cast<size_t>(block.Size()));
    GlobalUnlock(memory.Get());
  }
  // Ownership passes to the caller only after the copy has succeeded; an exception before this
  // leaves the block with the wrapper.
  data = memory.Release();
}

void TDIB::LoadFromClipboardFormat(uint16_t, HANDLE data, HPALETTE) {
  // CF_DIB data has no file header, so it goes to ReadData directly, not through LoadFromStream.
  TGlobalMemoryStream stream(data);
  ReadData(stream);
}

void TDIB::DefineProperties(TFiler& filer) {
  TGraphic::DefineProperties(filer);
  // Stored "DIB" properties are read with LoadFromStream, so they carry the 14-byte file header;
  // no writer is given.
  filer.DefineBinaryProperty("DIB", [this](TStream& stream) { LoadFromStream(stream); }, nullptr, false);
}
