// Runs of the main window's logic over a settings store that outlives them, and the stored queue
// read and written directly.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Fakes.h"
#include "StoreTestUtil.h"
#include "StoredQueueCut.h"
#include "settings/MySettings.h"

// One run of the manager, created at once. A run that is dropped without Destroy stands for a
// manager that was killed.
class TRun {
public:
  // prepare sets up the fakes before the window is created.
  explicit TRun(TBackend& backend, const std::function<void(THarness&)>& prepare = {});
  TDownloadController& Logic() { return *h.logic; }
  // A request from a client for a file of 100 KB (to DestinationFor(name) unless given).
  void Request(const std::string& name, int32_t flags = 0, const std::string& subPath = "",
               const std::string& veskPath = "", const std::string& url = "", const std::string& destination = "");
  // The running item's transfer ends with the engine's value, and the end is handled.
  void End(int32_t value);
  // The stamp timer's ticks over the given time.
  void Ticks(uint32_t milliseconds);

  TMySettings settings;
  THarness h;
};

// A backend whose store can be cut short (TCutStore) over another backend.
class TCutBackend final : public TBackend {
public:
  explicit TCutBackend(TBackend& inner) : cut(inner.Store()) {
    Root = inner.Root;
    Key = inner.Key;
  }
  TSettingsStore& Store() override { return cut; }
  TCutStore cut;
};

// What a stored item keeps.
struct TKept {
  std::string url, destination, info, subPath;
  int32_t flags = 0;
  int32_t status = 0;
  std::string error, veskPath;
  bool operator==(const TKept&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TKept& k);

std::vector<TKept> Kept(const TDownloadQueue& queue);
// The records as stored now, and records written over whatever is stored.
std::vector<TKept> Stored(TBackend& backend);
void Store(TBackend& backend, const std::vector<TKept>& records);
// The records written into loaded settings, which the caller saves.
void StoreRecords(TMySettings& s, const std::vector<TKept>& records);
// A record of a client's request for name, with the given status.
TKept Waiting(const std::string& name, int32_t status = dsQueued);
