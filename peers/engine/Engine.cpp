// The engine object of VeskDownload.dll: method table, commands, the hidden window that hands
// worker events to the creating thread, and addinstance.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineJobs.h"
#include "EngineSettings.h"
#include "EngineUnits.h"
#include "HttpTransfer.h"
#include "PackageInstall.h"
#include "WideText.h"
#include "ZipExtract.h"
#include "base/GdiHandles.h"
#include "engine/EngineObject.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

constexpr wchar_t kWindowClass[] = L"VeskDownloadEngineWindow";
// How long Release waits for workers that are blocked in the network; a worker left running
// holds its own reference on the library and reports nothing.
constexpr DWORD kReleaseWaitMs = 3000;

std::atomic<int32_t> NextJobId{0};
std::atomic<int> LiveEngines{0};

int32_t NewJobId() {
  for (;;) {
    int32_t id = NextJobId.fetch_add(1) + 1;
    if (id > 0) return id;
    NextJobId.store(0);  // wrapped: ids stay positive
  }
}

std::string BoundedText(const char* text, size_t max) {
  return text ? std::string(text, strnlen(text, max)) : std::string();
}

std::string TrimText(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Copies a text into a buffer of kEngineTextBufferSize bytes from the program.
void CopyText(char* buffer, const std::string& value) {
  size_t n = std::min(value.size(), kEngineTextMax);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
}

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class TEngineImpl {
public:
  TEngineImpl() {
    object_.Methods = &kMethods;
    object_.Reserved0 = this;
    object_.ProxyHost = proxyHost_;
    object_.InstallPath = installPath_;
    LiveEngines.fetch_add(1);
  }

  static TEngineImpl* From(TDownloadEngine* self) { return static_cast<TEngineImpl*>(self->Reserved0); }
  TDownloadEngine* Object() { return &object_; }

  bool Create(void* owner) {
    object_.Owner = owner;
    TEngineSettings settings = LoadEngineSettings();
    SetProxyFields(settings.ProxyHost, settings.ProxyPort);
    userName_ = settings.UserName;
    password_ = settings.Password;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = EngineWindowProc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    shared_ = std::make_shared<TEngineShared>();
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
    if (!window) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_.Reset(window);
    shared_->Window = window;
    return true;
  }

  ~TEngineImpl() {
    if (window_) {
      SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, 0);
      window_.Reset();
    }
    if (LiveEngines.fetch_sub(1) == 1) UnregisterClassW(kWindowClass, reinterpret_cast<HINSTANCE>(&__ImageBase));
  }

  void Release() {
    if (released_) return;
    released_ = true;
    StopAllWorkers();
    if (delivering_) return;  // released from inside a callback: the delivery loop deletes
    delete this;
  }

  void Command(int32_t code, intptr_t a, intptr_t b, intptr_t c) {
    (void)a;
    char* text = reinterpret_cast<char*>(c);
    switch (code) {
      case kEngineStop:
        Stop(static_cast<int32_t>(b));
        break;
      case kEngineGetUserName:
      case kEngineGetPassword:
        if (text) CopyText(text, code == kEngineGetUserName ? userName_ : password_);
        break;
      case kEngineSetProxy: {
        int32_t port = static_cast<int32_t>(std::clamp<intptr_t>(b, 0, 65535));
        SetProxyFields(BoundedText(text, kEngineTextMax), port);
        SaveEngineProxy(proxyHost_, object_.ProxyPort);
        break;
      }
      case kEngineSetUserName:
        userName_ = BoundedText(text, kEngineTextMax);
        SaveEngineUserName(userName_);
        break;
      case kEngineGetInstallError:
        if (text) CopyText(text, AnsiFromUtf8(installError_));
        break;
      case kEngineSetPassword:
        password_ = BoundedText(text, kEngineTextMax);
        SaveEnginePassword(password_);
        break;
      default:
        break;  // unknown commands are ignored
    }
  }

  int32_t Start(const char* url, const char* destination) {
    if (released_ || !url || !*url || !destination || !*destination) return 0;
    auto request = std::make_shared<TTransferRequest>();
    request->Url = BoundedText(url, 64 * 1024);
    request->Destination = BoundedText(destination, MAX_PATH * 4);
    request->ProxyHost = TrimText(proxyHost_);
    request->ProxyPort = object_.ProxyPort;
    return Launch(false, [request](TJobReporter& reporter) { RunTransfer(*request, reporter); });
  }

  int32_t Install(const char* target, const char* file) {
    if (released_) return kInstallBusy;
    installError_.clear();
    // The program's texts are in the ANSI code page; inside, paths are UTF-16.
    std::wstring folder, package;
    if (!WideFromAnsi(BoundedText(target, MAX_PATH * 4), folder))
      return Refuse(kInstallBadTarget, "The target folder's name holds bytes that the ANSI code page does not define");
    if (!IsAbsoluteFolder(folder)) {
      // A relative target lies below the install path and may not climb out of it.
      const std::string shown = "The target folder " + Utf8FromWide(folder);
      if (folder.find(L':') != std::wstring::npos || (!folder.empty() && (folder[0] == L'\\' || folder[0] == L'/')))
        return Refuse(kInstallBadTarget, shown + " is neither a full path nor one below the install path");
      for (size_t pos = 0; pos <= folder.size();) {
        size_t next = folder.find_first_of(L"\\/", pos);
        if (next == std::wstring::npos) next = folder.size();
        if (next - pos == 2 && folder.compare(pos, 2, L"..") == 0)
          return Refuse(kInstallBadTarget, shown + " climbs out of the install path");
        pos = next + 1;
      }
      std::wstring base;
      if (!WideFromAnsi(BoundedText(installPath_, sizeof installPath_ - 1), base))
        return Refuse(kInstallBadTarget, "The install path holds bytes that the ANSI code page does not define");
      if (!IsAbsoluteFolder(base))
        return Refuse(kInstallBadTarget, shown + " is relative, and the install path \"" + Utf8FromWide(base) +
                                             "\" is not an absolute folder");
      if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
      folder = base + folder;
    }
    if (!WideFromAnsi(BoundedText(file, MAX_PATH * 4), package))
      return Refuse(kInstallNoFile, "The package's file name holds bytes that the ANSI code page does not define");
    if (package.empty()) return Refuse(kInstallNoFile, "No package file was named");
    // The package is opened and checked on the worker: its size and its names may take a while,
    // and the caller is the program's window thread. A refusal there ends the install with 0
    // and its reason, as any failed install does.
    const int32_t id = Launch(true, [package, folder](TJobReporter& reporter) {
      TZipExtractor zip;
      if (zip.Open(package) != TZipResult::Ok) {
        reporter.End(0, zip.Error());
        return;
      }
      const TEngineUnits units(static_cast<int64_t>(zip.TotalSize()));
      reporter.Reset();
      reporter.Total(units.TotalValue());
      TInstallCallbacks callbacks;
      callbacks.Progress = [&](uint64_t done) {
        reporter.Progress(units.PositionValue(done));
        return !reporter.StopRequested();
      };
      TPackageInstall install(zip.Source(), zip.Entries(), folder, std::move(callbacks));
      switch (install.Run()) {
        case TInstallResult::Installed:
          reporter.End(1);
          break;
        case TInstallResult::Stopped:
          reporter.End(2);
          break;
        case TInstallResult::Failed:
          reporter.End(0, install.Error());
          break;
        case TInstallResult::RestoreFailed: {
          std::string why = install.Error() + " Some earlier files could not be put back:";
          for (const std::string& file : install.NotRestored()) why += " " + file + ".";
          reporter.End(0, why);
          break;
        }
      }
    });
    if (id <= 0) installError_ = "The engine cannot start a worker for the install";
    return id;
  }

  // Window message handler: delivers pending events on the creating thread.
  void OnWake() {
    {
      std::lock_guard<std::mutex> lock(shared_->Mutex);
      shared_->WakePending = false;
    }
    ++wake_;
    Deliver();
  }

private:
  struct TEvent {
    int32_t Id, Event, Value;
  };

  struct TWorkerStart {
    TJobReporter Reporter;
    std::function<void(TJobReporter&)> Work;
    HMODULE Module;
  };

  static DWORD WINAPI WorkerMain(void* parameter) {
    HMODULE held = nullptr;
    {
      std::unique_ptr<TWorkerStart> start(static_cast<TWorkerStart*>(parameter));
      held = start->Module;
      try {
        start->Work(start->Reporter);
      } catch (...) {
        start->Reporter.End(0);
      }
    }
    FreeLibraryAndExitThread(held, 0);
  }

  // An install refused at once: why is kept for the program to ask for.
  int32_t Refuse(int32_t result, std::string why) {
    installError_ = std::move(why);
    return result;
  }

  int32_t Launch(bool isInstall, std::function<void(TJobReporter&)> work) {
    const int32_t refused = isInstall ? kInstallBusy : 0;
    auto job = std::make_shared<TJob>();
    job->Id = NewJobId();
    job->IsInstall = isInstall;
    HMODULE module = nullptr;
    // The worker holds its own reference on the library, so it can finish safely even after
    // the program has released the engine and freed the library.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&__ImageBase), &module))
      return refused;
    auto* start = new TWorkerStart{TJobReporter(shared_, job), std::move(work), module};
    {
      std::lock_guard<std::mutex> lock(shared_->Mutex);
      shared_->Jobs[job->Id] = job;
    }
    HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, start, CREATE_SUSPENDED, nullptr);
    if (!thread) {
      delete start;
      FreeLibrary(module);
      std::lock_guard<std::mutex> lock(shared_->Mutex);
      shared_->Jobs.erase(job->Id);
      return refused;
    }
    job->Thread.Reset(thread);
    ResumeThread(thread);
    return job->Id;
  }

  void Stop(int32_t id) {
    std::lock_guard<std::mutex> lock(shared_->Mutex);
    auto it = shared_->Jobs.find(id);
    if (it == shared_->Jobs.end()) return;  // unknown, or its end was already delivered
    TJob& job = *it->second;
    job.Stop = true;
    job.Stopped = true;
    job.ResetPending = job.TotalPending = job.ProgressPending = false;
    if (job.EndPending) job.EndValue = job.StoppedEndValue();
  }

  void StopAllWorkers() {
    std::vector<std::shared_ptr<TJob>> jobs;
    {
      std::lock_guard<std::mutex> lock(shared_->Mutex);
      shared_->Window = nullptr;  // nothing is posted from now on
      for (auto& [id, job] : shared_->Jobs) {
        job->Stop = true;
        job->Stopped = true;
        jobs.push_back(job);
      }
      shared_->Jobs.clear();
    }
    DWORD begin = GetTickCount();
    for (auto& job : jobs) {
      DWORD elapsed = GetTickCount() - begin;
      if (job->Thread) WaitForSingleObject(job->Thread.Get(), elapsed < kReleaseWaitMs ? kReleaseWaitMs - elapsed : 0);
    }
  }

  // Takes the next pending event, in the order reset, total, progress, end per job. A taken
  // end removes the job; its worker is then joined.
  bool TakeEvent(TEvent& event, std::shared_ptr<TJob>& ended) {
    std::lock_guard<std::mutex> lock(shared_->Mutex);
    for (auto it = shared_->Jobs.begin(); it != shared_->Jobs.end(); ++it) {
      TJob& job = *it->second;
      const bool install = job.IsInstall;
      if (job.ResetPending) {
        job.ResetPending = false;
        event = {job.Id, install ? kEventInstallReset : kEventTransferReset, 0};
      } else if (job.TotalPending) {
        job.TotalPending = false;
        event = {job.Id, install ? kEventInstallTotal : kEventTransferTotal, job.Total};
      } else if (job.ProgressPending && (job.ProgressWake != wake_ || job.EndPending)) {
        // A worker records its position on every read while the callbacks run: taking it again
        // within the same wake-up would hand the program one progress per callback instead of
        // one per wake-up interval. A pending end goes out after the last position.
        job.ProgressPending = false;
        job.ProgressWake = wake_;
        event = {job.Id, install ? kEventInstallProgress : kEventTransferProgress, job.Progress};
      } else if (job.EndPending) {
        event = {job.Id, install ? kEventInstallEnd : kEventTransferEnd, job.EndValue};
        ended = it->second;
        shared_->Jobs.erase(it);
      } else {
        continue;
      }
      return true;
    }
    return false;
  }

  void Deliver() {
    if (delivering_) return;  // a callback runs a message loop: the outer loop goes on afterwards
    delivering_ = true;
    while (!released_) {
      TEvent event{};
      std::shared_ptr<TJob> ended;
      if (!TakeEvent(event, ended)) break;
      if (ended && ended->Thread) WaitForSingleObject(ended->Thread.Get(), INFINITE);
      // Joined: the worker no longer writes its end text.
      if (ended && ended->IsInstall && event.Value == 0) installError_ = ended->EndText;
      if (object_.Callback) object_.Callback(event.Id, object_.Owner, event.Event, event.Value);
    }
    delivering_ = false;
    if (released_) delete this;
  }

  void SetProxyFields(const std::string& host, int32_t port) {
    size_t n = std::min(host.size(), kEngineTextMax);
    std::memcpy(proxyHost_, host.data(), n);
    proxyHost_[n] = '\0';
    object_.ProxyPort = port;
  }

  static void VESK_STDCALL MethodRelease(TDownloadEngine* self) { From(self)->Release(); }
  static void VESK_STDCALL MethodCommand(TDownloadEngine* self, int32_t code, intptr_t a, intptr_t b, intptr_t c) {
    try {
      From(self)->Command(code, a, b, c);
    } catch (...) {
    }
  }
  static int32_t VESK_STDCALL MethodStart(TDownloadEngine* self, const char* url, const char* destination) {
    try {
      return From(self)->Start(url, destination);
    } catch (...) {
      return 0;
    }
  }
  static int32_t VESK_STDCALL MethodInstall(TDownloadEngine* self, const char* target, const char* file) {
    try {
      return From(self)->Install(target, file);
    } catch (...) {
      return kInstallNoFile;
    }
  }
  static constexpr TDownloadEngineMethods kMethods = {&MethodRelease, &MethodCommand, nullptr,
                                                      &MethodStart,   nullptr,        &MethodInstall};

  TDownloadEngine object_{};
  char proxyHost_[kEngineTextBufferSize] = {};
  char installPath_[kEngineInstallPathSize + 1] = {};
  std::string userName_, password_;
  std::string installError_;  // why the latest install failed (UTF-8); empty when it did not
  std::shared_ptr<TEngineShared> shared_;
  UniqueWindow window_;
  bool released_ = false;
  bool delivering_ = false;
  uint32_t wake_ = 0;  // counts the wake-ups handled
};

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) {
    auto* engine = reinterpret_cast<TEngineImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (engine) {
      try {
        engine->OnWake();
      } catch (...) {
        // Nothing of the engine throws here; a failure must not cross the window procedure.
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

extern "C" TDownloadEngine* VESK_STDCALL addinstance(void* owner) {
  try {
    auto engine = std::make_unique<TEngineImpl>();
    if (!engine->Create(owner)) return nullptr;
    return engine.release()->Object();
  } catch (...) {
    return nullptr;
  }
}
