// TDIBmp, file loading of the bitmap graphic (BMP, PNG, TGA and through TPicture), and its
// registration with TPicture.
#include "graphics/DIBmp.h"

#include <cstring>

#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "graphics/PNGObject.h"
#include "graphics/PaletteCache.h"
#include "graphics/TgaReader.h"
#include "util/Colors.h"

namespace {

// Set by StartBitmapGraphic and cleared by EndBitmapGraphic, so repeated calls of either do
// nothing until the other has run.
bool gStarted = false;

}  // namespace

void TDIB::LoadFromFile(const std::string& fileName) {
  // A file that cannot be read, whatever the step, leaves the image that the graphic held.
  KeepImageOnFailure([&] {
    // The extension is compared against uppercase literals; anything that is not BMP, DIB, PNG or
    // TGA is handed to TPicture's registered formats.
    std::string ext = UpperFileExt(fileName);
    if (ext == ".BMP" || ext == ".DIB")
      TGraphic::LoadFromFile(fileName);
    else if (ext == ".PNG")
      LoadPNG(fileName);
    else if (ext == ".TGA")
      LoadTGA(fileName);
    else
      LoadThroughPicture(fileName);
  });
}

void TDIB::LoadPNG(const std::string& fileName) {
  TPNGObject png;
  png.LoadFromFile(fileName);
  const TPngImage& source = png.Image();
  // Only 8-bit RGBA images are converted here into a 32-bit image with premultiplied colours, for
  // example 200 with alpha 128 gives 200 * 128 >> 8 = 100; every other PNG is copied through
  // Assign.
  if (source.BitDepth() == 8 && source.ColorType() == kPngRgbAlpha) {
    // Premultiplied by alpha with a shift by 8: 255 becomes 254.
    int32_t w = source.Width(), h = source.Height();
    // The colour table comes from the image held before TakeNewImage replaces it.
    const TColorTable& table = Image()->ColorTable;
    TakeNewImage([&](TDIBSharedImage& image) {
      image.NewImage(w, h, 32, PixelFormat888(), table, true, false);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* bgr = source.Scanline(y);
        const uint8_t* alpha = source.AlphaScanline(y);
        // Output rows advance by RowBytes, while the source gives 3 bytes per pixel with alpha in
        // a separate row.
        uint8_t* out = image.Bits + static_cast<ptrdiff_t>(y) * image.RowBytes;
        for (int32_t x = 0; x < w; ++x) {
          uint32_t a = alpha[x];
          out[4 * x + 0] = static_cast<uint8_t>(bgr[3 * x + 0] * a >> 8);
          out[4 * x + 1] = static_cast<uint8_t>(bgr[3 * x + 1] * a >> 8);
          out[4 * x + 2] = static_cast<uint8_t>(bgr[3 * x + 2] * a >> 8);
          out[4 * x + 3] = static_cast<uint8_t>(a);
        }
      }
    });
    PaletteModified = true;
    Changed(this);
  } else {
    Assign(&png);
  }
  MakeMemoryImage();
}

void TDIB::LoadTGA(const std::string& fileName) {
  // The whole file is checked before the graphic changes, so a bad file leaves its image.
  std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  TTgaInfo info = ReadTgaInfo(bytes.data(), bytes.size());
  // A file whose header describes no image empties the graphic instead of raising.
  if (info.Empty()) {
    Clear();
    return;
  }
  TakeNewImage([&](TDIBSharedImage& image) {
    image.NewImage(info.Width, info.Height, info.BitCount, info.PixelFormat, TColorTable{}, true, false);
    // The pixels are cleared first so that any byte ReadTgaPixels does not write stays zero.
    std::memset(image.Bits, 0, static_cast<size_t>(image.ImageSize));
    ReadTgaPixels(bytes.data(), bytes.size(), info, image.Bits, image.RowBytes);
  });
  PaletteModified = true;
  Changed(this);
}

void TDIB::LoadThroughPicture(const std::string& fileName) {
  TPicture picture;
  picture.LoadFromFile(fileName);
  // Whatever graphic class TPicture chose for the file is converted into this one through Assign.
  Assign(picture.Graphic());
  MakeMemoryImage();
}

void TDIBmp::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TDIBmp*>(source)) {
    // SetILCount calls Changed, so copying from another TDIBmp notifies once before TDIB's Assign
    // runs.
    SetILCount(other->ILCount());
    DrawMode = other->DrawMode;
  }
  TDIB::Assign(source);
}

void TDIBmp::SetILCount(int32_t value) {
  ilCount_ = value;
  Changed(this);
}

std::unique_ptr<TGraphic> NewDIBmp() { return std::make_unique<TDIBmp>(); }

void StartBitmapGraphic() {
  if (gStarted) return;
  gStarted = true;
  TPicture::RegisterClipboardFormat(8, NewDIBmp);  // CF_DIB
  TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", NewDIBmp);
}

void EndBitmapGraphic() {
  if (!gStarted) return;
  gStarted = false;
  // TPicture stops creating TDIBmp before the shared empty image and the palette cache are freed.
  TPicture::UnregisterGraphicClass(NewDIBmp);
  FreeEmptyImage();
  FreePaletteManager();
}
