// Encoders of the benchmark's generated images. The content mixes gradients, flat areas and noise
// so that the compressed images are of realistic size.
#include "BenchImages.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Mixes the two coordinates with multiplies, shifts and xors into a value that looks random but is
// the same on every call for the same (x, y), so every generated file is the same from run to run.
uint32_t Noise(uint32_t x, uint32_t y) {
  uint32_t v = x * 374761393u + y * 668265263u;
  v = (v ^ (v >> 13)) * 1274126177u;
  return v ^ (v >> 16);
}

// Colour of pixel (x, y): smooth gradients, flat blocks and a little noise.
void Pixel(int32_t x, int32_t y, uint8_t rgba[4]) {
  uint32_t n = Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  // Splits the image into 64-pixel squares and makes every third diagonal band flat: (70, 10)
  // gives 1 + 0 = 1 and is a gradient, while (130, 70) gives 2 + 1 = 3 and is flat.
  bool flat = ((x >> 6) + (y >> 6)) % 3 == 0;
  rgba[0] = flat ? 40 : static_cast<uint8_t>(x + (n & 3));
  rgba[1] = flat ? 90 : static_cast<uint8_t>(y + ((n >> 2) & 3));
  rgba[2] = flat ? 200 : static_cast<uint8_t>((x + y) / 2);
  // Gradient pixels get alpha from 128 to 255, repeating every 128 columns; flat pixels are
  // opaque.
  rgba[3] = static_cast<uint8_t>(flat ? 255 : 128 + (x & 127));
}

uint8_t Index(int32_t x, int32_t y) {
  // Palette indices change every 24 columns and 16 rows, with a one-step bump where the noise
  // value is a multiple of 16: (50, 20) gives 2 * 7 + 1 * 13 = 27, or 28 with the bump.
  return static_cast<uint8_t>(((x / 24) * 7 + (y / 16) * 13 + (Noise(x, y) % 16 == 0 ? 1 : 0)) & 0xFF);
}

void PutBE32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLE16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
  PutBE32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so it starts after the four length
  // bytes just written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBE32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
}

// Rows with the Sub filter on every row (filter 1), or Paeth (4) every fourth row.
void FilterRow(Bytes& raw, const uint8_t* row, const uint8_t* prev, size_t bytes, size_t bpp, int filter) {
  raw.push_back(static_cast<uint8_t>(filter));
  for (size_t i = 0; i < bytes; ++i) {
    // a is the byte one pixel to the left, b the byte above and c the byte above-left; each is
    // zero at the row's start or on a row with no previous one. A filter other than 1 or 4 leaves
    // the predictor at zero, so bytes are copied unchanged.
    int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0, c = (prev && i >= bpp) ? prev[i - bpp] : 0;
    int pred = 0;
    if (filter == 1) pred = a;
    if (filter == 4) {
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to a, then b: a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5, pc = 0, so c is
      // chosen.
      pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    raw.push_back(static_cast<uint8_t>(row[i] - pred));
  }
}

Bytes FinishPng(int32_t w, int32_t h, uint8_t type, uint8_t interlace, const Bytes& raw, const Bytes* plte) {
  Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(w));
  PutBE32(ihdr, static_cast<uint32_t>(h));
  // Bit depth 8, the given colour type, compression and filter method 0, then the interlace flag.
  ihdr.insert(ihdr.end(), {8, type, 0, 0, interlace});
  Chunk(out, "IHDR", ihdr);
  if (plte) Chunk(out, "PLTE", *plte);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  // compressBound is only an upper limit, so the buffer is cut to the size compress2 reports.
  z.resize(size);
  // IDAT chunks of 64 KiB, as encoders commonly write them.
  for (size_t i = 0; i < z.size(); i += 65536)
    Chunk(out, "IDAT", Bytes(z.begin() + static_cast<ptrdiff_t>(i),
                             z.begin() + static_cast<ptrdiff_t>(std::min(z.size(), i + 65536))));
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace

Bytes MakeRgbaPng(int32_t w, int32_t h) {
  Bytes raw, row(static_cast<size_t>(w) * 4), prev;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) Pixel(x, y, &row[4 * static_cast<size_t>(x)]);
    // The first row has no row above; from then on prev holds the unfiltered previous row, as the
    // Paeth predictor needs.
    FilterRow(raw, row.data(), prev.empty() ? nullptr : prev.data(), row.size(), 4, y % 4 == 0 ? 4 : 1);
    prev = row;
  }
  return FinishPng(w, h, 6, 0, raw, nullptr);
}

Bytes MakePalettePng(int32_t w, int32_t h) {
  Bytes plte;
  // 256 entries of three bytes each, one for every value Index can return.
  for (int i = 0; i < 256; ++i) plte.insert(plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  Bytes raw, row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = Index(x, y);
    // Filter 0 with no previous row: each row is stored unfiltered.
    FilterRow(raw, row.data(), nullptr, row.size(), 1, 0);
  }
  return FinishPng(w, h, 3, 0, raw, &plte);
}

Bytes MakeInterlacedPng(int32_t w, int32_t h) {
  // Each pass is {first column, first row, column step, row step}, the seven passes of the PNG
  // interlace order.
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  Bytes raw;
  for (const auto& p : kPass) {
    // prev starts empty in each pass, so a pass's first row is filtered without a row above.
    Bytes row, prev;
    for (int32_t y = p[1]; y < h; y += p[3]) {
      row.clear();
      for (int32_t x = p[0]; x < w; x += p[2]) {
        uint8_t rgba[4];
        Pixel(x, y, rgba);
        // Only red, green and blue are kept, for colour type 2.
        row.insert(row.end(), rgba, rgba + 3);
      }
      // A pass whose first column is at or beyond the width has no pixels; it adds no rows at all,
      // not even empty ones. With w = 4, pass 1 starts at column 4 and is skipped.
      if (row.empty()) break;
      FilterRow(raw, row.data(), prev.empty() ? nullptr : prev.data(), row.size(), 3, 1);
      prev = row;
    }
  }
  return FinishPng(w, h, 2, 1, raw, nullptr);
}

namespace {

Bytes BmpHeaders(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t dataSize, int colors) {
  Bytes b = {'B', 'M'};
  // A 14-byte file header, a 40-byte info header and four bytes per palette entry: 256 colours put
  // the pixels at 1078.
  uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(colors);
  PutLE32(b, offset + dataSize);
  PutLE32(b, 0);
  PutLE32(b, offset);
  PutLE32(b, 40);
  PutLE32(b, static_cast<uint32_t>(w));
  PutLE32(b, static_cast<uint32_t>(h));
  PutLE16(b, 1);
  PutLE16(b, bits);
  PutLE32(b, compression);
  PutLE32(b, dataSize);
  PutLE32(b, 2835);
  PutLE32(b, 2835);
  PutLE32(b, static_cast<uint32_t>(colors));
  PutLE32(b, 0);
  // Palette entries are stored blue, green, red and a zero byte.
  for (int i = 0; i < colors; ++i) b.insert(b.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i), 0});
  return b;
}

}  // namespace

Bytes MakeBmp24(int32_t w, int32_t h) {
  // Rows are padded to a multiple of four bytes: w = 5 gives 15 + 3 = 18, masked down to 16.
  size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  Bytes data(rowBytes * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    // A positive height means rows are stored bottom-up, so y = 0 goes into the last row.
    uint8_t* row = data.data() + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t rgba[4];
      Pixel(x, y, rgba);
      row[3 * x] = rgba[2], row[3 * x + 1] = rgba[1], row[3 * x + 2] = rgba[0];
    }
  }
  Bytes b = BmpHeaders(w, h, 24, 0, static_cast<uint32_t>(data.size()), 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes MakeBmpRle8(int32_t w, int32_t h) {
  Bytes data;
  for (int32_t y = h - 1; y >= 0; --y) {
    int32_t x = 0;
    while (x < w) {
      uint8_t v = Index(x, y);
      int32_t run = 1;
      while (x + run < w && run < 255 && Index(x + run, y) == v) ++run;
      // Encoded mode for runs of three or more, and for the last one or two pixels of a row, where
      // an absolute run could not reach its minimum.
      if (run >= 3 || w - x < 3) {
        data.insert(data.end(), {uint8_t(run), v});
        x += run;
      } else {
        // An absolute run up to the next repeat.
        int32_t n = 0;
        while (x + n < w && n < 255 && (x + n + 1 >= w || Index(x + n + 1, y) != Index(x + n, y))) ++n;
        // Absolute counts of 0, 1 and 2 are escape codes, so at least three pixels are written;
        // the else branch is only reached with three or more left.
        n = std::max(n, 3);
        n = std::min(n, w - x);
        data.insert(data.end(), {0, uint8_t(n)});
        for (int32_t i = 0; i < n; ++i) data.push_back(Index(x + i, y));
        // Absolute runs are padded to an even byte count.
        if (n & 1) data.push_back(0);
        x += n;
      }
    }
    // 0, 0 ends each row; 0, 1 after the last row ends the bitmap.
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  Bytes b = BmpHeaders(w, h, 8, 1, static_cast<uint32_t>(data.size()), 256);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes MakeTga32(int32_t w, int32_t h) {
  Bytes b(18, 0);
  // Type 2: uncompressed true-colour.
  b[2] = 2;
  b[12] = static_cast<uint8_t>(w), b[13] = static_cast<uint8_t>(w >> 8);
  b[14] = static_cast<uint8_t>(h), b[15] = static_cast<uint8_t>(h >> 8);
  b[16] = 32;
  // Eight alpha bits, with the origin at the bottom left, which is why rows are written from y = h
  // - 1 down.
  b[17] = 8;
  b.reserve(18 + static_cast<size_t>(w) * h * 4);
  for (int32_t y = h - 1; y >= 0; --y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t rgba[4];
      Pixel(x, y, rgba);
      b.insert(b.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
    }
  return b;
}
