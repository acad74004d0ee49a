// Screenshots for tests: screen DC to a top-down DIB, then a PNG file.
#include "Screenshot.h"

#include <algorithm>
#include <set>

#include "PngFile.h"
#include "base/GdiHandles.h"

namespace {

// GetLastError is read here, so each caller calls this right after the failing call. The empty
// Pixels makes SavePng report this Failure.
TScreenImage Failed(const std::string& why) {
  TScreenImage image;
  image.Failure = why + ", error " + std::to_string(GetLastError());
  return image;
}

}  // namespace

// Both loops clip to the image. RECT{-5, -5, 3, 2} on a 10x10 image visits x 0..2 and y 0..1,
// which is six pixels. A rectangle wholly outside the image gives 0.
size_t TScreenImage::ColoursIn(const RECT& r) const {
  std::set<uint32_t> colours;
  for (int32_t y = std::max<int32_t>(r.top, 0); y < std::min<int32_t>(r.bottom, Height); ++y)
    for (int32_t x = std::max<int32_t>(r.left, 0); x < std::min<int32_t>(r.right, Width); ++x) colours.insert(At(x, y));
  return colours.size();
}

TScreenImage CaptureScreen(const RECT& area) {
  int32_t width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) {
    TScreenImage image;
    image.Failure = "empty area";
    return image;
  }
  UniqueScreenDC screen(GetDC(nullptr));
  // A screen DC that could not be had leaves memory null, so both failures end in the same
  // message.
  UniqueMemoryDC memory(screen ? CreateCompatibleDC(screen.Get()) : nullptr);
  if (!memory) return Failed("cannot get the screen's device context");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top row, the order At expects.
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return Failed("cannot make a bitmap of the screen");
  HGDIOBJ old = SelectObject(memory.Get(), bitmap.Get());
  BOOL copied = BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY);
  // The blit's writes to the DIB bits are flushed before the bits are read below.
  GdiFlush();
  // The old object is selected back, so the bitmap is no longer selected into the memory DC.
  SelectObject(memory.Get(), old);
  if (!copied) return Failed("BitBlt from the screen failed");
  TScreenImage image;
  image.Width = width;
  image.Height = height;
  // The DIB's blue, green, red, unused bytes read as one 0x..RRGGBB value.
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // The pixel count is computed in size_t.
  image.Pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  // Clearing the unused top byte makes equal colours equal values for ColoursIn.
  for (uint32_t& p : image.Pixels) p &= 0x00FFFFFF;
  return image;
}

TScreenImage CaptureScreen() {
  // The primary screen's full size, from its top-left corner.
  return CaptureScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

bool SavePng(const TScreenImage& image, const std::string& path, std::string& error) {
  if (image.Pixels.empty()) {
    error = image.Failure.empty() ? "empty image" : image.Failure;
    return false;
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(image.Pixels.size() * 3);
  // Pixel 0x00123456 becomes the bytes 0x12, 0x34, 0x56: red, green, blue.
  for (uint32_t p : image.Pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  if (!WritePng(path, image.Width, image.Height, rgb)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string ArtifactPath(const std::string& name) {
  char exe[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string folder(exe, length);
  // With no backslash, find_last_of gives npos, npos + 1 wraps to 0, and only name is returned.
  folder.resize(folder.find_last_of('\\') + 1);
  return folder + name;
}
