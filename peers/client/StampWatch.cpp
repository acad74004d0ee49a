// TStampWatch: the liveness stamp sampled at a fixed period on a thread of its own.
#include "StampWatch.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

// thread_ is constructed last, so Run starts only after the other members are set.
TStampWatch::TStampWatch(DWORD periodMs, TStampPlace place, HANDLE manager)
    : periodMs_(periodMs), place_(std::move(place)), manager_(manager), thread_([this] { Run(); }) {}

TStampWatch::~TStampWatch() { Stop(); }

// The flag is set under the mutex, so Run cannot test it and then miss the notify; the joinable
// check makes a second call, such as the destructor's after Stop, do nothing.
void TStampWatch::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

TStampReading TStampWatch::Reading() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reading_;
}

void TStampWatch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // The mutex is released during Sample, so Reading and Stop do not wait for a slow sample.
    lock.unlock();
    Sample();
    lock.lock();
    // Stop ends the wait at once; otherwise samples come every periodMs plus the sample's own
    // time.
    wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stopping_; });
  }
}

void TStampWatch::Sample() {
  int32_t lastTime = 0;
  HWND window = nullptr;
  const bool fresh = IsManagerRunning(lastTime, window, place_);
  uint32_t time = 0, handle = 0;
  const bool read = ReadLivenessStamp(time, handle, place_);
  const uint32_t now = place_.Clock();
  std::lock_guard<std::mutex> lock(mutex_);
  ++reading_.Samples;
  if (fresh)
    reading_.Window = window;
  else
    ++reading_.Stale;
  if (!read) {
    ++reading_.Unread;
  } else if (handle == kStampClosedHandle || static_cast<int32_t>(time) == kStampClosedTime) {
    const bool ended = manager_ && WaitForSingleObject(manager_, 0) == WAIT_OBJECT_0;
    ++(ended ? reading_.Gone : reading_.Closed);
  } else {
    ++reading_.Read;
    // A write that came between the clock's reading and the stamp's is a little ahead of it.
    const uint32_t age = static_cast<uint32_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(now - time))));
    if (age > reading_.MaxAgeMs) reading_.MaxAgeMs = age;
    if (age >= kStampFreshMs) ++reading_.Old;
  }
}
