// Screenshots for test artifacts: a part of the screen (the test's X display) as a PNG file.
#pragma once

#include <windows.h>

#include <string>

// Copies the screen rectangle (screen coordinates) and writes it to path as an 8-bit RGB PNG.
// False, with the reason in error, when the screen cannot be read or the file not written.
bool SaveScreenPng(const RECT& area, const std::string& path, std::string& error);

// Where a test's artifact goes: the folder of the running test executable (the build folder),
// then name.
std::string ArtifactPath(const std::string& name);
