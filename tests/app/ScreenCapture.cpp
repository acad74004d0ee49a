// Screenshots: the screen copied through GDI and written as a BMP file.
#include "ScreenCapture.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/GdiHandles.h"

// Clamps the rectangle to the image, so any part outside is ignored; a rectangle wholly outside,
// or with right <= left, yields 0. Each pixel's value goes into a set, so equal colours count
// once.
size_t TScreenImage::ColoursIn(const RECT& r) const {
  std::set<uint32_t> colours;
  for (int32_t y = std::max<int32_t>(r.top, 0); y < std::min<int32_t>(r.bottom, Height); ++y)
    for (int32_t x = std::max<int32_t>(r.left, 0); x < std::min<int32_t>(r.right, Width); ++x) colours.insert(At(x, y));
  return colours.size();
}

// Captures the primary screen at its SM_CXSCREEN by SM_CYSCREEN size. When the DC or the bitmap
// cannot be made, it returns a default image with no pixels, which SaveScreenshot refuses to
// write.
TScreenImage CaptureScreen() {
  TScreenImage image;
  image.Width = GetSystemMetrics(SM_CXSCREEN);
  image.Height = GetSystemMetrics(SM_CYSCREEN);
  UniqueScreenDC screen(GetDC(nullptr));
  UniqueMemoryDC memory(screen ? CreateCompatibleDC(screen.Get()) : nullptr);
  if (!memory) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.Width;
  // With rows from the top, bits holds pixel (x, y) at y * Width + x, the same index At uses.
  info.bmiHeader.biHeight = -image.Height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return {};
  HGDIOBJ old = SelectObject(memory.Get(), bitmap.Get());
  BitBlt(memory.Get(), 0, 0, image.Width, image.Height, screen.Get(), 0, 0, SRCCOPY);
  // Makes sure the BitBlt has finished drawing into the section before its memory is read
  // directly.
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Copied while the bitmap exists, since bits points into the section's own memory.
  image.Pixels.assign(pixels, pixels + static_cast<size_t>(image.Width) * image.Height);
  // Clears the top byte so every value is 0x00RRGGBB, and equal colours compare equal in
  // ColoursIn.
  for (uint32_t& p : image.Pixels) p &= 0x00FFFFFF;
  // Puts the DC's first bitmap back before the handles are released at the end of the scope.
  SelectObject(memory.Get(), old);
  return image;
}

std::string SaveScreenshot(const TScreenImage& image, const std::string& name) {
  if (image.Pixels.empty()) return {};
  // The result is not checked: a folder that already exists is fine, and if it cannot be made,
  // fopen fails and nothing is returned.
  CreateDirectoryA("screenshots", nullptr);
  std::string file = "screenshots\\" + name + ".bmp";
  // Each row holds 3 bytes a pixel, rounded up to a multiple of 4; for Width 5, 15 + 3 = 18 rounds
  // down to 16.
  const uint32_t rowSize = (static_cast<uint32_t>(image.Width) * 3 + 3) & ~3u;
  BITMAPFILEHEADER header{};
  BITMAPINFOHEADER info{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof(header) + sizeof(info);
  header.bfSize = header.bfOffBits + rowSize * static_cast<uint32_t>(image.Height);
  info.biSize = sizeof(info);
  info.biWidth = image.Width;
  info.biHeight = image.Height;  // bottom-up, as BMP files are usually written
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return {};
  bool ok = std::fwrite(&header, sizeof(header), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1;
  // Only the first Width * 3 bytes are rewritten for each row, so the padding stays zero.
  std::vector<uint8_t> row(rowSize, 0);
  // Writes the last row first because a positive biHeight means bottom-up; the loop stops at the
  // first failed write.
  for (int32_t y = image.Height - 1; ok && y >= 0; --y) {
    for (int32_t x = 0; x < image.Width; ++x) {
      uint32_t p = image.At(x, y);
      // The file stores blue, green, red, and the low byte of 0x00RRGGBB is blue.
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
    ok = std::fwrite(row.data(), row.size(), 1, out) == 1;
  }
  // The file is closed even after a failed write, and a failed close also makes the whole save
  // fail.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return {};
  char full[MAX_PATH] = {};
  GetFullPathNameA(file.c_str(), sizeof(full), full, nullptr);
  return full;
}
