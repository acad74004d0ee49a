// Benchmark: the stored download queue through the real registry. For each size: the restore at
// start, the longest stall of the window's thread while the queue drains one item after another
// (the logic behind the main window with fakes around it, and the program's worker writing the
// copies), the liveness stamp's registry write beside it and with nothing else written, the save
// at exit after that drain, a save at exit that rewrites every record, and the journal of a save
// (the record writes it plans, beside the whole queue) when a request arrives and when the first
// item ends.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fakes.h"
#include "app/QueueJournal.h"
#include "app/QueuePersistence.h"
#include "app/QueueStore.h"
#include "base/Registry.h"
#include "engine/ServiceFormats.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr double kIdleMs = 32000;

double Milliseconds(TClock::time_point since) {
  return std::chrono::duration<double, std::milli>(TClock::now() - since).count();
}

// A queue as a user might leave it: all waiting, every hundredth a service package whose URL
// carries the account.
std::vector<TQueueRecord> Records(int32_t count, int32_t first = 0) {
  std::vector<TQueueRecord> records;
  for (int32_t i = first; i < first + count; ++i) {
    const std::string n = std::to_string(i);
    std::string url = i % 100 == 0 ? BuildServiceUrl(UrlEncode("VeskInstallerFiles\\package_" + n + ".veskinstaller"),
                                                     "", "", "", 0, 20480, false)
                                   : "http://127.0.0.1:8080/VeskInstallerFiles/package_" + n + ".veskinstaller";
    records.push_back({url, "C:\\Users\\user\\Downloads\\Vesk\\package_" + n + ".veskinstaller",
                       "Content|Figures|Package " + n + "|0|20480|0", "Content\\Figures", 3, 0, "",
                       "C:\\Program Files\\Tarvenic\\Vesk\\"});
  }
  return records;
}

struct TFigures {
  int32_t count = 0;
  double restoreMs = 0;
  double longestStallMs = 0;
  double longestTickMs = 0;
  double longestStampMs = 0;
  double idleStampMs = 0;
  double copyMs = 0;
  double drainSeconds = 0;
  int32_t snapshots = 0;
  double exitAfterDrainMs = 0;
  uint64_t exitAfterDrainRecords = 0;
  double fullExitMs = 0;
  // A save's journal: the bytes and one write of them, and the whole save.
  struct TJournal {
    size_t bytes = 0;
    double writeMs = 0;
    double saveMs = 0;
  } arrives, firstEnds, wholeQueue;
};

// One write of Bytes as a value beside the queue, as a save writes its journal.
double WriteJournalValue(TRegistryStore& registry, const std::string& key, const std::vector<uint8_t>& bytes) {
  auto writing = TClock::now();
  registry.CreateKey(kHkeyCurrentUser, key)->WriteValue("JournalBench", kRegBinary, bytes.data(), bytes.size());
  return Milliseconds(writing);
}

// A save of Target over the stored queue: its journal's size, one write of a value that size, and
// the whole save.
TFigures::TJournal MeasureSave(TRegistryStore& registry, const std::string& key,
                               const std::vector<TQueueRecord>& target) {
  TFigures::TJournal j;
  TStoredQueue queue(registry, kHkeyCurrentUser, key + "\\Downloads");
  queue.Read();
  auto saving = TClock::now();
  queue.Write(target);
  j.saveMs = Milliseconds(saving);
  j.bytes = queue.LastJournalBytes();
  j.writeMs = WriteJournalValue(registry, key, std::vector<uint8_t>(j.bytes, 'x'));
  return j;
}

// A journal that held the whole queue whatever changed.
TFigures::TJournal MeasureWholeQueueJournal(TRegistryStore& registry, const std::string& key,
                                            const std::vector<TQueueRecord>& queue) {
  TQueueJournal journal{static_cast<int32_t>(queue.size()), {}};
  for (size_t i = 0; i < queue.size(); ++i) journal.Entries.push_back({static_cast<int32_t>(i), queue[i]});
  const std::vector<uint8_t> bytes = EncodeQueueJournal(journal);
  return {bytes.size(), WriteJournalValue(registry, key, bytes), 0};
}

TFigures Measure(const std::string& key, int32_t count) {
  TFigures f;
  f.count = count;
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  TRegistryStore registry;
  {
    TStoredQueue earlier(registry, kHkeyCurrentUser, key + "\\Downloads");
    earlier.Write(Records(count));
  }
  {
    // A request arrives, then the first item ends; and a journal that held the whole queue.
    std::vector<TQueueRecord> queue = Records(count);
    queue.push_back(Records(1, count).front());
    f.arrives = MeasureSave(registry, key, queue);
    queue.erase(queue.begin());
    f.firstEnds = MeasureSave(registry, key, queue);
    f.wholeQueue = MeasureWholeQueueJournal(registry, key, Records(count));
    registry.CreateKey(kHkeyCurrentUser, key)->DeleteValue("JournalBench");
    TStoredQueue(registry, kHkeyCurrentUser, key + "\\Downloads").Write(Records(count));
  }

  THarness h;
  TMySettings settings(registry, kHkeyCurrentUser, key);
  TQueueStore store(settings, true);
  TMainWindowServices services{h.engines, h.links,  h.clock,  h.dialogs, h.files, h.clipboard, h.shell,
                               settings,  h.window, h.window, h.window,  h.window, h.window,   &store};
  const auto start = TClock::now();
  auto now = [&] { return static_cast<uint32_t>(100000 + Milliseconds(start)); };
  h.clock.now = now();
  h.logic = std::make_unique<TDownloadController>(services, THarness::kProgram);
  auto restoring = TClock::now();
  h.logic->Create();
  f.restoreMs = Milliseconds(restoring);
  if (h.logic->Queue().Count() != count) std::printf("restored %d of %d items\n", h.logic->Queue().Count(), count);

  // Resume, then each item ends in error as soon as it runs; the stamp timer ticks every 250 ms,
  // as the window's does. Every call into the logic is one stretch of the window's thread.
  auto step = [&](auto&& work) {
    h.clock.now = now();
    auto begin = TClock::now();
    work();
    f.longestStallMs = std::max(f.longestStallMs, Milliseconds(begin));
    return Milliseconds(begin);
  };
  // The window's timer also writes the liveness stamp into the registry: timed on its own, as
  // Wine's server holds every registry call while it saves the registry to disk.
  auto writeStamp = [&] {
    auto writing = TClock::now();
    WriteDwordValue(*registry.CreateKey(kHkeyCurrentUser, key + "\\Stamp"), "Last time", now());
    return Milliseconds(writing);
  };
  step([&] {
    h.logic->CancelClick();
    h.Pump();
  });
  uint32_t nextTick = now();
  const auto draining = TClock::now();
  bool wasBusy = false;
  while (h.logic->Current()) {
    step([&] {
      h.Event(h.RunningId(), kTransferEnd, 0);
      h.Pump();
    });
    if (static_cast<int32_t>(now() - nextTick) >= 0) {
      f.longestTickMs = std::max(f.longestTickMs, step([&] { h.logic->TimerTick(); }));
      f.longestStampMs = std::max(f.longestStampMs, writeStamp());
      nextTick += 250;
    }
    if (store.Busy() && !wasBusy) ++f.snapshots;
    wasBusy = store.Busy();
    Sleep(1);
  }
  f.drainSeconds = Milliseconds(draining) / 1000.0;
  // The same stamp with nothing else written, for longer than Wine's server waits between two
  // saves of the registry (30 s).
  while (store.Busy()) Sleep(10);
  for (const auto idle = TClock::now(); Milliseconds(idle) < kIdleMs; Sleep(5))
    f.idleStampMs = std::max(f.idleStampMs, writeStamp());
  auto copying = TClock::now();
  TQueueSnapshot copy = QueueSnapshot(h.logic->Queue(), nullptr);
  f.copyMs = Milliseconds(copying);
  const uint64_t drained = store.RecordsWritten();
  auto closing = TClock::now();
  h.logic->Destroy();
  f.exitAfterDrainMs = Milliseconds(closing);
  f.exitAfterDrainRecords = store.RecordsWritten() - drained;

  // A save at exit that finds every stored record different: the most one can write.
  TStoredQueue full(registry, kHkeyCurrentUser, key + "\\Downloads");
  full.Read();
  std::vector<TQueueRecord> other = Records(count, count);
  auto writing = TClock::now();
  full.Write(other);
  f.fullExitMs = Milliseconds(writing);
  RegDeleteKeyTree(HKEY_CURRENT_USER, key);
  return f;
}

}  // namespace

// Arguments (optional): the small and the large queue, 1000 and 10000 items by default.
int main(int argc, char** argv) {
  const std::string key = "Software\\VeskQueueBench-" + std::to_string(GetCurrentProcessId());
  int32_t counts[2] = {1000, 10000};
  for (int i = 1; i < argc && i <= 2; ++i) counts[i - 1] = std::max(1, std::atoi(argv[i]));
  TFigures figures[2];
  for (int size = 0; size < 2; ++size) figures[size] = Measure(key, counts[size]);

  std::printf("%-68s%10d items %10d items\n", "Stored download queue through the registry", counts[0],
              counts[1]);
  auto row = [&](const char* what, auto value, const char* format) {
    std::printf("%-68s", what);
    for (const TFigures& f : figures) std::printf(format, value(f));
    std::printf("\n");
  };
  row("restore at start (window creation), ms", [](const TFigures& f) { return f.restoreMs; }, "%16.1f");
  row("  records read per second", [](const TFigures& f) { return f.count / f.restoreMs * 1000.0; },
      "%16.0f");
  row("longest stall of the window's thread while draining, ms", [](const TFigures& f) { return f.longestStallMs; },
      "%16.1f");
  row("  longest timer tick (a copy for the writer, settings), ms", [](const TFigures& f) { return f.longestTickMs; },
      "%16.1f");
  row("  longest write of the liveness stamp while draining, ms", [](const TFigures& f) { return f.longestStampMs; },
      "%16.1f");
  row("  the same with nothing else written, over 32 s, ms", [](const TFigures& f) { return f.idleStampMs; },
      "%16.1f");
  row("  one snapshot of the drained queue for the writer, ms", [](const TFigures& f) { return f.copyMs; }, "%16.1f");
  row("  drain time, s", [](const TFigures& f) { return f.drainSeconds; }, "%16.1f");
  row("  copies handed to the writer", [](const TFigures& f) { return f.snapshots; }, "%16d");
  row("save at exit after the drain, ms", [](const TFigures& f) { return f.exitAfterDrainMs; }, "%16.1f");
  row("  records it wrote", [](const TFigures& f) { return static_cast<double>(f.exitAfterDrainRecords); }, "%16.0f");
  row("save at exit rewriting every record, ms", [](const TFigures& f) { return f.fullExitMs; }, "%16.1f");
  row("  records written per second", [](const TFigures& f) { return f.count / f.fullExitMs * 1000.0; },
      "%16.0f");
  row("a request arrives: the save's journal, bytes", [](const TFigures& f) { return f.arrives.bytes; }, "%16zu");
  row("  one write of the journal, ms", [](const TFigures& f) { return f.arrives.writeMs; }, "%16.1f");
  row("  the whole save, ms", [](const TFigures& f) { return f.arrives.saveMs; }, "%16.1f");
  row("the first item ends (every record moves): the journal, bytes", [](const TFigures& f) { return f.firstEnds.bytes; },
      "%16zu");
  row("  one write of the journal, ms", [](const TFigures& f) { return f.firstEnds.writeMs; }, "%16.1f");
  row("  the whole save, ms", [](const TFigures& f) { return f.firstEnds.saveMs; }, "%16.1f");
  row("a journal of the whole queue instead, bytes", [](const TFigures& f) { return f.wholeQueue.bytes; }, "%16zu");
  row("  one write of it, ms", [](const TFigures& f) { return f.wholeQueue.writeMs; }, "%16.1f");
  return 0;
}
