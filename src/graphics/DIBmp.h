// TDIBmp: the bitmap graphic registered with TPicture for ".dib" files and CF_DIB clipboard data,
// and the start and end of that registration.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/DIB.h"

enum class TDIBmpDrawMode { dmNormal, dmTransparent, dmBlend, dmAlphaBlend };

class TDIBmp : public TDIB {
public:
  TDIBmp() = default;
  TDIBmp(int32_t width, int32_t height, int32_t bitCount, bool memoryImage)
      : TDIB(width, height, bitCount, memoryImage) {}
  const char* ClassName() const override { return "TDIBmp"; }

  // From another TDIBmp also ILCount (through SetILCount) and DrawMode; then TDIB's Assign.
  void Assign(TPersistent* source) override;

  int32_t ILCount() const { return ilCount_; }
  void SetILCount(int32_t value);
  // Stored and copied; drawing is the same in every mode.
  TDIBmpDrawMode DrawMode = TDIBmpDrawMode::dmNormal;

private:
  int32_t ilCount_ = 1;
};

// The graphic class that TPicture knows TDIBmp by.
std::unique_ptr<TGraphic> NewDIBmp();

// Registers TDIBmp for the extension "dib" and the clipboard format CF_DIB; once.
void StartBitmapGraphic();
// Unregisters it, gives back the shared empty image and frees the palette cache.
void EndBitmapGraphic();
