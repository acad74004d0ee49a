// Screenshots for tests: screen DC to a top-down DIB, then a zlib-compressed PNG.
#include "Screenshot.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "base/GdiHandles.h"

namespace {

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutBig32(out, static_cast<uint32_t>(crc));
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

TScreenImage Failed(const std::string& why) {
  TScreenImage image;
  image.Failure = why + ", error " + std::to_string(GetLastError());
  return image;
}

}  // namespace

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
  UniqueMemoryDC memory(screen ? CreateCompatibleDC(screen.Get()) : nullptr);
  if (!memory) return Failed("cannot get the screen's device context");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return Failed("cannot make a bitmap of the screen");
  HGDIOBJ old = SelectObject(memory.Get(), bitmap.Get());
  BOOL copied = BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY);
  GdiFlush();
  SelectObject(memory.Get(), old);
  if (!copied) return Failed("BitBlt from the screen failed");
  TScreenImage image;
  image.Width = width;
  image.Height = height;
  // The DIB's blue, green, red, unused bytes read as one 0x..RRGGBB value.
  const auto* pixels = static_cast<const uint32_t*>(bits);
  image.Pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  for (uint32_t& p : image.Pixels) p &= 0x00FFFFFF;
  return image;
}

TScreenImage CaptureScreen() {
  return CaptureScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

bool SavePng(const TScreenImage& image, const std::string& path, std::string& error) {
  if (image.Pixels.empty()) {
    error = image.Failure.empty() ? "empty image" : image.Failure;
    return false;
  }
  // Rows of filter byte 0 and red, green, blue.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(image.Height) * (1 + 3 * static_cast<size_t>(image.Width)));
  for (int32_t y = 0; y < image.Height; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < image.Width; ++x) {
      uint32_t p = image.At(x, y);
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    error = "zlib could not compress the image";
    return false;
  }
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(image.Width));
  PutBig32(header, static_cast<uint32_t>(image.Height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});

  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() || std::fclose(file.release()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string ArtifactPath(const std::string& name) {
  char exe[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string folder(exe, length);
  folder.resize(folder.find_last_of('\\') + 1);
  return folder + name;
}
