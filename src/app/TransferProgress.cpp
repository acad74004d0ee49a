// TDownloadController: the running step's progress on the bar, the speed meter and the texts.
#include <cmath>

#include "app/DownloadController.h"

namespace {

constexpr uint32_t kTextInterval = 600;

// Value times scale rounded to the nearest integer (a tie to the even one), kept in 32 bits.
int32_t ScaledPosition(int32_t value, float scale) {
  long double position = std::nearbyint(static_cast<long double>(value) * scale);
  if (!(position < 2147483647.0L)) return INT32_MAX;
  if (!(position > -2147483648.0L)) return INT32_MIN;
  return static_cast<int32_t>(position);
}

}  // namespace

void TDownloadController::ApplyProgress(uint32_t at, int32_t value) {
  if (state_ & stInstalling) {
    // The install shows the engine's own counts and takes no speed sample.
    bar_.SetPosition(value);
    ShowBar();
  } else {
    bar_.SetPosition(ScaledPosition(value, scale_));
    ShowBar();
    speed_.Sample(at, bar_.Position());
  }
  UpdateProgressText(false);
}

void TDownloadController::ApplyHeldProgress() {
  uint32_t at = 0;
  int32_t value = 0;
  if (!current_ || !(state_ & (stDownloading | stInstalling)) || destroying_) return;
  if (pacer_.TakeHeld(services_.Clock.Now(), at, value)) ApplyProgress(at, value);
}

void TDownloadController::UpdateProgressText(bool force) {
  uint32_t now = services_.Clock.Now();
  // Wrap-safe: the millisecond count wraps after 49.7 days.
  bool due = force || static_cast<int32_t>(now - lastTextUpdate_) >= static_cast<int32_t>(kTextInterval);
  if (due) lastTextUpdate_ = now;
  TProgressTexts texts = ProgressTexts(state_, bar_, speed_.Speed());
  if (texts.Idle) {
    due = true;
    services_.Progress.ShowName("");
  }
  if (!due) return;
  services_.Progress.ShowProgressText(texts.Label);
  services_.Progress.ShowTitle(texts.Title);
}

void TDownloadController::ShowBar() { services_.Progress.ShowProgress(bar_); }
