// TPNGObject: a PNG file as a graphic: loads through TPngImage and draws itself, blending
// images with transparency over what the canvas holds.
#pragma once

#include <windows.h>

#include <string>

#include "base/Graphic.h"
#include "graphics/PngReader.h"

class TPNGObject : public TGraphic {
public:
  const char* ClassName() const override { return "TPNGObject"; }
  const TPngImage& Image() const { return image_; }

  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool GetEmpty() const override { return image_.Empty(); }
  int32_t GetHeight() const override { return image_.Height(); }
  int32_t GetWidth() const override { return image_.Width(); }

  // Malformed files raise EInvalidGraphic and keep the image held before.
  void LoadFromFile(const std::string& fileName) override;
  void LoadFromStream(TStream& stream) override;

  // The reader neither resizes, writes nor exchanges images: these raise EInvalidGraphicOperation.
  void SetHeight(int32_t value) override;
  void SetWidth(int32_t value) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) override;

private:
  TPngImage image_;
};
