// Test support: fixtures, expected pixels and DIB rows as RGBA.
#include "FixtureSupport.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/Streams.h"

#include <zlib.h>

// Joins the fixture folder macro and the name with a '/'. OutputPath does the same for the output
// folder.
std::string FixturePath(const std::string& name) { return std::string(VESK_GRAPHICS_FIXTURES) + "/" + name; }

std::string OutputPath(const std::string& name) { return std::string(VESK_GRAPHICS_OUTPUT) + "/" + name; }

// Reads the manifest one line at a time. Each line holds a kind, a name, then any number of
// integers that become info.
std::vector<TFixture> LoadManifest() {
  std::ifstream in(FixturePath("manifest.txt"));
  // A missing manifest throws, so the whole fixture test fails rather than passing with no
  // fixtures.
  if (!in) throw std::runtime_error("no fixture manifest at " + FixturePath("manifest.txt"));
  std::vector<TFixture> fixtures;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TFixture f;
    // Blank lines, or lines with fewer than two words, are skipped.
    if (!(words >> f.kind >> f.name)) continue;
    int v;
    while (words >> v) f.info.push_back(v);
    fixtures.push_back(f);
  }
  return fixtures;
}

std::vector<uint8_t> ReadFixture(const std::string& name) { return ReadWholeFile(FixturePath(name)); }

// Expected files hold a little-endian width and height, then 4 bytes a pixel in r, g, b, a order,
// top row first.
TExpectedImage ReadExpected(const std::string& name) {
  std::vector<uint8_t> bytes = ReadFixture(name + ".rgba");
  TExpectedImage image;
  auto u32 = [&](size_t at) {
    return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24));
  };
  image.width = u32(0);
  image.height = u32(4);
  // Starts at byte 8, after width and height. Any trailing group shorter than 4 bytes is ignored.
  for (size_t i = 8; i + 4 <= bytes.size(); i += 4) image.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
  return image;
}

// Writes the same layout that ReadExpected reads: two little-endian 32-bit sizes, then r, g, b, a
// for each pixel.
void WriteExpected(const std::string& path, const TExpectedImage& image) {
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(image.width);
  put32(image.height);
  for (const TRgba& p : image.pixels) {
    out.put(static_cast<char>(p.r));
    out.put(static_cast<char>(p.g));
    out.put(static_cast<char>(p.b));
    out.put(static_cast<char>(p.a));
  }
}

namespace {

// Scales a field of the given width to 8 bits. Wider fields keep their top 8 bits. Narrower ones
// are shifted up and their top bits repeated below. For example, 5 bits of 16 give 128 | 4 = 132,
// and 5 bits of 31 give 248 | 7 = 255.
uint8_t Widen(uint32_t value, uint32_t bits) {
  if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
  uint32_t v = value << (8 - bits);
  return static_cast<uint8_t>(v | (v >> bits));
}

// Finds the mask's lowest set bit, moves the masked field down to bit 0 and widens it. For
// example, the 5-6-5 green mask 0x07E0 gives shift 5 and width 6. A zero mask yields 0.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  uint32_t shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return Widen((pixel & mask) >> shift, MaskBitCount(mask));
}

}  // namespace

// Rows are taken at topRow plus y times rowStep. The signed 64-bit step lets a caller walk rows
// either way.
std::vector<TRgba> DibToRgba(const uint8_t* topRow, int64_t rowStep, int32_t width, int32_t height,
                             int32_t bitCount, const TDIBPixelFormat& format, const TRGBQuad* colorTable) {
  std::vector<TRgba> out;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = topRow + y * rowStep;
    for (int32_t x = 0; x < width; ++x) {
      TRgba p;
      if (bitCount <= 8) {
        // Indexed pixels are packed with the leftmost pixel in the high bits. For 4 bits, x = 0
        // gives shift 4 and x = 1 gives shift 0. For 1 bit, x = 3 gives shift 8 - 4 = 4.
        int perByte = 8 / bitCount;
        uint32_t byte = row[x / perByte];
        uint32_t shift = 8 - bitCount * (x % perByte + 1);
        const TRGBQuad& q = colorTable[(byte >> shift) & ((1u << bitCount) - 1)];
        p = {q.Red, q.Green, q.Blue, 255};
      } else if (bitCount == 16) {
        // 16-bit pixels are little-endian, and each channel is pulled out through its mask.
        uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        p = {Channel(v, format.RedMask), Channel(v, format.GreenMask), Channel(v, format.BlueMask), 255};
      } else if (bitCount == 24) {
        // 24-bit pixels are stored as blue, green, red, and alpha is set to 255.
        p = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
      } else {
        // Every other bit count is read as 4 bytes: blue, green, red, then byte 3 as alpha.
        p = {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
      }
      out.push_back(p);
    }
  }
  return out;
}

// Returns -1 when the sizes differ. Otherwise it returns the number of differing pixels, comparing
// alpha only when withAlpha is set.
int CountMismatches(const std::vector<TRgba>& actual, const TExpectedImage& expected, bool withAlpha,
                    std::string* first) {
  if (actual.size() != expected.pixels.size()) {
    if (first) *first = "pixel count " + std::to_string(actual.size()) + " != " + std::to_string(expected.pixels.size());
    return -1;
  }
  int count = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    const TRgba& a = actual[i];
    const TRgba& e = expected.pixels[i];
    bool same = a.r == e.r && a.g == e.g && a.b == e.b && (!withAlpha || a.a == e.a);
    if (!same) {
      // Only the first mismatch is described. Its x and y come from the flat index and the
      // expected width.
      if (count == 0 && first) {
        std::ostringstream s;
        s << "pixel " << i % expected.width << "," << i / expected.width << ": got " << int(a.r) << "," << int(a.g)
          << "," << int(a.b) << "," << int(a.a) << " expected " << int(e.r) << "," << int(e.g) << "," << int(e.b)
          << "," << int(e.a);
        *first = s.str();
      }
      ++count;
    }
  }
  return count;
}

namespace {

// Sized buffers filled by index: gcc 12 at -O3 reports false bounds warnings for vector inserts.
void PutBE32(uint8_t* p, uint32_t v) {
  // Writes v big-endian, most significant byte first, which is the order PNG length and CRC fields
  // use.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace

// Lays out a chunk as its 4-byte length, 4-byte type, the data, then a 4-byte CRC, for 12 bytes
// plus the data.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(12 + data.size());
  PutBE32(b.data(), static_cast<uint32_t>(data.size()));
  std::memcpy(b.data() + 4, type, 4);
  if (!data.empty()) std::memcpy(b.data() + 8, data.data(), data.size());
  // The CRC is zlib's crc32 over the type and data only; the length field is left out.
  PutBE32(b.data() + 8 + data.size(), static_cast<uint32_t>(crc32(0, b.data() + 4, static_cast<uInt>(data.size() + 4))));
  return b;
}

// The IHDR payload is 13 bytes. Bytes 10 and 11, the compression and filter methods, stay 0.
std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace) {
  std::vector<uint8_t> d(13, 0);
  PutBE32(d.data(), w);
  PutBE32(d.data() + 4, h);
  d[8] = depth;
  d[9] = type;
  d[12] = interlace;
  return Chunk("IHDR", d);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  // compressBound gives room for the worst case. After compress2 at level 9, size holds the actual
  // length, and the buffer is cut to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// Places the 8-byte signature first, then each chunk in the order given, in one buffer sized up
// front.
std::vector<uint8_t> Png(std::initializer_list<std::vector<uint8_t>> chunks) {
  size_t size = 8;
  for (const auto& c : chunks) size += c.size();
  std::vector<uint8_t> b(size);
  const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::memcpy(b.data(), signature, 8);
  size_t at = 8;
  for (const auto& c : chunks) {
    // The copy is skipped for an empty vector, so memcpy never receives its data pointer.
    if (!c.empty()) std::memcpy(b.data() + at, c.data(), c.size());
    at += c.size();
  }
  return b;
}

std::vector<uint8_t> BlankScanPng(uint32_t side, int level) {
  // Each row is a filter byte plus one bit a pixel rounded up to whole bytes. For example, side
  // 23170 gives 1 + 2897 = 2898 bytes.
  const std::vector<uint8_t> row(1 + (side + 7) / 8, 0);  // filter 0, then the pixels
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::vector<uint8_t> data;
  uint8_t buffer[1 << 16];
  // The loop runs one pass past the last row. That pass feeds no input and finishes the stream.
  for (uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int rc = Z_OK;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      // The buffer is drained each time deflate fills it. On the last pass, calls continue until
      // deflate reports the end of the stream.
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.insert(data.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  // Grey 1 (white) is the transparent one.
  return Png({Ihdr(side, side, 1, 0), Chunk("tRNS", {0, 1}), Chunk("IDAT", data), Chunk("IEND", {})});
}

// Creates or overwrites the file at path and writes all the bytes through TFileStream.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  TFileStream file(path, TFileMode::fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
