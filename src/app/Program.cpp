// The program: the subsystems' start-up in order, one manager per user, the main window and
// its message loop, and the subsystems' end.
#include <windows.h>

#include <string>

#include "app/CommandLine.h"
#include "app/ConfigureProxyWnd.h"
#include "app/EngineAdapter.h"
#include "app/LinkAdapter.h"
#include "app/MainForm.h"
#include "app/SystemAdapters.h"
#include "app/UserIdentity.h"
#include "app/WindowMessages.h"
#include "base/Clipboard.h"
#include "base/Exception.h"
#include "base/KernelHandles.h"
#include "controls/ControlsStartUp.h"
#include "engine/ServiceSettingsRegistry.h"
#include "graphics/DIBmp.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"
#include "settings/MySettings.h"
#include "sound/SoundLibrary.h"
#include "ui/Application.h"
#include "ui/MessageDlg.h"
#include "util/UtilStartUp.h"

namespace {

// One manager per user: a named mutex that the manager takes before anything else and holds
// until it ends. The system frees it however the process ends: a killed manager's mutex is
// abandoned, which the next start takes as free. The user's SID names it, so no user name can
// collide with another's.
class TInstanceLock {
public:
  TInstanceLock() {
    const std::string name = "Local\\VeskDownloadManager.Instance." + CurrentUserKey();
    mutex_.Reset(CreateMutexA(nullptr, FALSE, name.c_str()));
  }
  ~TInstanceLock() {
    if (owned_) ReleaseMutex(mutex_.Get());
  }
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // False when no mutex could be made: the start then cannot tell and goes by the stamp alone.
  bool Exists() const { return static_cast<bool>(mutex_); }
  // Waits at most Ms for the mutex; true when this process holds it.
  bool Take(DWORD ms) {
    if (owned_ || !mutex_) return owned_;
    const DWORD wait = WaitForSingleObject(mutex_.Get(), ms);
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return owned_;
  }

private:
  UniqueKernelHandle mutex_;
  bool owned_ = false;
};

// How long a second start looks for the running manager's window before it gives up.
constexpr DWORD kHandOverWaitMs = 60000;
constexpr DWORD kHandOverPollMs = 50;

// A second start: the manager holds the lock, but may still be starting. The client goes to the
// window its stamp names once that is a live window of another process; if the manager ends
// meanwhile, this start takes the lock and becomes the manager (false). True when this start is
// done: the client was handed over, or none was given, or the manager never named a window.
bool HandOver(TInstanceLock& lock, HWND client) {
  const DWORD started = GetTickCount();
  for (;;) {
    uint32_t time = 0;
    uint32_t handle = 0;
    // A stamp that cannot be read is no verdict: the lock says a manager lives, so look again.
    if (ReadLivenessStamp(time, handle) && handle != kStampClosedHandle) {
      HWND manager = WindowFromValue(handle);
      DWORD process = 0;
      if (IsWindow(manager) && GetWindowThreadProcessId(manager, &process) && process != GetCurrentProcessId()) {
        if (client) PostMessageA(manager, VeskD_CM_Connect, reinterpret_cast<WPARAM>(client), 0);
        return true;
      }
    }
    if (GetTickCount() - started >= kHandOverWaitMs) return true;
    if (lock.Take(kHandOverPollMs)) return false;
  }
}

void ShowStartUpError(const std::string& message) {
  MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONERROR);
}

int RunProgram() {
  int32_t clientHandle = ParseCommandLine(SplitCommandLine(GetCommandLineA()));
  HWND clientWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(clientHandle));

  // Held from here until the program ends: destroyed last.
  TInstanceLock lock;
  if (lock.Exists()) {
    if (!lock.Take(0) && HandOver(lock, clientWindow)) return 0;
  } else {
    // Without the mutex the stamp alone tells whether a manager runs.
    int32_t lastTime = 0;
    HWND manager = nullptr;
    if (IsManagerRunning(lastTime, manager)) {
      if (clientHandle != 0) PostMessageA(manager, VeskD_CM_Connect, reinterpret_cast<WPARAM>(clientWindow), 0);
      return 0;
    }
  }

  TApplication app;
  app.Initialize();
  app.SetTitle("Vesk Download Manager");
  TSystemClock clock;
  TWindowDialogs dialogs(app);
  TWindowsFiles files;
  TWindowsClipboard clipboard;
  TShell shell;
  TEngineLibraryAdapter engines(app);
  TVeskDownloadManagerMainForm* formPointer = nullptr;
  TLinkFactory links([&formPointer] { return formPointer ? formPointer->Handle() : nullptr; });
  // The queue is read and written on a worker thread, so the window never waits for the registry:
  // it answers clients while a long list is read, and the worker's notice shows the list.
  TQueueStore storedQueue(*Settings, true);
  storedQueue.SetReadNotice([&formPointer] {
    if (formPointer && formPointer->Handle()) PostMessageA(formPointer->Handle(), kMsgQueueLoaded, 0, 0);
  });
  TMainFormServices services{engines, links,  links,  clock, dialogs, files, clipboard, shell, *Settings,
                             ProgramFileName(), &storedQueue};
  int exitCode = 0;
  {
    TVeskDownloadManagerMainForm form(app, services);
    formPointer = &form;
    app.SetMainForm(&form);
    form.Create();
    dialogs.SetOwner(form.Handle());
    // Hidden until the proxy command shows it; destroyed before the main window.
    TConfigureProxyDlg proxyDialog(app);
    proxyDialog.Create(form.Handle());
    ConfigureProxyDlg = &proxyDialog;
    form.ApplyMenuColors();
    if (clientHandle != 0) {
      try {
        form.ConnectStartClient(static_cast<uint32_t>(clientHandle));
      } catch (const Exception& e) {
        // The client that started the program cannot be served; the manager runs on for others.
        app.HandleException(e.Message());
      }
    }
    if (!app.Terminating()) form.ShowCentred();
    exitCode = app.Run();
    app.SetMainForm(nullptr);
    // The form goes: its notice with it.
    storedQueue.SetReadNotice({});
    formPointer = nullptr;
  }
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    // The subsystems in their order: link messages, floating-point mode and colour tables,
    // sound routines, bitmap graphic, control library, settings (declared, not loaded), and
    // the download service's settings.
    LinkStartUp();
    UtilStartUp();
    SoundStartUp();
    StartBitmapGraphic();
    ControlsStartUp();
    SettingsStartUp();
    LoadServiceSettings();
  } catch (const std::exception& e) {
    ShowStartUpError(e.what());
    return 1;
  }
  int exitCode = 0;
  try {
    exitCode = RunProgram();
  } catch (const std::exception& e) {
    ShowStartUpError(e.what());
    exitCode = 1;
  }
  // The forms are gone; the subsystems end in reverse order.
  SettingsShutDown();
  ControlsShutDown();
  EndBitmapGraphic();
  EndClipboard();
  UtilShutDown();
  return exitCode;
}
