// The progress line and the taskbar title.
#include "app/ProgressText.h"

#include "util/SizeText.h"

std::string PercentText(int32_t position, int32_t max) {
  if (max <= 0) return "0%";
  // Exact in 64-bit integers: a quotient in double lands on either side of a tie depending on
  // the build (x87 extended precision or SSE double), and 23 of 40 (57.5) must give 58 in both.
  int64_t scaled = static_cast<int64_t>(position) * 100;
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  int64_t quotient = scaled / max;
  int64_t twiceRest = (scaled % max) * 2;
  if (twiceRest > max || (twiceRest == max && (quotient & 1) != 0)) ++quotient;
  return std::to_string(negative ? -quotient : quotient) + "%";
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
