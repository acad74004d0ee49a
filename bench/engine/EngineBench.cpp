// Downloads one URL through VeskDownload.dll and prints the wall time, the bytes written and the
// process's CPU time (the engine's worker included).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProcessCpu.h"

#include "engine/EngineLibrary.h"

namespace {

// Stays -1 until the transfer's end event sets it; main's message loop runs while it is negative.
int32_t EndValue = -1;
int32_t LastPosition = 0;

void VESK_STDCALL OnEvent(int32_t, void*, int32_t event, int32_t value) {
  if (event == kEventTransferEnd) EndValue = value;
  if (event == kEventTransferProgress) LastPosition = value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: engine_bench <VeskDownload.dll> <url> <destination>\n");
    return 2;
  }
  if (!LoadEngine(argv[1])) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  TDownloadEngine* engine = CreateEngine(nullptr);
  if (!engine) {
    std::fprintf(stderr, "addinstance failed\n");
    return 1;
  }
  engine->Callback = &OnEvent;
  EngineSetProxy(engine, "", 0);

  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  // The CPU time is read just outside the wall-clock span at both ends, so it brackets the whole
  // transfer.
  const double cpuBefore = CpuSeconds();
  QueryPerformanceCounter(&begin);
  if (EngineStart(engine, argv[2], argv[3]) == 0) {
    std::fprintf(stderr, "start refused\n");
    return 1;
  }
  MSG msg;
  while (EndValue < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  QueryPerformanceCounter(&end);
  const double cpu = CpuSeconds() - cpuBefore;
  EngineRelease(engine);
  UnloadEngine();

  WIN32_FILE_ATTRIBUTE_DATA data{};
  // If the file's attributes cannot be read, data stays zeroed and the bytes print as 0.
  GetFileAttributesExA(argv[3], GetFileExInfoStandard, &data);
  const unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const double seconds = static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
  // One line for run.sh: end value, bytes, wall seconds, CPU seconds.
  std::printf("%d %llu %.6f %.6f\n", EndValue, bytes, seconds, cpu);
  // Only an end value of 1 counts as success.
  return EndValue == 1 ? 0 : 1;
}
