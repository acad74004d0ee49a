// The progress line and the taskbar title.
#include "app/ProgressText.h"

#include <cmath>

#include "util/SizeText.h"

std::string PercentText(int32_t position, int32_t max) {
  if (max <= 0) return "0%";
  double percent = static_cast<double>(position) / max * 100.0;
  // The bar keeps 0 <= position <= max, so this stays within 0..100.
  return std::to_string(static_cast<int32_t>(std::nearbyint(percent))) + "%";
}

TProgressTexts ProgressTexts(uint8_t state, const TProgressModel& bar, int64_t speed) {
  TProgressTexts texts;
  std::string position = FormatSize(2, kSizeShortUnit, false, bar.Position());
  std::string max = FormatSize(2, kSizeShortUnit, false, bar.Max());
  if (state & stInstalling) {
    texts.Label = "Installing (" + position + " of " + max + ")";
    texts.Title = "Installing...";
  } else if (state & stDownloading) {
    std::string rate = FormatSize(0, kSizeShortUnit, false, speed);
    texts.Label = "Downloading at " + rate + "/s (" + position + " of " + max + ") ";
    texts.Title = PercentText(bar.Position(), bar.Max());
  } else {
    texts.Title = kProgramTitle;
    texts.Idle = true;
  }
  return texts;
}
