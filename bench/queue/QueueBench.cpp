// Benchmark: the download queue saved at exit and restored at start, as the main window does it,
// through the real registry: queue to records to registry, and registry to records to queue.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/QueuePersistence.h"
#include "base/Registry.h"
#include "engine/ServiceFormats.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

// A queue as a user might leave it: waiting items first, then errors, cancelled and finished
// ones; every hundredth a service package whose URL carries the account.
void FillQueue(TDownloadQueue& queue, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    std::string url = i % 100 == 0
                          ? BuildServiceUrl(UrlEncode("VeskInstallerFiles\\package_" + n + ".veskinstaller"), "user",
                                            "secret", "", 0, 20480, false)
                          : "http://127.0.0.1:8080/VeskInstallerFiles/package_" + n + ".veskinstaller";
    auto item = std::make_unique<TDownload>(url, "C:\\Users\\user\\Downloads\\Vesk\\package_" + n + ".veskinstaller",
                                            "Content|Figures|Package " + n + "|0|20480|0");
    item->SubPath = "Content\\Figures";
    item->VeskPath = "C:\\Program Files\\Tarvenic\\Vesk\\";
    item->Flags = 1 | 2;
    int32_t part = i * 10 / count;
    item->Status = part < 6 ? dsQueued : part < 8 ? dsError : part < 9 ? dsCancelled : dsFinished;
    if (item->Status == dsError) item->Error = "ERROR: Something went wrong";
    queue.Insert(std::move(item));
  }
}

struct TPhase {
  std::vector<double> milliseconds;
  void Add(double ms) { milliseconds.push_back(ms); }
  double Best() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
  double Median() const {
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

template <typename F>
double Milliseconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool SameQueue(const TDownloadQueue& a, const TDownloadQueue& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i) {
    const TDownload& x = a.At(i);
    const TDownload& y = b.At(i);
    if (x.Destination != y.Destination || x.Info != y.Info || x.SubPath != y.SubPath || x.Flags != y.Flags ||
        x.Status != y.Status || x.Error != y.Error || x.VeskPath != y.VeskPath)
      return false;
  }
  return true;
}

// One round: the exit of a run that found an earlier queue stored (the usual case: every record
// is replaced), then the start of the next run.
bool Round(TRegistryStore& store, const std::string& key, int32_t count, TPhase& exit, TPhase& start) {
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  TDownloadQueue queue;
  FillQueue(queue, count);
  {
    TMySettings earlier(store, kHkeyCurrentUser, key);
    earlier.Load();
    StoreQueue(earlier, queue, nullptr);
    earlier.Save();
  }
  TMySettings running(store, kHkeyCurrentUser, key);
  running.Load();
  exit.Add(Milliseconds([&] {
    StoreQueue(running, queue, nullptr);
    running.SetInt("Window\\State", 0);
    running.SetInt("Window\\Left", 100);
    running.SetInt("Window\\Top", 100);
    running.SetInt("Window\\Width", 340);
    running.SetInt("Window\\Height", 375);
    running.Save();
  }));
  TDownloadQueue restored;
  TMySettings next(store, kHkeyCurrentUser, key);
  start.Add(Milliseconds([&] {
    next.Load();
    for (auto& item : ReadStoredQueue(next)) restored.Append(std::move(item));
  }));
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  return SameQueue(queue, restored);
}

}  // namespace

// Arguments (optional): the small and the large queue, 1000 and 10000 items by default.
int main(int argc, char** argv) {
  TRegistryStore store;
  const std::string key = "Software\\VeskQueueBench-" + std::to_string(GetCurrentProcessId());
  int32_t counts[2] = {1000, 10000};
  for (int i = 1; i < argc && i <= 2; ++i) counts[i - 1] = std::max(1, std::atoi(argv[i]));
  const int rounds = 4;
  TPhase exit[2], start[2];
  int status = 0;
  // The sizes take turns, so that both meet the same load from the rest of the machine.
  for (int r = 0; r < rounds; ++r)
    for (int size = 0; size < 2; ++size)
      if (!Round(store, key, counts[size], exit[size], start[size])) {
        std::printf("the restored queue differs from the saved one (%d items)\n", counts[size]);
        status = 1;
      }
  std::printf("Download queue through the registry, fastest (median) of %d rounds:\n", rounds);
  for (int size = 0; size < 2; ++size) {
    std::printf("%6d items  save at exit   %8.1f ms (%8.1f ms)  %6.1f us/item\n", counts[size], exit[size].Best(),
                exit[size].Median(), exit[size].Best() * 1000.0 / counts[size]);
    std::printf("%6d items  restore at start %6.1f ms (%8.1f ms)  %6.1f us/item\n", counts[size], start[size].Best(),
                start[size].Median(), start[size].Best() * 1000.0 / counts[size]);
  }
  std::printf("A snapshot written after a queue change costs what the save at exit costs.\n");
  return status;
}
