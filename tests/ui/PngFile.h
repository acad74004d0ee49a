// A minimal PNG writer for test artifacts: 8-bit RGB, unfiltered rows, one zlib stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds width * height pixels of three bytes, top row first. False when the file cannot be
// written.
bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb);
