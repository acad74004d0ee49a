// TFailingReadStore: passes everything to another store and answers one chosen read as a store
// that refuses it would (access changed, hive not loaded, key held by another program).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StoreTestUtil.h"
#include "settings/SettingsStore.h"

// Read points are named "open <key>" for a key or subkey opened for reading and "read <key>|<value>"
// for a value, <key> being the root's name and the path as the caller gave it. Every read point
// reached is kept in Points, and every write (a key created or deleted, a value written or deleted)
// in Writes as "<key>|<value or +/->".
class TFailingReadStore final : public TSettingsStore {
public:
  explicit TFailingReadStore(TSettingsStore& inner) : inner_(inner) {}

  // The read point that fails: at every visit, or only at the first one when Once.
  void FailAt(const std::string& point, bool once) {
    failAt_ = point;
    once_ = once;
  }
  // The read point visited Nth (from 0) fails, at that visit and every later one.
  void FailVisit(size_t n) { failVisit_ = n; }
  // Whether Point is answered as refused; counts the visit.
  bool Refuses(const std::string& point);
  int Failures() const { return failures_; }

  std::vector<std::string> Points;
  std::vector<std::string> Writes;

  std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) override;
  std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) override;

private:
  TSettingsStore& inner_;
  std::string failAt_;
  bool once_ = false;
  size_t failVisit_ = SIZE_MAX;
  int failures_ = 0;
};

// A backend whose store is a TFailingReadStore over another backend's store.
class TFailingReadBackend final : public TBackend {
public:
  explicit TFailingReadBackend(TBackend& inner) : store(inner.Store()) {
    Root = inner.Root;
    Key = inner.Key;
  }
  TSettingsStore& Store() override { return store; }
  TFailingReadStore store;
};
