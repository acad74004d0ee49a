// Run-length decoding: the codes of both formats, nibble placement, pads, deltas, and malformed
// data that must stay inside the data and the rows.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/RleDecoder.h"

namespace {

constexpr uint8_t kUnnamed = 0xEE;

// Decodes into an exactly sized buffer (the sanitizers catch any access outside it) and returns
// the pixels top row first, one value a pixel.
std::vector<int> Decode8(std::vector<uint8_t> data, int32_t w, int32_t h) {
  int32_t rowBytes = (w + 3) / 4 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes * h), kUnnamed);
  DecodeRLE8(data.data(), data.size(), bits.data(), w, h, rowBytes);
  std::vector<int> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(bits[y * rowBytes + x]);
  return px;
}

std::vector<int> Decode4(std::vector<uint8_t> data, int32_t w, int32_t h) {
  int32_t rowBytes = (w * 4 + 31) / 32 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes * h), kUnnamed);
  DecodeRLE4(data.data(), data.size(), bits.data(), w, h, rowBytes);
  std::vector<int> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t b = bits[y * rowBytes + x / 2];
      px.push_back(x % 2 ? b & 0x0F : b >> 4);
    }
  return px;
}

constexpr int U = kUnnamed;       // an unnamed 8-bit pixel
constexpr int U4 = kUnnamed >> 4;  // unnamed 4-bit pixels: the nibbles of 0xEE
constexpr int L4 = kUnnamed & 15;

TEST(Rle8, RunsEndOfLineAndEndOfBitmap) {
  // Bottom row 7,7,7 and one unnamed pixel; top row 5,5 and two unnamed.
  EXPECT_EQ(Decode8({3, 7, 0, 0, 2, 5, 0, 1}, 4, 2), (std::vector<int>{5, 5, U, U, 7, 7, 7, U}));
}

TEST(Rle8, AbsoluteRunsAndTheirPad) {
  // Odd absolute run (3 bytes and a pad), then an even one (4 bytes, no pad).
  EXPECT_EQ(Decode8({0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 0, 4, 4, 5, 6, 7, 0, 1}, 4, 2),
            (std::vector<int>{4, 5, 6, 7, 1, 2, 3, 9}));
}

TEST(Rle8, DeltaMovesRightAndUp) {
  // Two pixels on line 0, a delta of (3, 1) to column 5 of line 1.
  EXPECT_EQ(Decode8({2, 1, 0, 2, 3, 1, 1, 8, 0, 1}, 6, 2),
            (std::vector<int>{U, U, U, U, U, 8, 1, 1, U, U, U, U}));
}

TEST(Rle4, EncodedRunsAlternateNibblesFromTheRunStart) {
  EXPECT_EQ(Decode4({4, 0xAB, 0, 1}, 4, 1), (std::vector<int>{0xA, 0xB, 0xA, 0xB}));
  // A run that starts at an odd column still begins with the high nibble of its value, and each
  // pixel goes to byte x / 2 by x's parity.
  EXPECT_EQ(Decode4({1, 0x30, 3, 0xAB, 0, 1}, 4, 1), (std::vector<int>{3, 0xA, 0xB, 0xA}));
}

TEST(Rle4, AbsoluteRunsPadByTheirByteCount) {
  // 3 pixels take 2 bytes: no pad; the next code follows at once.
  EXPECT_EQ(Decode4({0, 3, 0x12, 0x30, 1, 0x90, 0, 1}, 4, 1), (std::vector<int>{1, 2, 3, 9}));
  // 5 pixels take 3 bytes: one pad byte.
  EXPECT_EQ(Decode4({0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1}, 6, 1), (std::vector<int>{1, 2, 3, 4, 5, 7}));
  // An odd pixel keeps the other nibble of its byte.
  EXPECT_EQ(Decode4({1, 0x50, 0, 1}, 3, 1), (std::vector<int>{5, L4, U4}));
}

TEST(RleMalformed, StaysInsideDataAndRows) {
  struct Case {
    const char* what;
    bool fourBit;
    std::vector<uint8_t> data;
    int32_t w, h;
    std::vector<int> want;
  } cases[] = {
      {"encoded run past the row end", false, {10, 5, 0, 1}, 4, 1, {5, 5, 5, 5}},
      {"absolute run past the row end", false, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, 4, 1, {1, 2, 3, 4}},
      {"runs after x left the row", false, {4, 1, 255, 2, 255, 3, 0, 0, 1, 9}, 2, 2, {9, U, 1, 1}},
      {"delta above the top row", false, {1, 1, 0, 2, 0, 9, 1, 2}, 2, 2, {U, U, 1, U}},
      {"delta past the row end", false, {0, 2, 200, 0, 3, 4, 0, 0, 1, 6}, 3, 2, {6, U, U, U, U, U}},
      {"end of line above the top", false, {0, 0, 0, 0, 0, 0, 2, 7, 0, 0, 2, 7}, 2, 2, {U, U, U, U}},
      {"data ends inside an absolute run", false, {0, 6, 1, 2}, 4, 1, {1, 2, U, U}},
      {"data ends inside a delta", false, {1, 3, 0, 2, 1}, 2, 1, {3, U}},
      {"data ends without end of bitmap", false, {2, 4}, 3, 1, {4, 4, U}},
      {"odd trailing byte", false, {1, 4, 9}, 2, 1, {4, U}},
      {"empty data", false, {}, 2, 1, {U, U}},
      {"4-bit run past the row end", true, {9, 0x12, 0, 1}, 3, 1, {1, 2, 1}},
      {"4-bit absolute run past the row end", true, {0, 7, 0x12, 0x34, 0x56, 0x70, 0, 1}, 3, 1, {1, 2, 3}},
      {"4-bit data ends inside an absolute run", true, {0, 8, 0x12}, 4, 1, {1, 2, U4, L4}},
      {"4-bit delta above the top", true, {0, 2, 1, 5, 2, 0x11}, 2, 2, {U4, L4, U4, L4}},
  };
  for (const Case& c : cases) {
    std::vector<int> got = c.fourBit ? Decode4(c.data, c.w, c.h) : Decode8(c.data, c.w, c.h);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

}  // namespace
