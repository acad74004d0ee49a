// Benchmark: time and registry calls to save and load the saved download queue of the settings.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Registry.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

struct TFigure {
  double microseconds = 0;
  uint64_t calls = 0;
};

template <typename F>
TFigure Measure(F&& work) {
  const uint64_t calls = RegistryCallCount();
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::micro>(end - start).count(), RegistryCallCount() - calls};
}

void FillQueue(TMySettings& s, int32_t count) {
  s.SetCount("Downloads", count);
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    s.SetStringItem("Downloads", "URL", i,
                    "http://127.0.0.1:8080/VeskInstallerFiles/package_" + n + ".veskinstaller?interface=simpleMachine");
    s.SetStringItem("Downloads", "Destination", i, "C:\\Users\\user\\Downloads\\Vesk\\package_" + n + ".veskinstaller");
    s.SetStringItem("Downloads", "Info", i, "Content|Figures|Package " + n + "|0|20480|0");
    s.SetStringItem("Downloads", "SubPath", i, "Content\\Figures");
    s.SetIntItem("Downloads", "Flags", i, 1 | 2);
    s.SetIntItem("Downloads", "Status", i, i % 5);
    s.SetStringItem("Downloads", "Error", i, i % 5 == 2 ? "ERROR: Something went wrong" : "");
    s.SetStringItem("Downloads", "VeskPath", i, "C:\\Program Files\\Tarvenic\\Vesk\\");
  }
}

// Every phase runs several times; the fastest run is the cost without other work on the machine
// (Wine's registry calls are round trips to its server process, which shared CPUs delay), and the
// median shows the spread.
struct TPhase {
  std::vector<double> microseconds;
  uint64_t calls = 0;

  void Add(const TFigure& f) {
    microseconds.push_back(f.microseconds);
    calls = f.calls;
  }
  double Best() const { return *std::min_element(microseconds.begin(), microseconds.end()); }
  double Median() const {
    std::vector<double> sorted = microseconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

void Row(const char* what, int32_t count, const TPhase& p) {
  std::printf("%-26s %6d records  best %8.1f ms  %7.2f us/record  (median %7.2f us/record)  %5.2f calls/record\n",
              what, count, p.Best() / 1000.0, p.Best() / count, p.Median() / count,
              static_cast<double>(p.calls) / count);
}

// One round at one size: save into an empty key, save again over it, load into new settings, save
// the emptied queue over it.
bool Round(TRegistryStore& store, const std::string& key, int32_t count, TPhase& first, TPhase& again, TPhase& load,
           TPhase& empty) {
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  TMySettings out(store, kHkeyCurrentUser, key);
  out.Load();
  FillQueue(out, count);
  first.Add(Measure([&] { out.Save(); }));
  again.Add(Measure([&] { out.Save(); }));
  TMySettings in(store, kHkeyCurrentUser, key);
  load.Add(Measure([&] { in.Load(); }));
  const int32_t last = count - 1;
  const bool same = in.GetCount("Downloads") == count &&
                    in.GetStringItem("Downloads", "Info", last) == out.GetStringItem("Downloads", "Info", last) &&
                    in.GetIntItem("Downloads", "Status", last) == last % 5;
  // Emptying the queue removes every stored record as stale.
  in.ClearList("Downloads");
  empty.Add(Measure([&] { in.Save(); }));
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  return same;
}

}  // namespace

// Arguments (optional): the small and the large record count, 1000 and 10000 by default.
int main(int argc, char** argv) {
  TRegistryStore store;
  const std::string key = "Software\\VeskSettingsBench-" + std::to_string(GetCurrentProcessId());
  int32_t counts[2] = {1000, 10000};
  for (int i = 1; i < argc && i <= 2; ++i) counts[i - 1] = std::max(1, std::atoi(argv[i]));
  // The sizes take turns, so that both meet the same load from the rest of the machine.
  const int rounds = 4;
  TPhase first[2], again[2], load[2], empty[2];
  int status = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int size = 0; size < 2; ++size) {
      const bool ok = Round(store, key, counts[size], first[size], again[size], load[size], empty[size]);
      if (!ok) {
        std::printf("loaded queue differs from the saved one (%d records)\n", counts[size]);
        status = 1;
      }
    }
  }
  std::printf("Saved download queue through the registry: fastest of %d rounds\n", rounds);
  for (int size = 0; size < 2; ++size) {
    Row("save into an empty key", counts[size], first[size]);
    Row("save over the same queue", counts[size], again[size]);
    Row("load", counts[size], load[size]);
    Row("save the emptied queue", counts[size], empty[size]);
  }
  auto ratio = [&](const TPhase* p) { return (p[1].Best() / counts[1]) / (p[0].Best() / counts[0]); };
  std::printf("per-record time at %d against %d records: save %.2fx, save again %.2fx, load %.2fx, "
              "emptying %.2fx\n",
              counts[1], counts[0], ratio(first), ratio(again), ratio(load), ratio(empty));
  return status;
}
