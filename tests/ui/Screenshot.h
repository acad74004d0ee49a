// Screenshots for tests: the test's display (its X display under Wine) read as pixels, and kept
// as PNG artifacts in the build folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A part of the screen as 0x00RRGGBB pixels, rows from the top.
struct TScreenImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  std::string Failure;  // why the screen could not be read, when Pixels is empty
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  // How many different colours the rectangle (image coordinates) holds, clipped to the image.
  size_t ColoursIn(const RECT& r) const;
};

// Copies the screen rectangle (screen coordinates); the whole screen without one.
TScreenImage CaptureScreen(const RECT& area);
TScreenImage CaptureScreen();

// Writes the image to path as an 8-bit RGB PNG. False, with the reason in error, when the image is
// empty (the screen could not be read) or the file cannot be written.
bool SavePng(const TScreenImage& image, const std::string& path, std::string& error);

// Where a test's artifact goes: the folder of the running test executable (the build folder),
// then name.
std::string ArtifactPath(const std::string& name);
