// TQueueStore: the worker thread that writes queue copies, and the final write at the end.
#include "app/QueueStore.h"

#include <exception>
#include <utility>

namespace {

constexpr char kDownloads[] = "Downloads";

TStoredQueue ProgramQueue(TRegSettings& settings) {
  TRegRoot root = settings.RootKey();
  std::string path;
  if (!settings.ListPathOf(kDownloads, root, path)) path = settings.Key() + "\\" + kDownloads;
  settings.KeepApart(kDownloads);
  // The program's list has one writer: a second store on it (another manager) writes nothing.
  return TStoredQueue(settings.Store(), root, path, true);
}

}  // namespace

TQueueStore::TQueueStore(TRegSettings& settings, bool background)
    : records_(ProgramQueue(settings)), background_(background) {
  if (background_) worker_ = std::thread([this] { Work(); });
}

TQueueStore::~TQueueStore() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    cancel_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::vector<TQueueRecord> TQueueStore::Read() {
  std::string failure;
  std::vector<TQueueRecord> records;
  try {
    records = records_.Read(&failure);
  } catch (const std::exception& e) {
    // Nothing of the list is taken, and nothing of it is written in this run.
    std::lock_guard<std::mutex> lock(mutex_);
    readError_ = e.what();
    return {};
  }
  if (!failure.empty()) {
    // The save a journal holds is loaded all the same; the failure is reported as a save's is.
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = failure;
  }
  return records;
}

std::string TQueueStore::Unreadable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readError_.empty() ? records_.Unreadable() : readError_;
}

void TQueueStore::SetReadNotice(std::function<void()> onRead) {
  // Waits for a notice under way: once this returns, the old one is never called again.
  std::lock_guard<std::mutex> lock(noticeMutex_);
  onRead_ = std::move(onRead);
}

void TQueueStore::StartRead() {
  if (!background_) {
    read_ = Read();
    readDone_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readWanted_ = true;
  }
  wake_.notify_all();
}

bool TQueueStore::ReadDone() const { return readDone_; }

std::vector<TQueueRecord> TQueueStore::TakeRead() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return readDone_.load(); });
  return std::exchange(read_, {});
}

bool TQueueStore::Submit(TQueueSnapshot records) {
  if (busy_) return false;
  if (!background_) {
    busy_ = true;
    WriteSubmitted(records);
    busy_ = false;
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    submitted_ = std::move(records);
    pending_ = true;
    busy_ = true;
  }
  wake_.notify_all();
  return true;
}

bool TQueueStore::Busy() const { return busy_; }

std::string TQueueStore::TakeFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(failure_, std::string());
}

void TQueueStore::WriteNow(const std::vector<TQueueRecord>& records) {
  if (background_) {
    // The worker stops at its next step; what it wrote is known, and this write goes on from it.
    std::unique_lock<std::mutex> lock(mutex_);
    if (pending_) {
      // Not taken up yet: dropped, as Records supersede it.
      pending_ = false;
      busy_ = false;
    }
    cancel_ = true;
    wake_.wait(lock, [this] { return !busy_; });
    cancel_ = false;
  }
  records_.Write(records);
}

void TQueueStore::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || pending_ || readWanted_; });
    if (quit_) return;
    if (readWanted_) {
      readWanted_ = false;
      lock.unlock();
      std::vector<TQueueRecord> records = Read();
      lock.lock();
      read_ = std::move(records);
      readDone_ = true;
      wake_.notify_all();
      lock.unlock();
      {
        std::lock_guard<std::mutex> notice(noticeMutex_);
        if (onRead_) onRead_();
      }
      lock.lock();
      continue;
    }
    TQueueSnapshot records = std::move(submitted_);
    pending_ = false;
    lock.unlock();
    WriteSubmitted(records);
    lock.lock();
    busy_ = false;
    wake_.notify_all();
  }
}

void TQueueStore::WriteSubmitted(const TQueueSnapshot& records) {
  std::string failure;
  try {
    std::vector<TQueueRecord> target;
    target.reserve(records.size());
    for (const std::shared_ptr<const TQueueRecord>& r : records) target.push_back(*r);
    records_.Write(target, &cancel_);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = failure;
}
