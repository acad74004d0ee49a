// TDIB: construction, drawing, canvas, assignment, size and palette of the bitmap graphic.
#include "graphics/DIB.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/GraphicErrors.h"
#include "base/RuntimeErrors.h"
#include "graphics/PaletteCache.h"
#include "ui/Bitmap.h"
#include "ui/Canvas.h"

// GetObject tells a device bitmap from a DIB section by the size it fills; those sizes differ
// between the 32- and 64-bit builds, so they come from sizeof.
static_assert(sizeof(void*) == 8 ? sizeof(BITMAP) == 32 && sizeof(DIBSECTION) == 104
                                 : sizeof(BITMAP) == 24 && sizeof(DIBSECTION) == 84);

// If make throws, the unique pointer deletes the half-built image and the graphic keeps its old
// one; only std::bad_alloc becomes EOutOfMemory.
void TDIB::TakeNewImage(const std::function<void(TDIBSharedImage&)>& make) {
  try {
    auto image = std::make_unique<TDIBSharedImage>();
    make(*image);
    SetImage(image.release());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

void TDIB::KeepImageOnFailure(const std::function<void()>& change) {
  TDIBSharedImage* kept = image_;
  // Held for the change, so that nothing is written into it in place: it stays as it was.
  kept->Reference();
  // SetImage must run before the extra reference is dropped: once change has swapped images, that
  // reference may be the last one on kept, and releasing it first could free kept before it is put
  // back. Changed fires only when the image actually differs.
  auto restore = [&] {
    const bool replaced = image_ != kept;
    if (replaced) SetImage(kept);
    kept->Release();
    if (replaced) Changed(this);
  };
  try {
    change();
  } catch (const std::bad_alloc&) {
    restore();
    throw EOutOfMemory();
  } catch (...) {
    restore();
    throw;
  }
  kept->Release();
}

TDIB::TDIB() { SetImage(EmptyImage()); }

// The image is referenced before NewImage so the catch can let go of it with Release like any
// holder; image_ is set directly because no canvas exists yet.
TDIB::TDIB(int32_t width, int32_t height, int32_t bitCount, bool memoryImage) {
  auto* image = new TDIBSharedImage;
  image->Reference();
  try {
    image->PixelFormat = bitCount == 16 ? PixelFormat555() : PixelFormat888();
    image->NewImage(width, height, bitCount, image->PixelFormat, image->ColorTable, memoryImage, false);
  } catch (...) {
    image->Release();
    throw;
  }
  image_ = image;
  UpdateFields();
  PaletteModified = true;
}

TDIB::~TDIB() {
  if (canvas_) canvas_->SetHandle(nullptr);
  canvas_.reset();
  // Every holder gives its reference back, the empty image's included, so counts stay balanced.
  if (image_) image_->Release();
}

// The canvas follows the image; for a memory image DC is null, which GetCanvas takes as the cue to
// make a section.
void TDIB::SetImage(TDIBSharedImage* value) {
  if (value == image_) return;
  if (canvas_) canvas_->SetHandle(nullptr);
  value->Reference();
  if (image_) image_->Release();
  image_ = value;
  if (canvas_) canvas_->SetHandle(value->DC);
  UpdateFields();
}

// ColorTable points into the held image's array, so it stays valid only while that image is held.
void TDIB::UpdateFields() {
  Height = image_->Height;
  Width = image_->Width;
  RowBytes = image_->RowBytes;
  RowStep = image_->RowStep;
  ImageSize = image_->ImageSize;
  BitmapInfo = image_->BitmapInfo;
  Bits = image_->Bits;
  LastRow = image_->LastRow;
  BitCount = image_->BitCount;
  ColorTable = image_->ColorTable.data();
  NewPixelFormat = image_->PixelFormat;
  PixelFormat = image_->PixelFormat;
  ImageRect = RECT{0, 0, Width, Height};
}

void TDIB::Clear() {
  SetImage(EmptyImage());
  Changed(this);
}

void TDIB::Changing(bool memoryImage) {
  // The image is kept only when it has the wanted storage, no other holder and no run-length data;
  // the empty image is also held by EmptyImage, so it is always copied. The copy is a memory image
  // only when the old image and the wanted storage both are: Changing(true) on a section yields a
  // section.
  if (image_->MemoryImage == memoryImage && image_->RefCount() <= 1 && !image_->Compressed) return;
  TDIBSharedImage* old = image_;
  TakeNewImage([&](TDIBSharedImage& image) { image.Decompress(*old, old->MemoryImage && memoryImage); });
}

void TDIB::CanvasChanging(TPersistent*) { Changing(false); }

void TDIB::MakeSection() {
  if (!image_->MemoryImage) return;
  TDIBSharedImage* old = image_;
  TakeNewImage([&](TDIBSharedImage& image) { image.Decompress(*old, false); });
}

// Duplicate suffices here: NewImage makes every run-length image a memory image, so a section is
// never compressed.
void TDIB::MakeMemoryImage() {
  if (image_->MemoryImage) return;
  TDIBSharedImage* old = image_;
  TakeNewImage([&](TDIBSharedImage& image) { image.Duplicate(*old, true); });
}

TCanvas& TDIB::GetCanvas() {
  // Reading the handle raises the changing event, which may give the graphic a private section.
  if (canvas_ && canvas_->Handle() != nullptr) return *canvas_;
  MakeSection();
  canvas_ = std::make_unique<TCanvas>();
  canvas_->SetHandle(image_->DC);
  canvas_->OnChanging = [this](TPersistent* sender) { CanvasChanging(sender); };
  return *canvas_;
}

uint8_t* TDIB::GetBits() {
  // Lets pending GDI drawing into the section finish before the caller touches the pixels.
  if (!image_->MemoryImage) GdiFlush();
  return Bits;
}

uint8_t* TDIB::ScanLine(int32_t y) {
  if (!image_->MemoryImage) GdiFlush();
  // Null for an empty or run-length image; y 0 is the last row in memory, and each higher y steps
  // RowStep, which is negative, back one row.
  if (!LastRow) return nullptr;
  return LastRow + static_cast<ptrdiff_t>(y) * RowStep;
}

void TDIB::Draw(TCanvas& canvas, const RECT& rect) {
  if (ImageSize == 0) return;
  HDC dc = canvas.Handle();
  HPALETTE oldPalette = nullptr;
  bool paletteSelected = false;
  // A palette is selected only when the image has a colour table set through SetColorTable; the
  // old palette and stretch mode are restored afterwards.
  if (image_->ColorCount > 0) {
    if (HPALETTE palette = GetPalette()) {
      oldPalette = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
      paletteSelected = true;
    }
  }
  int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  GdiFlush();
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Memory images, run-length ones included, go to GDI as header and bits; sections are blitted
  // from their DC.
  if (image_->MemoryImage) {
    StretchDIBits(dc, rect.left, rect.top, width, height, 0, 0, Width, Height, image_->Bits,
                  reinterpret_cast<const BITMAPINFO*>(image_->BitmapInfo), DIB_RGB_COLORS, canvas.CopyMode);
  } else {
    StretchBlt(dc, rect.left, rect.top, width, height, image_->DC, 0, 0, Width, Height, canvas.CopyMode);
  }
  SetStretchBltMode(dc, oldMode);
  if (paletteSelected) SelectPalette(dc, oldPalette, FALSE);
}

void TDIB::Assign(TPersistent* source) {
  if (!source) {
    Clear();
  } else if (auto* dib = dynamic_cast<TDIB*>(source)) {
    if (dib != this) SetImage(dib->image_);
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    KeepImageOnFailure([&] { AssignGraphic(*graphic); });
  } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
    if (picture->Graphic())
      KeepImageOnFailure([&] { AssignGraphic(*picture->Graphic()); });
    else
      Clear();
  } else {
    TGraphic::Assign(source);
  }
  Changed(this);
}

void TDIB::AssignGraphic(TGraphic& source) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&source)) {
    AssignBitmap(*bitmap);
    return;
  }
  // Other graphics become 24-bit 8-8-8 images drawn onto zeroed pixels; a width or height below 1
  // clears the graphic and stops here.
  NewPixelFormat = PixelFormat888();
  SetSize(source.GetWidth(), source.GetHeight(), 24);
  if (ImageSize == 0) return;
  // SetSize keeps an image of the same size and format, which another graphic may share.
  Changing(image_->MemoryImage);
  std::memset(GetBits(), 0, static_cast<size_t>(ImageSize));
  GetCanvas().Draw(0, 0, source);
}

void TDIB::AssignBitmap(TBitmap& source) {
  // Palette entries that are missing stay zero. The table goes onto the current image before
  // SetSize, which carries the old colour table into the new image.
  TPaletteEntries entries{};
  if (HPALETTE palette = source.GetPalette())
    GetPaletteEntries(palette, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries.data()));
  TColorTable table;
  PaletteEntriesToRGBQuads(entries, table);
  UpdatePalette(table);

  alignas(8) uint8_t buffer[1024];
  // The byte count GetObjectA fills tells a device bitmap (BITMAP) from a section (DIBSECTION);
  // any other count returns here with only the palette applied.
  int filled = GetObjectA(source.Handle(), sizeof buffer, buffer);
  BITMAP bm;
  if (filled == static_cast<int>(sizeof(BITMAP))) {
    std::memcpy(&bm, buffer, sizeof bm);
    NewPixelFormat = bm.bmBitsPixel == 16 ? PixelFormat555() : PixelFormat888();
  } else if (filled == static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds;
    std::memcpy(&ds, buffer, sizeof ds);
    bm = ds.dsBm;
    // Sections of 9 to 23 bits take their format from their colour masks.
    if (bm.bmBitsPixel >= 9 && bm.bmBitsPixel <= 23)
      NewPixelFormat = MakePixelFormatFromMasks(ds.dsBitfields[0], ds.dsBitfields[1], ds.dsBitfields[2]);
    else
      NewPixelFormat = PixelFormat888();
  } else {
    return;
  }
  SetSize(bm.bmWidth, bm.bmHeight, bm.bmBitsPixel);
  if (ImageSize == 0) return;
  Changing(image_->MemoryImage);
  std::memset(GetBits(), 0, static_cast<size_t>(ImageSize));
  GetCanvas().Draw(0, 0, source);
}

void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  // When size, bit count and masks are unchanged the image is kept; a new image keeps the old
  // colour table and storage kind, but not the old pixels.
  if (width == Width && height == Height && bitCount == BitCount && SameMasks(PixelFormat, NewPixelFormat)) return;
  if (width < 1 || height < 1) {
    Clear();
    return;
  }
  TDIBSharedImage* old = image_;
  TDIBPixelFormat format = NewPixelFormat;
  TakeNewImage([&](TDIBSharedImage& image) {
    image.NewImage(width, height, bitCount, format, old->ColorTable, old->MemoryImage, false);
  });
  PaletteModified = true;
}

void TDIB::SetWidth(int32_t value) {
  // An empty graphic grows to 8 bits with the other side at least 1: SetWidth(10) at Height 0
  // gives SetSize(10, 1, 8).
  if (value < 1)
    Clear();
  else if (GetEmpty())
    SetSize(value, std::max(Height, 1), 8);
  else
    SetSize(value, Height, BitCount);
}

void TDIB::SetHeight(int32_t value) {
  if (value < 1)
    Clear();
  else if (GetEmpty())
    SetSize(std::max(Width, 1), value, 8);
  else
    SetSize(Width, value, BitCount);
}

void TDIB::SetPalette(HPALETTE value) {
  TPaletteEntries entries{};
  GetPaletteEntries(value, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries.data()));
  // The caller's handle is deleted as soon as its entries are read.
  DeleteObject(value);
  TColorTable table;
  PaletteEntriesToRGBQuads(entries, table);
  UpdatePalette(table);
}

void TDIB::UpdatePalette(const TColorTable& colorTable) {
  // Gives this graphic a private, uncompressed image, so the table is never written into a shared
  // one.
  Changing(true);
  image_->SetColorTable(colorTable);
  PaletteModified = true;
}
