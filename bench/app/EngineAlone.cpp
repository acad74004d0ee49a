// The engine library on its own, in this process, for one transfer.
#include "EngineAlone.h"

#include <windows.h>

#include "BenchSupport.h"
#include "engine/EngineLibrary.h"

namespace {

int32_t EndValue = -1;

void VESK_STDCALL OnEvent(int32_t, void*, int32_t event, int32_t value) {
  if (event == kEventTransferEnd) EndValue = value;
}

// This process's user and kernel seconds. For its own process Wine reports what Linux counts;
// "Z:\proc\self" is no help here: it is opened by another process (it reads Wine's server).
double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) Fail("GetProcessTimes failed");
  return Seconds(kernel) + Seconds(user);
}

// Releases the engine and the library however the run ends.
struct TEngineInstance {
  TDownloadEngine* Engine = nullptr;
  ~TEngineInstance() {
    if (Engine) EngineRelease(Engine);
    UnloadEngine();
  }
};

}  // namespace

TEngineRun RunEngineAlone(const std::string& dllPath, const std::string& url, const std::string& destination) {
  if (!LoadEngine(dllPath)) Fail("cannot load " + dllPath);
  TEngineInstance instance;
  instance.Engine = CreateEngine(nullptr);
  if (!instance.Engine) Fail("addinstance failed");
  instance.Engine->Callback = &OnEvent;
  EngineSetProxy(instance.Engine, "", 0);
  EndValue = -1;
  const double cpuBefore = ProcessSeconds();
  const double start = Now();
  if (EngineStart(instance.Engine, url, destination) == 0) Fail("the engine refused the transfer");
  while (EndValue < 0) {
    TPartDeadline::Check("the 1 GiB download through the engine alone");
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  TEngineRun run;
  run.Wall = Now() - start;
  run.Cpu = ProcessSeconds() - cpuBefore;

  if (EndValue != 1) Fail("the engine ended the 1 GiB download with " + std::to_string(EndValue));
  return run;
}
