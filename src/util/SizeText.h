// Size text: a byte count in bytes, kilobytes, megabytes or gigabytes with chosen decimals.
#pragma once

#include <cstdint>
#include <string>

// Unit display of FormatSize.
constexpr int32_t kSizeNumberOnly = 0;
constexpr int32_t kSizeShortUnit = 1;  // "KB", "MB", "GB"; empty for bytes
constexpr int32_t kSizeLongUnit = 2;   // "Bytes", "KiloBytes", "MegaBytes", "GigaBytes"

// Size as a single-precision number divided by 1024 up to three times, written with
// Decimals digits after a "." (below 0 act as 0, above 18 as 2) rounded half away from zero,
// then for styles 1 and 2 a blank and the unit name. Lower lower-cases styles 1 and 2.
// Any other style gives "". The point is "." always: no locale setting is read or changed.
std::string FormatSize(int32_t decimals, int32_t style, bool lower, int64_t size);
