// Screenshots of the test's display, kept as artifacts of a test run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The screen's pixels as 0x00RRGGBB, rows from the top.
struct TScreenImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  // How many different colours the rectangle holds (clipped to the image).
  size_t ColoursIn(const RECT& r) const;
};

TScreenImage CaptureScreen();

// Writes the image as a 24-bit BMP file "screenshots\<name>.bmp" below the current folder and
// returns its full name, or an empty text when it could not be written.
std::string SaveScreenshot(const TScreenImage& image, const std::string& name);
