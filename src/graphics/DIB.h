// TDIB: the device-independent bitmap graphic. Its content is one shared TDIBSharedImage;
// graphics assigned from one another share it, and a graphic copies it before changing it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Graphic.h"
#include "graphics/ColorRecords.h"
#include "graphics/DIBSharedImage.h"
#include "graphics/PixelFormat.h"

class TBitmap;
class TCanvas;
class TStream;

class TDIB : public TGraphic {
public:
  // An empty graphic, sharing the empty image.
  TDIB();
  // A graphic with a new image (16 bits: 5-5-5); the image's errors propagate.
  TDIB(int32_t width, int32_t height, int32_t bitCount, bool memoryImage);
  ~TDIB() override;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  const char* ClassName() const override { return "TDIB"; }

  void Assign(TPersistent* source) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool GetEmpty() const override { return ImageSize == 0; }
  int32_t GetHeight() const override { return Height; }
  int32_t GetWidth() const override { return Width; }
  HPALETTE GetPalette() override { return image_->GetPalette(); }
  void SetHeight(int32_t value) override;
  void SetWidth(int32_t value) override;
  // Takes the palette's colours; the handle is consumed (deleted).
  void SetPalette(HPALETTE value) override;

  // By extension: ".BMP" and ".DIB" as BMP streams, ".PNG", ".TGA", else through TPicture.
  void LoadFromFile(const std::string& fileName) override;
  // A 14-byte "BM" file header and a DIB block. An empty stream changes nothing.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) override;
  // "Data" (the DIB block) and the read-only "DIB" (a BMP file image).
  void DefineProperties(TFiler& filer) override;
  // The bare DIB block.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;

  TCanvas& GetCanvas();
  uint8_t* GetBits();
  // Scan line 0 is the bottom row; the caller keeps y within 0 .. Height - 1.
  uint8_t* ScanLine(int32_t y);
  int32_t GetColorCount() const { return image_->ColorCount; }
  int32_t GetBitmapInfoSize() const { return image_->BitmapInfoSize; }
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  void UpdatePalette(const TColorTable& colorTable);
  void Clear();
  // Makes the image private and uncompressed before a change (see the source for the rules).
  void Changing(bool memoryImage);
  void MakeSection();
  void MakeMemoryImage();
  void SetImage(TDIBSharedImage* value);
  void UpdateFields();
  TDIBSharedImage* Image() const { return image_; }

  // Copies of the image's fields.
  int32_t BitCount = 0, Height = 0, RowStep = 0;
  TDIBPixelFormat PixelFormat;
  int32_t ImageSize = 0;
  uint8_t* LastRow = nullptr;
  int32_t Width = 0, RowBytes = 0;
  uint8_t* Bits = nullptr;
  uint8_t* BitmapInfo = nullptr;
  // The format the next SetSize gives a new image.
  TDIBPixelFormat NewPixelFormat;
  TRGBQuad* ColorTable = nullptr;
  RECT ImageRect{};

protected:
  void LoadPNG(const std::string& fileName);
  void LoadTGA(const std::string& fileName);
  void LoadThroughPicture(const std::string& fileName);
  void AssignGraphic(TGraphic& source);
  void AssignBitmap(TBitmap& source);
  void CanvasChanging(TPersistent* sender);
  // Takes a fresh image laid out by make, or frees it and lets its error through; memory that
  // cannot be had raises EOutOfMemory.
  void TakeNewImage(const std::function<void(TDIBSharedImage&)>& make);
  // Runs a change that may replace the image in several steps (a load, a copy drawn from
  // another graphic): when it fails, the graphic gets back the image it held before, and
  // memory that cannot be had raises EOutOfMemory.
  void KeepImageOnFailure(const std::function<void()>& change);

private:
  std::unique_ptr<TCanvas> canvas_;
  TDIBSharedImage* image_ = nullptr;
};
