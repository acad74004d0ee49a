// TQuickFont: a font description (face, height, character set, pitch) as the popup look keeps it.
#pragma once

#include <cstdint>
#include <string>

// Character set and pitch codes as the system's font description uses them.
constexpr uint8_t kDefaultCharset = 1;
enum class TFontPitch : uint8_t { Default = 0, Fixed = 1, Variable = 2 };

class TQuickFont {
public:
  // Heights in pixels relate to sizes in points through the screen's pixels per inch.
  explicit TQuickFont(int32_t pixelsPerInch = 96) : pixelsPerInch_(pixelsPerInch > 0 ? pixelsPerInch : 96) {}

  std::string Name;
  uint8_t Charset = kDefaultCharset;
  TFontPitch Pitch = TFontPitch::Default;

  // Negative heights are character heights, positive ones cell heights, both in pixels.
  int32_t Height() const { return height_; }
  void SetHeight(int32_t height) { height_ = height; }
  // The size in points: -Height * 72 / pixels per inch, rounded half away from zero.
  int32_t Size() const;
  void SetSize(int32_t points);
  int32_t PixelsPerInch() const { return pixelsPerInch_; }

private:
  int32_t pixelsPerInch_;
  int32_t height_ = 0;
};

// A * B / C in 64 bits, rounded half away from zero; C = 0 or a result beyond +-2^31-1 gives -1,
// as the system's MulDiv does.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
