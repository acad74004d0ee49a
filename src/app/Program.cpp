// The program: the subsystems' start-up in order, one manager per user, the main window and
// its message loop, and the subsystems' end.
#include <windows.h>

#include <algorithm>
#include <string>

#include "app/CommandLine.h"
#include "app/ConfigureProxyWnd.h"
#include "app/EngineAdapter.h"
#include "app/LinkAdapter.h"
#include "app/MainForm.h"
#include "app/SystemAdapters.h"
#include "base/Clipboard.h"
#include "base/Exception.h"
#include "base/KernelHandles.h"
#include "controls/ControlsStartUp.h"
#include "engine/ServiceSettingsRegistry.h"
#include "graphics/DIBmp.h"
#include "link/LinkMessages.h"
#include "link/LivenessStamp.h"
#include "settings/MySettings.h"
#include "sound/SoundLibrary.h"
#include "ui/Application.h"
#include "ui/MessageDlg.h"
#include "util/UtilStartUp.h"

namespace {

// Serialises the start-ups of one user: the second start waits until the first has written its
// liveness stamp (or given up), so two starts at once cannot both become the manager.
class TStartUpLock {
public:
  TStartUpLock() {
    char user[256] = {};
    DWORD size = sizeof(user);
    std::string name = "Local\\VeskDownloadManager.StartUp.";
    if (GetUserNameA(user, &size)) name += user;
    std::replace(name.begin() + 6, name.end(), '\\', '_');
    mutex_.Reset(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!mutex_) return;
    DWORD wait = WaitForSingleObject(mutex_.Get(), kWaitMs);
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~TStartUpLock() { Release(); }
  void Release() {
    if (owned_) ReleaseMutex(mutex_.Get());
    owned_ = false;
  }

private:
  static constexpr DWORD kWaitMs = 10000;
  UniqueKernelHandle mutex_;
  bool owned_ = false;
};

void ShowStartUpError(const std::string& message) {
  MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONERROR);
}

int RunProgram() {
  int32_t clientHandle = ParseCommandLine(SplitCommandLine(GetCommandLineA()));
  HWND clientWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(clientHandle));

  TStartUpLock lock;
  int32_t lastTime = 0;
  HWND manager = nullptr;
  if (IsManagerRunning(lastTime, manager)) {
    // Another manager serves this user: hand the client over and end.
    if (clientHandle != 0) PostMessageA(manager, VeskD_CM_Connect, reinterpret_cast<WPARAM>(clientWindow), 0);
    return 0;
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
  // The queue is written on a worker thread, so the window never waits for the registry.
  TQueueStore storedQueue(*Settings, true);
  TMainFormServices services{engines, links,  links,  clock, dialogs, files, clipboard, shell, *Settings,
                             ProgramFileName(), &storedQueue};
  int exitCode = 0;
  {
    TVeskDownloadManagerMainForm form(app, services);
    formPointer = &form;
    app.SetMainForm(&form);
    form.Create();
    dialogs.SetOwner(form.Handle());
    // The stamp is written: a start from now on finds this manager.
    lock.Release();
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
