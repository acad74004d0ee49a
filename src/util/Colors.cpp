// Colour arithmetic, integer and float minimum/maximum/clamp, and small helpers.
#include "util/Colors.h"

#include <cmath>
#include <cstring>

#include "util/AbcString.h"

// Zero-filled until BuildClampTable runs, so AdjustBrightness called before start-up turns every
// channel to 0.
uint8_t ClampTable[kClampTableSize];

namespace {

// Extended-precision constants: the arithmetic between single-precision values runs in
// long double and is rounded to single wherever a value is stored.
constexpr long double kInv255 = 1.0L / 255.0L;
constexpr long double kOneThird = 1.0L / 3.0L;
constexpr long double kTwoThirds = 2.0L / 3.0L;
// The hue sector factor is 71/425, not 1/6: stored hues depend on it.
constexpr long double kHueFactor = 71.0L / 425.0L;

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

// Rounds half to even, as the processor's default rounding does; values too large for an
// integer (and NaN) give the integer indefinite, whose low byte is 0.
uint32_t RoundedByte(long double x) {
  // The negated test also catches NaN, since every comparison with NaN is false.
  if (!(std::fabs(x) < 1.0e18L)) return 0;
  long double whole = std::floor(x);
  long double rest = x - whole;
  int64_t n = static_cast<int64_t>(whole);
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 (floor -1, odd) gives 0.
  if (rest > 0.5L || (rest == 0.5L && (n & 1) != 0)) ++n;
  return static_cast<uint32_t>(n) & 0xFF;
}

float HueToValue(float p, float q, float t) {
  // Only one step of 1 is taken, so t is brought into 0..1 only when it starts between -1 and 2.
  if (t < 0) {
    t = static_cast<float>(t + 1.0L);
  } else if (t > 1) {
    t = static_cast<float>(t - 1.0L);
  }
  long double tt = t;
  // Rises from p to q over the first sixth of t, holds q to one half, falls back to p by two
  // thirds, then holds p.
  if (6.0L * tt < 1.0L) return static_cast<float>(p + (static_cast<long double>(q) - p) * tt * 6.0L);
  if (2.0L * tt < 1.0L) return q;
  if (3.0L * tt < 2.0L)
    return static_cast<float>(p + (static_cast<long double>(q) - p) * (kTwoThirds - tt) * 6.0L);
  return p;
}

}  // namespace

float Min3(float a, float b, float c) {
  float r = a;
  if (b < r) r = b;
  if (c < r) r = c;
  return r;
}

float Max3(float a, float b, float c) {
  float r = a;
  if (b > r) r = b;
  if (c > r) r = c;
  return r;
}

void BuildClampTable() {
  // i runs from -255 to 510, so index 0 holds 0 and index 765 holds 255.
  for (int32_t i = -kClampTableOffset; i < kClampTableSize - kClampTableOffset; ++i)
    ClampTable[i + kClampTableOffset] = static_cast<uint8_t>(IntClamp(i, 0, 255));
}

uint32_t AdjustBrightness(uint32_t color, int32_t delta) {
  // Keeps every look-up inside the table.
  const uint8_t* table = ClampTable + kClampTableOffset + IntClamp(delta, -255, 255);
  // Delta 40 on a channel of 230 reads index 255 + 40 + 230 = 525, which holds 270 limited to 255.
  return (color & 0xFF000000u) | table[Channel(color, 0)] |
         static_cast<uint32_t>(table[Channel(color, 8)]) << 8 |
         static_cast<uint32_t>(table[Channel(color, 16)]) << 16;
}

uint32_t BlendColors(uint32_t c1, uint32_t c2, int32_t w) {
  const uint32_t w1 = static_cast<uint32_t>(IntClamp(w, 0, 256));
  const uint32_t w2 = 256 - w1;
  // Red and blue as two 16-bit lanes of one product: each lane stays below 65536.
  uint32_t redBlue = (((c1 & 0x00FF00FFu) * w1 + (c2 & 0x00FF00FFu) * w2) >> 8) & 0x00FF00FFu;
  uint32_t green = (((c1 & 0x0000FF00u) * w1 + (c2 & 0x0000FF00u) * w2) >> 8) & 0x0000FF00u;
  return redBlue | green;
}

void RGBToHLS(uint32_t color, float& h, float& l, float& s) {
  const float r = static_cast<float>(Channel(color, 0) * kInv255);
  const float g = static_cast<float>(Channel(color, 8) * kInv255);
  const float b = static_cast<float>(Channel(color, 16) * kInv255);
  const float mn = Min3(r, g, b);
  const float mx = Max3(r, g, b);
  l = static_cast<float>((static_cast<long double>(mx) + mn) * 0.5L);
  const float d = static_cast<float>(static_cast<long double>(mx) - mn);
  if (d == 0) {
    h = 0;
    s = 0;
    return;
  }
  // The spread is divided by the sum of the extremes below mid luminance, and by that sum's
  // distance from 2 above it.
  if (l < 0.5f)
    s = static_cast<float>(d / (static_cast<long double>(mx) + mn));
  else
    s = static_cast<float>(d / (2.0L - mx - mn));
  float sector;
  // Red is tested first, so ties take the red sector, which runs -1..1: magenta (255, 0, 255)
  // gives hue -71/425.
  if (r == mx)
    sector = static_cast<float>((static_cast<long double>(g) - b) / d);
  else if (g == mx)
    sector = static_cast<float>((static_cast<long double>(b) - r) / d + 2.0L);
  else
    sector = static_cast<float>((static_cast<long double>(r) - g) / d + 4.0L);
  h = static_cast<float>(sector * kHueFactor);
}

uint32_t HLSToRGB(float s, float l, float h) {
  float red, green, blue;
  if (s == 0) {
    red = green = blue = l;
  } else {
    // q is the upper channel level and p = 2l - q the lower, so their mean is l.
    const float q = l <= 0.5f ? static_cast<float>(static_cast<long double>(l) * (1.0L + s))
                              : static_cast<float>(static_cast<long double>(l) + s -
                                                   static_cast<long double>(l) * s);
    const float p = static_cast<float>(2.0L * l - q);
    red = HueToValue(p, q, static_cast<float>(h + kOneThird));
    green = HueToValue(p, q, h);
    blue = HueToValue(p, q, static_cast<float>(h - kOneThird));
  }
  return RoundedByte(red * 255.0L) | RoundedByte(green * 255.0L) << 8 |
         RoundedByte(blue * 255.0L) << 16;
}

uint32_t ColorizeColor(uint32_t base, uint32_t tint) {
  float baseH, baseL, baseS, tintH, tintL, tintS;
  RGBToHLS(base, baseH, baseL, baseS);
  RGBToHLS(tint, tintH, tintL, tintS);
  // The base's hue and saturation are dropped, so a black base (l = 0) stays black whatever the
  // tint.
  return HLSToRGB(tintS, baseL, tintH);
}

void ZeroMem(void* p, size_t n) {
  if (n != 0) std::memset(p, 0, n);
}

int32_t IndexOfStr(const std::string& s, const std::string* items, int32_t high) {
  // high is the last index tested, the item count minus one.
  for (int32_t i = 0; i <= high; ++i)
    if (items[i] == s) return i;
  return -1;
}

int32_t IndexOfStr(const std::string& s, const char* const* items, int32_t high) {
  for (int32_t i = 0; i <= high; ++i)
    if (s == items[i]) return i;
  return -1;
}

std::string UpperFileExt(const std::string& name) {
  // The last of the three marks decides: a.tar.gz gives .GZ, while C:\dir.d\file ends on a
  // backslash and gives an empty result.
  size_t dot = name.find_last_of(".\\:");
  if (dot == std::string::npos || name[dot] != '.') return {};
  return AsciiUpper(name.substr(dot));
}
