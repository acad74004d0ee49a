// The manager's start: the time from starting the program with a client window to the main
// window answering that client (its connect reply), for stored lists of different sizes and for a
// "Count" far above the records that exist. Each case starts from its own stored list, several
// times; the median counts.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/StoredQueue.h"
#include "base/KernelHandles.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

// Each case is timed this many times, and Median takes the third of the five after sorting.
constexpr int kRuns = 5;
// A single start fails once it has waited this long for the reply, on top of the part's overall
// deadline.
constexpr DWORD kAnswerTimeoutMs = 120000;
const std::string kListPath = std::string(kProgramSettingsKey) + "\\Downloads";

// Cleared before each start and set by ClientProc when the connect reply is dispatched to the
// client window.
bool connected = false;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == VeskD_MC_Connected) {
    connected = true;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct TCase {
  const char* name;
  int records;
  uint32_t count;  // the stored "Count"; the records' number when 0
};

// The whole settings key is deleted first, so each case starts from only its own records; a
// non-zero count then overwrites the stored Count directly, as 65,536 over 3 records.
void Seed(TRegistryStore& store, const TCase& c, const std::string& work) {
  RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
  std::vector<TQueueRecord> records;
  for (int i = 0; i < c.records; ++i) {
    const std::string name = "F" + std::to_string(i);
    records.push_back({"http://127.0.0.1:1/" + name, work + name + ".bin", "||" + name + "|0|1|0", "", 0, 4, "", "", 0});
  }
  TStoredQueue writer(store, kHkeyCurrentUser, kListPath);
  writer.Read();
  writer.Write(records);
  if (c.count != 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kListPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      Fail("cannot write the list's count");
    const DWORD count = c.count;
    RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(key);
  }
}

// One start: seconds from CreateProcess to the connect reply; the manager is then closed.
double TimeStart(const std::string& exe, HWND client) {
  WriteLivenessStamp(true, nullptr);
  connected = false;
  // The client window's value goes on the manager's command line after -HANDLE.
  std::string line = "\"" + exe + "\" -HANDLE " + std::to_string(static_cast<int32_t>(WindowValue(client)));
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info{};
  // The clock starts before CreateProcess, so the process's creation is part of the measured time.
  const double started = Now();
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &info))
    Fail("cannot start " + exe);
  UniqueKernelHandle process(info.hProcess);
  UniqueKernelHandle thread(info.hThread);
  const double until = started + kAnswerTimeoutMs / 1000.0;
  while (!connected) {
    TPartDeadline::Check("the manager's answer to its client");
    if (Now() > until) Fail("the manager did not answer its client within 120 s");
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Waits at most 1 ms for input between drains, so the reply is noticed soon after it arrives.
    if (!connected) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  const double answered = Now() - started;
  // Closed as the user closes it, after the list is shown: it writes nothing that did not change.
  uint32_t time = 0, handle = 0;
  // The manager's main window is reached through the handle in its stamp; a missing stamp or a
  // zero handle fails the run.
  if (!ReadLivenessStamp(time, handle) || handle == 0) Fail("the manager wrote no stamp");
  // Posts WM_CLOSE up to 3,000 times with a wait of up to 100 ms after each, about 5 minutes in
  // all, before the process is terminated and the run fails.
  for (int i = 0; i < 3000 && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT; ++i) {
    PostMessageA(WindowFromValue(handle), WM_CLOSE, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (WaitForSingleObject(process.Get(), 100) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process.Get(), 1);
    Fail("the manager did not close");
  }
  return answered;
}

// Sorts a copy and returns the middle element; with 5 runs that is the third smallest. The vector
// must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: app_start_bench <manager exe> <work folder> <limit seconds>\n");
    return 2;
  }
  const std::string exe = argv[1];
  std::string work = argv[2];
  // A trailing backslash lets Seed append file names directly.
  if (!work.empty() && work.back() != '\\') work += '\\';
  TPartDeadline::Start(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
  LinkStartUp();
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClientProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VeskStartBenchClient";
  RegisterClassA(&wc);
  // A message-only window, never shown, which receives the manager's reply through ClientProc.
  HWND client = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // The order matters: the ratios at the end read the medians by index, 10,000 records against the
  // empty list and the high Count against 3 records.
  const TCase cases[] = {{"empty list", 0, 0},
                         {"1,000 finished downloads", 1000, 0},
                         {"10,000 finished downloads", 10000, 0},
                         {"3 records", 3, 0},
                         {"Count 65,536 with 3 records", 3, 65536}};
  std::vector<double> medians;
  TRegistryStore store;
  try {
    std::printf("start to the main window answering its client (median of %d starts)\n", kRuns);
    for (const TCase& c : cases) {
      std::vector<double> runs;
      for (int r = 0; r < kRuns; ++r) {
        // Every start from the same stored state: a close may rewrite a count that was too high.
        if (r == 0 || c.count != 0) Seed(store, c, work);
        runs.push_back(TimeStart(exe, client));
      }
      const double m = Median(runs);
      medians.push_back(m);
      std::printf("  %-30s %7.3f s  (%.3f to %.3f s)\n", c.name, m, *std::min_element(runs.begin(), runs.end()),
                  *std::max_element(runs.begin(), runs.end()));
    }
  } catch (const TTimeLimitExceeded& e) {
    std::printf("benchmark app, part start: time limit exceeded while waiting for %s\n", e.what());
    // The settings key is deleted on every way out, so the benchmark's records are not left
    // behind.
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    return 3;
  } catch (const std::exception& e) {
    std::printf("benchmark app, part start: FAILED: %s\n", e.what());
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    return 1;
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
  // A zero median would make a ratio meaningless, so the part fails before the ratios are
  // computed.
  if (std::any_of(medians.begin(), medians.end(), [](double m) { return m <= 0; })) {
    std::printf("benchmark app, part start: FAILED: a start took no time\n");
    return 1;
  }
  // For example, 0.60 s over 0.50 s gives 1.20, which meets the goal of at most 1.50.
  const double tenThousand = medians[2] / medians[0];
  const double farCount = medians[4] / medians[3];
  std::printf("10,000 downloads over the empty list: %.2f  (goal: at most 1.50; %s)\n", tenThousand,
              tenThousand <= 1.5 ? "met" : "NOT met");
  std::printf("Count 65,536 with 3 records over 3 records: %.2f  (goal: at most 1.20; %s)\n", farCount,
              farCount <= 1.2 ? "met" : "NOT met");
  return 0;
}
