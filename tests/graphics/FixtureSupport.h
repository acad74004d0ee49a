// Test support: the fixture manifest, expected pixels, and DIB rows turned into RGBA for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ColorRecords.h"
#include "graphics/PixelFormat.h"

struct TRgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const TRgba&) const = default;
};

struct TExpectedImage {
  int32_t width = 0, height = 0;
  std::vector<TRgba> pixels;  // top row first
};

struct TFixture {
  std::string kind;  // bmp, tga, tga_unread, png
  std::string name;
  std::vector<int> info;  // bmp/tga: bit count; png: depth, colour type, interlace
};

// The folder of the committed fixtures, and a scratch folder for files the tests write.
std::string FixturePath(const std::string& name);
std::string OutputPath(const std::string& name);
std::vector<TFixture> LoadManifest();
std::vector<uint8_t> ReadFixture(const std::string& name);
TExpectedImage ReadExpected(const std::string& name);
void WriteExpected(const std::string& path, const TExpectedImage& image);

// Top-down DIB rows as RGBA: palette entries up to 8 bits, masks for 16 bits (5 or 6 bits a
// channel, widened by repeating the top bits), bytes for 24 and 32 bits (alpha from byte 3).
std::vector<TRgba> DibToRgba(const uint8_t* topRow, int64_t rowStep, int32_t width, int32_t height,
                             int32_t bitCount, const TDIBPixelFormat& format, const TRGBQuad* colorTable);

// PNG building blocks for tests that need files no fixture has: chunks with their CRC, a header,
// zlib data, and a file of chunks after the signature.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0);
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw);
std::vector<uint8_t> Png(std::initializer_list<std::vector<uint8_t>> chunks);
// A blank side x side 1-bit grey PNG (all 0: zero bytes compress best) with a tRNS chunk, so that
// its rows as the reader hands them out take 4 bytes a pixel. Its zlib data is made a row at a
// time, at the given level: 9 compresses it about a thousand times, 0 stores the rows.
std::vector<uint8_t> BlankScanPng(uint32_t side, int level);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Counts mismatches (alpha compared only when withAlpha) and describes the first one.
int CountMismatches(const std::vector<TRgba>& actual, const TExpectedImage& expected, bool withAlpha,
                    std::string* first);
