// The progress line and the taskbar title for the main window's state.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ProgressModel.h"

// Main window state flags.
inline constexpr uint8_t stBusy = 1;
inline constexpr uint8_t stDownloading = 2;
inline constexpr uint8_t stInstalling = 4;

inline constexpr char kProgramTitle[] = "Orbalune Download Manager";

struct TProgressTexts {
  std::string Label;
  std::string Title;
  bool Idle = false;
};

// Installing: "Installing (3.00 MB of 6.00 MB)" and "Installing..."; downloading:
// "Downloading at 244 KB/s (1.50 MB of 3.00 MB) " and the percentage; otherwise the empty line
// and the program's title.
TProgressTexts ProgressTexts(uint8_t state, const TProgressModel& bar, int64_t speed);

// Position over maximum in percent, computed exactly and rounded to the nearest (a tie to the
// even neighbour), as "50%"; a bar without a maximum shows "0%".
std::string PercentText(int32_t position, int32_t max);
