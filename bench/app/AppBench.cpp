// The manager under load, measured from outside its process by a client of its link that starts
// it with "-HANDLE". Three parts, each run on its own from a clean program state and within a time
// limit: 10,000 requests queued behind a transfer that never ends, each one timed; 1 GiB
// downloaded from the loopback service by the engine alone and by the manager (once for processor
// time, once with a message hook counting its text and bar updates), side by side; and 1 GiB
// downloaded by the manager with and without a client sending its window a message every 1 ms.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "EngineAlone.h"
#include "ManagerWindow.h"
#include "TextUpdateLog.h"
#include "base/UniqueHandle.h"
#include "link/DownloadSlot.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"
#include "link/SharedMemory.h"

namespace {

constexpr uint32_t kGiB = 1024u * 1024u * 1024u;
constexpr int32_t kQueued = 10000;
constexpr DWORD kStepTimeoutMs = 30000;
constexpr DWORD kTextInterval = 600;
// The goals: the interface thread's processor time per second of transfer, and the manager's
// processor time over the engine's alone.
constexpr double kInterfaceGoal = 0.05;
constexpr double kManagerGoal = 1.2;
// The steady client's period.
constexpr DWORD kSendPeriodMs = 1;

struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Close(HMODULE module) { FreeLibrary(module); }
};
using UniqueModule = UniqueHandle<HMODULE, ModuleTraits>;

struct HookTraits {
  static HHOOK Invalid() { return nullptr; }
  static void Close(HHOOK hook) { UnhookWindowsHookEx(hook); }
};
using UniqueHook = UniqueHandle<HHOOK, HookTraits>;

// -1 where a time could not be read.
struct TCpu {
  double process = -1;  // user and kernel time of every thread, the engine's workers included
  double thread = -1;   // the interface thread alone
};

// The time between two readings, or -1 when either failed.
double Used(double before, double after) { return before < 0 || after < 0 ? -1 : after - before; }

// The client end of the link, as the host product's programs have it.
class TBenchClient {
public:
  TBenchClient() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TBenchClient::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskAppBenchClient";
    RegisterClassA(&wc);
    wnd_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!wnd_) Fail("cannot create the client window");
  }
  ~TBenchClient() { DestroyWindow(wnd_); }

  HWND Window() const { return wnd_; }
  // The manager went away without saying so.
  void Forget() {
    block_.reset();
    manager_ = nullptr;
  }
  HWND Manager() const { return manager_; }
  int32_t Finished() const { return finished_; }

  // False when timeoutMs passes first; throws TTimeLimitExceeded when the part's time runs out.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, const char* what) {
    DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      TPartDeadline::Check(what);
      DWORD elapsed = GetTickCount() - start;
      if (elapsed >= timeoutMs) return false;
      // done() may also turn true without a message (a window shown or hidden): look again soon.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(timeoutMs - elapsed, 10), QS_ALLINPUT);
    }
  }

  void WaitConnected() {
    if (!PumpUntil([&] { return block_ && block_->View(); }, kStepTimeoutMs, "the manager to connect"))
      Fail("the manager did not connect");
  }

  // Writes the request into slot 1 and sends it; returns once the manager has released the slot.
  void Request(const std::string& url, const std::string& dest, const std::string& info) {
    TDownloadRequest request;
    request.URL = url;
    request.Destination = dest;
    request.Info = info;
    std::string error;
    auto* block = static_cast<TDownloadBlock*>(block_->View());
    if (!WriteRequest(block->Slots[kRequestSlot], request, error)) Fail(error);
    released_ = false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(manager_, VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(wnd_),
                             reinterpret_cast<LPARAM>(wnd_), SMTO_NORMAL, kStepTimeoutMs, &answer))
      Fail("the manager did not take a request");
    if (!PumpUntil([&] { return released_; }, kStepTimeoutMs, "the manager to release a request's slot"))
      Fail("the manager did not release the slot");
  }

private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrA(wnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TBenchClient*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (self && msg != 0) {
      if (msg == VeskD_MC_Connected && !self->block_) {
        self->manager_ = WindowFromParam(wParam);
        self->block_ = std::make_unique<TSharedMemory>();
        self->block_->SetSize(kBlockSize);
        self->block_->SetHandle(BlockName(static_cast<uint32_t>(lParam)));
        return 1;
      }
      if (msg == VeskD_MC_Disconnect) {
        // The manager is closing: the next one connects afresh.
        self->block_.reset();
        self->manager_ = nullptr;
        return 1;
      }
      if (msg == VeskD_UM_DataReleased) {
        if (lParam == kRequestSlot) self->released_ = true;
        return 1;
      }
      if (msg == VeskD_MC_DownloadFinished) {
        ++self->finished_;
        return 1;
      }
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
  }

  HWND wnd_ = nullptr;
  HWND manager_ = nullptr;
  std::unique_ptr<TSharedMemory> block_;
  bool released_ = false;
  int32_t finished_ = 0;
};

class TBench {
public:
  TBench(std::string exe, std::string hookDll, std::string base, std::string work)
      : exe_(std::move(exe)), hookDll_(std::move(hookDll)), base_(std::move(base)), work_(std::move(work)) {}

  ~TBench() {
    // A manager holding a transfer and 10,000 waiting items is not asked to close: it goes.
    if (process_) {
      TerminateProcess(process_.Get(), 0);
      WaitForSingleObject(process_.Get(), 10000);
    }
  }

  // part: "queue" (the 10,000 requests), "download" (1 GiB by the engine alone and by the
  // manager) or "sending" (1 GiB by the manager with and without a steady client). The caller
  // starts each part from a clean program state.
  void Run(const std::string& part) {
    StartManager();
    RequireEmptyQueue();
    if (part == "queue") {
      QueueRequests();
      EndManager();
      return;
    }
    if (part == "sending") {
      MeasureSteadySender();
      return;
    }
    // The engine alone before and after the manager's two runs: the load of a shared machine
    // drifts, and a transfer that waits for a processor takes more reads, and more processor
    // time, per GiB. The message hook's own cost on the interface thread is a call per message.
    std::printf("1 GiB from the loopback service, side by side      wall     speed   CPU per GiB  interface thread\n");
    TDownloadFigures engineBefore = DownloadAlone("engine alone (before the manager)");
    TDownloadFigures manager = Download("manager", nullptr);
    TTextUpdateLog* log = HookTextUpdates();
    TDownloadFigures hooked = Download("manager with the text update hook", log);
    TDownloadFigures engineAfter = DownloadAlone("engine alone (after the manager)");
    // A goal is judged only on readings that worked: a processor time that could not be read, or
    // reads 0 for a whole 1 GiB transfer, would make any ratio look met.
    bool readable = true;
    for (const TDownloadFigures* f : {&engineBefore, &manager, &hooked, &engineAfter}) {
      readable = Reading(f->Wall, std::string(f->What) + ": wall time") && readable;
      readable = Reading(f->Cpu, std::string(f->What) + ": processor time") && readable;
    }
    for (const TDownloadFigures* f : {&manager, &hooked})
      readable = Reading(f->InterfaceCpu, std::string(f->What) + ": interface thread's processor time") && readable;
    if (readable) {
      const double engineCpu = (engineBefore.Cpu + engineAfter.Cpu) / 2;
      const double managerCpu = (manager.Cpu + hooked.Cpu) / 2;
      const double ratio = managerCpu / engineCpu;
      const double interfacePerSecond = (manager.InterfaceCpu + hooked.InterfaceCpu) / (manager.Wall + hooked.Wall);
      std::printf("manager CPU over the engine alone's (means of two runs each): %.2f  (goal: at most %.2f; %s)\n",
                  ratio, kManagerGoal, ratio <= kManagerGoal ? "met" : "NOT met");
      std::printf("interface thread: %.4f s of CPU per second of transfer, %.3f s per GiB  (goal: at most %.2f; %s)\n",
                  interfacePerSecond, (manager.InterfaceCpu + hooked.InterfaceCpu) / 2, kInterfaceGoal,
                  interfacePerSecond <= kInterfaceGoal ? "met" : "NOT met");
    }
    ReportTextUpdates(*log, hooked.Wall);
  }

  // A reading failed or read 0: the part printed a failure line for it.
  bool ReadingFailed() const { return readingFailed_; }

private:
  void StartManager() {
    std::string commandLine =
        "\"" + exe_ + "\" -HANDLE " + std::to_string(static_cast<int32_t>(WindowValue(client_.Window())));
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    // None of this console or its standard handles: a pipe reading the benchmark's output would
    // otherwise stay open as long as the manager runs.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &info))
      Fail("cannot start " + exe_);
    process_.Reset(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    client_.WaitConnected();
    manager_.Main = client_.Manager();
    manager_.App = GetWindow(manager_.Main, GW_OWNER);
    manager_.ThreadId = GetWindowThreadProcessId(manager_.Main, &manager_.ProcessId);
    interfaceThread_.Reset(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, manager_.ThreadId));
    if (!interfaceThread_) Fail("cannot open the manager's interface thread");
    FindLinuxProcess();
  }

  // Ends a manager that holds a transfer and 10,000 waiting items without asking it to close.
  void EndManager() {
    TerminateProcess(process_.Get(), 0);
    WaitForSingleObject(process_.Get(), kStepTimeoutMs);
    process_.Reset();
    interfaceThread_.Reset();
    linuxStat_.clear();
    client_.Forget();
    // The stamp it left would stand for a running manager for another second.
    WriteLivenessStamp(true, nullptr);
  }

  // Under Wine another process's times are not reported: the manager's Linux process is found by
  // its command line, and its times read from /proc (all its threads, ended ones included).
  void FindLinuxProcess() {
    const std::string handle = "-HANDLE " + std::to_string(static_cast<int32_t>(WindowValue(client_.Window())));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      std::string name = found.cFileName;
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in("Z:\\proc\\" + name + "\\cmdline", std::ios::binary);
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::replace(line.begin(), line.end(), '\0', ' ');
      if (line.find("VeskDownloadManager.exe") != std::string::npos && line.find(handle) != std::string::npos) {
        linuxStat_ = "Z:\\proc\\" + name + "\\stat";
        break;
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  // The manager's times; -1 for one that cannot be read. Wine answers GetProcessTimes for another
  // process with 0, so the process's time comes from /proc alone (none when its Linux process was
  // not found).
  TCpu Cpu() const {
    TCpu cpu;
    cpu.process = LinuxSeconds(linuxStat_);
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(interfaceThread_.Get(), &created, &exited, &kernel, &user))
      cpu.thread = Seconds(kernel) + Seconds(user);
    return cpu;
  }

  // False, with a failure line, for a reading that failed (-1) or is 0.
  bool Reading(double value, const std::string& what) {
    if (value > 0) return true;
    std::printf("benchmark app: FAILED reading: %s %s\n", what.c_str(),
                value < 0 ? "could not be read" : "reads 0");
    readingFailed_ = true;
    return false;
  }

  // A manager restored from a stored queue would make the download wait behind it.
  void RequireEmptyQueue() {
    TWindowState state;
    std::string error;
    if (!ReadWindowState(manager_, false, state, error)) Fail(error);
    if (state.RowCount != 0)
      Fail("the manager started with " + std::to_string(state.RowCount) +
           " stored requests: the program state is not clean");
  }

  struct TDownloadFigures {
    const char* What = "";
    double Wall = 0, Cpu = 0, InterfaceCpu = 0;  // seconds; processor seconds for 1 GiB (-1: not read)
  };

  void PrintFigures(const char* what, const TDownloadFigures& f, bool manager) {
    std::printf("%-48s %6.2f s %6.1f MiB/s  %6.2f s", what, f.Wall, 1024.0 / f.Wall, f.Cpu);
    if (manager) std::printf("  %7.3f s", f.InterfaceCpu);
    std::printf("\n");
  }

  TDownloadFigures DownloadAlone(const char* what) {
    const std::string dest = work_ + "\\alone.bin";
    DeleteFileA(dest.c_str());
    const std::string dll = exe_.substr(0, exe_.find_last_of('\\') + 1) + "VeskDownload.dll";
    TEngineRun run = RunEngineAlone(dll, base_ + "/file?size=" + std::to_string(kGiB), dest);
    RequireGiB(dest);
    TDownloadFigures figures{what, run.Wall, run.Cpu, 0};
    PrintFigures(what, figures, false);
    return figures;
  }

  static void RequireGiB(const std::string& dest) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(dest.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeLow != kGiB ||
        data.nFileSizeHigh != 0)
      Fail("the downloaded file does not hold 1 GiB");
    DeleteFileA(dest.c_str());
  }

  TDownloadFigures Download(const char* what, TTextUpdateLog* log) {
    const std::string dest = work_ + "\\big.bin";
    DeleteFileA(dest.c_str());
    int32_t finished = client_.Finished();
    if (log) {
      log->Count = 0;
      log->BarUpdates = 0;
    }
    TCpu before = Cpu();
    double start = Now();
    client_.Request(base_ + "/file?size=" + std::to_string(kGiB), dest,
                    "||Benchmark " + std::to_string(++downloads_) + "|0|1048576|0");
    client_.PumpUntil([&] { return client_.Finished() > finished; }, INFINITE,
                      "the 1 GiB download through the manager");
    double wall = Now() - start;
    TCpu after = Cpu();
    RequireGiB(dest);
    TDownloadFigures figures{what, wall, Used(before.process, after.process), Used(before.thread, after.thread)};
    PrintFigures(what, figures, true);
    return figures;
  }

  // The interface thread's processor time during a download while a client sends the main
  // window a message every kSendPeriodMs, against the same download with no client sending; two
  // runs of each, alternating, so that a drift of the machine's load touches both alike.
  void MeasureSteadySender() {
    std::printf("1 GiB through the manager                          wall     speed   CPU per GiB  interface thread\n");
    double quietCpu = 0, quietWall = 0, sendingCpu = 0, sendingWall = 0;
    long answered = 0;
    bool readable = true;
    for (int run = 0; run < 2; ++run) {
      const TDownloadFigures quiet = Download("no client sending", nullptr);
      TSteadySender sender(manager_.Main, kSendPeriodMs);
      const TDownloadFigures sending = Download("a client sending every 1 ms", nullptr);
      answered += sender.Stop();
      for (const TDownloadFigures* f : {&quiet, &sending}) {
        readable = Reading(f->Wall, std::string(f->What) + ": wall time") && readable;
        readable = Reading(f->InterfaceCpu, std::string(f->What) + ": interface thread's processor time") && readable;
      }
      quietCpu += quiet.InterfaceCpu;
      quietWall += quiet.Wall;
      sendingCpu += sending.InterfaceCpu;
      sendingWall += sending.Wall;
    }
    readable = Reading(static_cast<double>(answered), "messages of the steady client answered") && readable;
    if (!readable) return;
    const double quietPerSecond = quietCpu / quietWall;
    const double sendingPerSecond = sendingCpu / sendingWall;
    std::printf("interface thread's CPU per second of transfer: %.4f s with a client sending (%.0f messages answered a "
                "second), %.4f s with none\n",
                sendingPerSecond, answered / sendingWall, quietPerSecond);
    std::printf("interface thread's CPU per message of the client, over the download's own: %.0f us\n",
                (sendingCpu - quietPerSecond * sendingWall) / answered * 1e6);
  }

  // Loads the hook into the manager's interface thread; it logs every WM_SETTEXT sent there.
  TTextUpdateLog* HookTextUpdates() {
    mapping_.Reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TTextUpdateLog),
                                      TextUpdateLogName(manager_.ThreadId).c_str()));
    if (!mapping_) Fail("cannot create the text update log");
    view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(TTextUpdateLog)));
    if (!view_) Fail("cannot map the text update log");
    hookModule_.Reset(LoadLibraryA(hookDll_.c_str()));
    auto proc = hookModule_ ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                  GetProcAddress(hookModule_.Get(), "TextUpdateHookProc")))
                            : nullptr;
    if (!proc) Fail("cannot load " + hookDll_);
    hook_.Reset(SetWindowsHookExA(WH_CALLWNDPROC, proc, hookModule_.Get(), manager_.ThreadId));
    if (!hook_) Fail("cannot hook the manager's interface thread");
    return static_cast<TTextUpdateLog*>(view_.Get());
  }

  void ReportTextUpdates(const TTextUpdateLog& log, double wall) {
    hook_.Reset();
    LONG logged = log.Count;
    LONG count = std::min(logged, kTextUpdateLogSize);
    // The windows by their roles.
    std::map<uint32_t, std::string> names = {{WindowValue(manager_.App), "taskbar title"},
                                             {WindowValue(manager_.Main), "window caption"}};
    std::vector<TChildControl> labels;
    for (const TChildControl& control : ChildControls(manager_.Main))
      if (lstrcmpiA(control.ClassName.c_str(), "Static") == 0) labels.push_back(control);
    std::sort(labels.begin(), labels.end(),
              [](const TChildControl& a, const TChildControl& b) { return a.Bounds.top < b.Bounds.top; });
    if (labels.size() == 2) {
      names[WindowValue(labels[0].Handle)] = "name label";
      names[WindowValue(labels[1].Handle)] = "progress label";
    }
    std::map<std::string, std::vector<uint32_t>> times;
    for (LONG i = 0; i < count; ++i) {
      auto found = names.find(log.Window[i]);
      times[found == names.end() ? "other windows" : found->second].push_back(log.Time[i]);
    }
    std::printf("updates during the hooked download (%.2f s; texts at most one per %lu ms after the forced first;\n"
                "gaps as the texts arrive, which may come a little later than the clock read that allowed them):\n",
                wall, static_cast<unsigned long>(kTextInterval));
    for (const char* role : {"progress label", "taskbar title", "name label", "window caption", "other windows"}) {
      const std::vector<uint32_t>& t = times[role];
      // The first and last updates are forced (the start and the end); the rest are limited.
      uint32_t shortest = UINT32_MAX;
      for (size_t i = 2; i + 1 < t.size(); ++i) shortest = std::min(shortest, t[i] - t[i - 1]);
      std::printf("  %-15s %4zu  (%5.2f per second", role, t.size(), static_cast<double>(t.size()) / wall);
      if (shortest != UINT32_MAX) std::printf(", shortest gap between limited ones %lu ms", static_cast<unsigned long>(shortest));
      std::printf(")\n");
    }
    std::printf("  progress bar    %4ld  (%5.2f per second; positions set, at most one per 40 ms)\n",
                static_cast<long>(log.BarUpdates), static_cast<double>(log.BarUpdates) / wall);
  }

  // Hides or shows the manager's window and waits until it has done so and painted. A hidden
  // window paints nothing.
  void ShowManager(bool shown) {
    ShowWindowAsync(manager_.Main, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!client_.PumpUntil([&] { return (IsWindowVisible(manager_.Main) != FALSE) == shown; }, kStepTimeoutMs,
                           "the manager's window to change its visibility"))
      Fail("the manager's window did not change its visibility");
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(manager_.Main, WM_NULL, 0, 0, SMTO_NORMAL, kStepTimeoutMs, &answer);
    Sleep(200);
  }

  // The list painted anew, through WM_PAINT sent to the manager's thread: milliseconds each.
  double ListRepaint() {
    HWND list = nullptr;
    for (const TChildControl& control : ChildControls(manager_.Main))
      if (lstrcmpiA(control.ClassName.c_str(), "SysListView32") == 0) list = control.Handle;
    if (!list) Fail("no list in the manager's window");
    constexpr int kRounds = 5;
    double start = Now();
    for (int i = 0; i < kRounds; ++i) RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return (Now() - start) / kRounds * 1000.0;
  }

  void QueueRequests() {
    // A transfer of a kilobyte a second keeps the queue waiting behind it.
    client_.Request(base_ + "/slow?size=" + std::to_string(kGiB) + "&piece=1024&delay=1000", work_ + "\\slow.bin",
                    "||Benchmark slow|0|1048576|0");
    // The window stays hidden, so that the figures are the queue's and the link's; only for the 50
    // requests before each mark does it show, and each request is then followed by Wine's repaint
    // of the list.
    constexpr int32_t kMarks[] = {100, 1000, 10000};
    constexpr int32_t kSample = 50;
    ShowManager(false);
    std::vector<double> times;
    std::vector<bool> shownAt;
    times.reserve(kQueued);
    double repaint[3] = {};
    // The manager's interface thread's processor time over two long runs of requests sent with the
    // window hidden: early in the queue and late. Unlike the wall time, it does not count the time
    // the manager waited for a processor.
    constexpr int32_t kCpuBlocks[2][2] = {{101, 950}, {9001, 9950}};
    double cpuStart[2] = {}, cpuUsed[2] = {};
    bool shown = false;
    for (int32_t i = 1; i <= kQueued; ++i) {
      for (int32_t m = 0; m < 3; ++m) {
        if (i == kMarks[m] - kSample + 1) {
          ShowManager(true);
          shown = true;
          repaint[m] = ListRepaint();
        }
      }
      for (int b = 0; b < 2; ++b)
        if (i == kCpuBlocks[b][0]) cpuStart[b] = Cpu().thread;
      double t = Now();
      client_.Request(base_ + "/file?size=1", work_ + "\\queued" + std::to_string(i) + ".bin",
                      "||Queued file " + std::to_string(i) + "|0|1|0");
      times.push_back(Now() - t);
      for (int b = 0; b < 2; ++b)
        if (i == kCpuBlocks[b][1]) cpuUsed[b] = Used(cpuStart[b], Cpu().thread);
      shownAt.push_back(shown);
      for (int32_t mark : kMarks) {
        if (i == mark) {
          ShowManager(false);
          shown = false;
        }
      }
    }
    TWindowState state;
    std::string error;
    if (!ReadWindowState(manager_, false, state, error)) Fail(error);
    if (state.RowCount != kQueued) Fail("the list shows " + std::to_string(state.RowCount) + " rows, not 10,000");

    double all = 0, hiddenSum = 0;
    int32_t hiddenCount = 0;
    for (size_t i = 0; i < times.size(); ++i) {
      all += times[i];
      if (!shownAt[i]) {
        hiddenSum += times[i];
        ++hiddenCount;
      }
    }
    std::printf("queuing %d requests through the link       %6.2f s  (%.3f ms each; %.3f ms with the window hidden)\n",
                kQueued, all, all / kQueued * 1000.0, hiddenSum / hiddenCount * 1000.0);
    // The median of the 50 requests that end at request `last`, in milliseconds: the machine is
    // shared, and a request that waited for the processor says nothing about the queue.
    auto median = [&](int32_t last) {
      std::vector<double> sample(times.begin() + (last - kSample), times.begin() + last);
      std::nth_element(sample.begin(), sample.begin() + kSample / 2, sample.end());
      return sample[kSample / 2] * 1000.0;
    };
    std::printf("time per request (median of 50)  queued  window hidden  window shown  one list repaint\n");
    double hidden[3], visible[3];
    for (int32_t m = 0; m < 3; ++m) {
      hidden[m] = median(kMarks[m] - kSample);
      visible[m] = median(kMarks[m]);
      std::printf("                                 %6d  %10.3f ms  %9.3f ms  %12.3f ms\n", kMarks[m], hidden[m],
                  visible[m], repaint[m]);
    }
    std::printf("10,000 queued against 100: %.2f times (window hidden), %.2f times (shown)\n", hidden[2] / hidden[0],
                visible[2] / visible[0]);
    double perRequest[2];
    bool readable = true;
    for (int b = 0; b < 2; ++b) {
      readable = Reading(cpuUsed[b], "interface thread's processor time over requests " +
                                         std::to_string(kCpuBlocks[b][0]) + " to " + std::to_string(kCpuBlocks[b][1])) &&
                 readable;
      perRequest[b] = cpuUsed[b] / (kCpuBlocks[b][1] - kCpuBlocks[b][0] + 1) * 1000.0;
    }
    if (readable)
      std::printf("interface thread CPU per request, window hidden: %.3f ms with 100 to 950 queued, %.3f ms with "
                  "9,000 to 9,950 (%.2f times)\n",
                  perRequest[0], perRequest[1], perRequest[1] / perRequest[0]);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process_.Get(), &memory, sizeof memory))
      std::printf("manager working set with %d queued:       %.1f MiB\n", kQueued,
                  static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0));
  }

  std::string exe_, hookDll_, base_, work_;
  TBenchClient client_;
  UniqueKernelHandle process_;
  UniqueKernelHandle interfaceThread_;
  TManagerWindow manager_;
  UniqueKernelHandle mapping_;
  UniqueMappedView view_;
  UniqueModule hookModule_;  // declared before the hook: the hook goes first
  UniqueHook hook_;
  std::string linuxStat_;
  int32_t downloads_ = 0;
  bool readingFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc == 7 ? argv[5] : "";
  const long limit = argc == 7 ? std::strtol(argv[6], nullptr, 10) : 0;
  if (argc != 7 || (part != "download" && part != "queue" && part != "sending") || limit <= 0) {
    std::fprintf(stderr,
                 "usage: app_bench <VeskDownloadManager.exe> <hook dll> <service base url> <work folder> "
                 "download|queue|sending <time limit in seconds>\n");
    return 2;
  }
  TPartDeadline::Start(static_cast<DWORD>(limit) * 1000);
  try {
    LinkStartUp();
    TBench bench(argv[1], argv[2], argv[3], argv[4]);
    bench.Run(part);
    if (bench.ReadingFailed()) {
      std::printf("benchmark app, part %s: FAILED: a reading failed; its goals are not judged\n", part.c_str());
      return 1;
    }
  } catch (const TTimeLimitExceeded& e) {
    std::printf("benchmark app, part %s: time limit of %ld s exceeded while waiting for %s\n", part.c_str(), limit,
                e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
