// TQueueWriterLock: the right to write one stored list, held by one object at a time in the whole
// system, so that two managers (or two stores in one process) never both write the same list.
#pragma once

#include <string>

#include "settings/SettingsStore.h"

class TQueueWriterLock {
public:
  // The list under Root at ListPath in Store. Nothing is taken yet.
  TQueueWriterLock(const TSettingsStore& store, TRegRoot root, const std::string& listPath);
  ~TQueueWriterLock();
  TQueueWriterLock(const TQueueWriterLock&) = delete;
  TQueueWriterLock& operator=(const TQueueWriterLock&) = delete;

  // Takes the right unless another holder has it: true when this object holds it now. Once
  // refused, the object never takes it (Refusal says why): what it read may be stale.
  bool Take();
  bool Held() const { return held_; }
  const std::string& Refusal() const { return refusal_; }

private:
  std::string name_;
  bool systemWide_;
  bool held_ = false;
  bool tried_ = false;
  std::string refusal_;
  [[maybe_unused]] void* handle_ = nullptr;  // the named object whose existence marks the holder (Windows)
};
