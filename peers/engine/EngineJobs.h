// State shared between an engine object (its creating thread) and the worker threads of its
// transfers and installs, and the reporter through which a worker hands over its events.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/KernelHandles.h"

// Message that wakes the engine's hidden window to deliver pending events.
inline constexpr UINT kWakeMessage = WM_APP + 1;

// One transfer or install. The event fields are guarded by the engine's mutex; a pending event
// is delivered once, and a later report of the same kind replaces an undelivered one.
struct TJob {
  int32_t Id = 0;
  bool IsInstall = false;
  std::atomic<bool> Stop{false};
  UniqueKernelHandle Thread;

  bool Stopped = false;  // stopped by command 1: only its end is reported, with the stopped value
  bool ResetPending = false, TotalPending = false, ProgressPending = false, EndPending = false;
  int32_t Total = 0, Progress = 0, EndValue = 0;
  std::string EndText;  // why an install ended with 0 (UTF-8)
  // The wake-up that last delivered a progress of this job: one progress per job and wake-up.
  uint32_t ProgressWake = 0;

  int32_t StoppedEndValue() const { return IsInstall ? 2 : 0; }
};

struct TEngineShared {
  std::mutex Mutex;
  HWND Window = nullptr;     // cleared when the engine is released: nothing is posted afterwards
  bool WakePending = false;  // one wake-up message at a time
  std::map<int32_t, std::shared_ptr<TJob>> Jobs;

  // Caller holds Mutex.
  void WakeLocked() {
    if (Window && !WakePending && PostMessageW(Window, kWakeMessage, 0, 0)) WakePending = true;
  }
};

class TJobReporter {
public:
  TJobReporter(std::shared_ptr<TEngineShared> shared, std::shared_ptr<TJob> job)
      : shared_(std::move(shared)), job_(std::move(job)) {}

  bool StopRequested() const { return job_->Stop.load(); }

  void Reset() {
    Update([](TJob& j) { j.ResetPending = true; });
  }
  void Total(int32_t value) {
    Update([value](TJob& j) {
      j.Total = value;
      j.TotalPending = true;
    });
  }
  // The position is always recorded; a wake-up for it alone is sent at most every
  // kProgressIntervalMs, so a fast transfer does not spend its time on messages.
  void Progress(int32_t value) {
    std::lock_guard<std::mutex> lock(shared_->Mutex);
    if (job_->Stopped) return;
    job_->Progress = value;
    job_->ProgressPending = true;
    const ULONGLONG now = GetTickCount64();
    if (now - lastProgressWake_ >= kProgressIntervalMs) {
      lastProgressWake_ = now;
      shared_->WakeLocked();
    }
  }
  // The last report of the job; text says why it failed.
  void End(int32_t value, std::string text = {}) {
    std::lock_guard<std::mutex> lock(shared_->Mutex);
    job_->EndValue = job_->Stopped ? job_->StoppedEndValue() : value;
    job_->EndText = std::move(text);
    job_->EndPending = true;
    shared_->WakeLocked();
  }

private:
  template <typename F>
  void Update(F change) {
    std::lock_guard<std::mutex> lock(shared_->Mutex);
    if (job_->Stopped) return;
    change(*job_);
    shared_->WakeLocked();
  }

  static constexpr ULONGLONG kProgressIntervalMs = 50;

  std::shared_ptr<TEngineShared> shared_;
  std::shared_ptr<TJob> job_;
  ULONGLONG lastProgressWake_ = 0;
};
