// Colour arithmetic (brightness, blending, hue/luminance/saturation), integer and float
// minimum, maximum and clamp, and small string, memory and rectangle helpers.
//
// Colours are 32-bit values in the Windows layout 0x00BBGGRR (red in the lowest byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- Numbers ---

inline int32_t IntMin(int32_t a, int32_t b) { return b < a ? b : a; }
inline int32_t IntMax(int32_t a, int32_t b) { return b > a ? b : a; }
// V raised to Lo, then lowered to Hi: with crossed limits Hi wins.
inline int32_t IntClamp(int32_t v, int32_t lo, int32_t hi) { return IntMin(IntMax(v, lo), hi); }

float Min3(float a, float b, float c);
float Max3(float a, float b, float c);

// --- Clamp table ---

// ClampTable[i + kClampTableOffset] is i limited to 0..255, for i from -255 to 510.
constexpr int32_t kClampTableOffset = 255;
constexpr int32_t kClampTableSize = 766;
extern uint8_t ClampTable[kClampTableSize];

// Fills the clamp table; start-up runs it before any colour routine is used.
void BuildClampTable();

// --- Colours ---

// Adds Delta (limited to -255..255) to each channel, limited to 0..255; the top byte is kept.
uint32_t AdjustBrightness(uint32_t color, int32_t delta);
// Per channel (c1 * W + c2 * (256 - W)) >> 8, W the weight of C1 limited to 0..256; top byte 0.
uint32_t BlendColors(uint32_t c1, uint32_t c2, int32_t w);
// Hue, luminance and saturation. The hue is the sector number times 71/425 and is not wrapped.
void RGBToHLS(uint32_t color, float& h, float& l, float& s);
// Note the argument order: saturation, luminance, hue. Channel bytes round half to even.
uint32_t HLSToRGB(float s, float l, float h);
// The base colour's luminance in the tint's hue and saturation.
uint32_t ColorizeColor(uint32_t base, uint32_t tint);

// --- Memory, strings, rectangles ---

// Sets N bytes from P to 0; N = 0 writes nothing (P may then be null).
void ZeroMem(void* p, size_t n);

// First index 0..High whose item equals S exactly (byte for byte), or -1. High < 0 gives -1
// without touching Items.
int32_t IndexOfStr(const std::string& s, const std::string* items, int32_t high);
int32_t IndexOfStr(const std::string& s, const char* const* items, int32_t high);

// The extension of a file name with its dot, ASCII upper-cased: from the last "." behind the
// last "\" or ":"; empty when there is none.
std::string UpperFileExt(const std::string& name);

// Moves left/right out by DX and top/bottom by DY, on any rectangle with those four members
// (a Windows RECT, for one).
template <typename Rect>
  requires requires(Rect r) {
    r.left;
    r.top;
    r.right;
    r.bottom;
  }
void InflateRectBy(Rect& r, int32_t dx, int32_t dy) {
  r.left -= dx;
  r.top -= dy;
  r.right += dx;
  r.bottom += dy;
}
