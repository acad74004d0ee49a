// Run-length decoding of BMP pixel data, bounded by the data size and the image rows.
#include "graphics/RleDecoder.h"

#include <cstring>

namespace {

// The decoder's position; x and y may run past the image, where writes are dropped.
struct Cursor {
  uint8_t* bits;
  int64_t width, height, rowBytes;
  int64_t x = 0, y = 0;

  uint8_t* Row() const { return bits + (height - 1 - y) * rowBytes; }
  bool LineInside() const { return y < height; }
  void Put8(uint8_t v) {
    if (x < width) Row()[x] = v;
    ++x;
  }
  void Put4(uint8_t nibble) {
    if (x < width) {
      uint8_t& b = Row()[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | nibble) : static_cast<uint8_t>((b & 0x0F) | (nibble << 4));
    }
    ++x;
  }
};

template <bool kFourBit>
void DecodeRLE(const uint8_t* data, size_t size, uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes) {
  if (!data || !bits || width < 1 || height < 1) return;
  Cursor c{bits, width, height, rowBytes};
  size_t i = 0;
  while (i + 2 <= size && c.LineInside()) {
    uint8_t n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      // Encoded run; a run wholly past the row end writes nothing.
      if (c.x >= c.width) {
        c.x += n;
        continue;
      }
      if constexpr (kFourBit) {
        uint8_t hi = v >> 4, lo = v & 0x0F;
        for (int k = 0; k < n; ++k) c.Put4((k & 1) ? lo : hi);
      } else {
        int64_t inside = c.width - c.x < n ? c.width - c.x : n;
        std::memset(c.Row() + c.x, v, static_cast<size_t>(inside));
        c.x += n;
      }
    } else if (v == 0) {
      c.x = 0;
      ++c.y;
    } else if (v == 1) {
      return;
    } else if (v == 2) {
      if (i + 2 > size) return;
      c.x += data[i];
      c.y += data[i + 1];
      i += 2;
    } else {
      // Absolute run of v pixels; its bytes are padded to an even count.
      size_t bytes = kFourBit ? (v + 1u) / 2 : v;
      size_t available = size - i < bytes ? size - i : bytes;
      if constexpr (kFourBit) {
        for (size_t k = 0; k < static_cast<size_t>(v) && k / 2 < available; ++k) {
          uint8_t b = data[i + k / 2];
          c.Put4((k & 1) ? (b & 0x0F) : (b >> 4));
        }
      } else if (c.x < c.width) {
        int64_t room = c.width - c.x;
        size_t inside = static_cast<int64_t>(available) < room ? available : static_cast<size_t>(room);
        std::memcpy(c.Row() + c.x, data + i, inside);
        c.x += v;
      } else {
        c.x += v;
      }
      if (available < bytes) return;
      i += bytes + (bytes & 1);
    }
  }
}

}  // namespace

void DecodeRLE8(const uint8_t* data, size_t size, uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes) {
  DecodeRLE<false>(data, size, bits, width, height, rowBytes);
}

void DecodeRLE4(const uint8_t* data, size_t size, uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes) {
  DecodeRLE<true>(data, size, bits, width, height, rowBytes);
}
