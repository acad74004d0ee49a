// The package benchmark's measuring program (run under Wine by run.sh, one part per process so
// that each peak of memory is its own):
//   package_bench <VeskDownload.dll> <work folder> check-dll <levels>
//       one entry named <levels> one-letter folders deep, through the engine's install: seconds
//       from Install to its end (the best of five), the growth of the process's peak working set
//       in MiB, end value
//   package_bench <dll> <work> check-direct <levels>
//       four files at the end of one chain of folders, <levels> deep with the file, given to the
//       whole-package check itself as if their names had passed the name check: seconds (the best
//       of five), peak growth in MiB, 1 when the check passed
//   package_bench <dll> <work> handover many|tail
//       Install() on 65,535 empty entries, or on a small package followed by 1 MiB of fake end
//       records: milliseconds until Install returns, seconds until the end, end value
//   package_bench <dll> <work> install <files>
//       <files> files of 1 KiB in 100 folders through the engine's install: seconds, end value
//   package_bench <dll> <work> straight <files>
//       the same files written straight to their places, no staging, no flush: seconds
//   package_bench <dll> <work> durable <how> <files>
//       the same files written and made durable: none, each (FlushFileBuffers after each file),
//       writethrough (FILE_FLAG_WRITE_THROUGH), batch1 (handles kept, flushed at the end from one
//       thread), batch (the install step's TStagedFlush), volume (no flush per file, one
//       FlushFileBuffers of the volume): seconds, or "failed" and the error
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "StagedFlush.h"
#include "WideText.h"
#include "ZipArchive.h"
#include "ZipBuilder.h"
#include "ZipPackageCheck.h"
#include "engine/EngineLibrary.h"

namespace {

int32_t EndValue = -1;
// The check's parts keep the best of this many runs: one run of a few milliseconds is mostly noise.
constexpr int kRuns = 5;

void VESK_STDCALL OnEvent(int32_t, void*, int32_t event, int32_t value) {
  if (event == kEventInstallEnd) EndValue = value;
}

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "package_bench: %s (error %lu)\n", what.c_str(), GetLastError());
  std::exit(1);
}

void WriteFileWhole(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Die("cannot write " + path);
  CloseHandle(file);
}

// The files of the install parts: "d00/f0000.txt"..., 1 KiB each, a different byte per file.
std::string FileName(size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%02zu\\f%05zu.txt", i % 100, i);
  return name;
}
std::string FileData(size_t i) { return std::string(1024, static_cast<char>('a' + i % 26)); }

// Runs an install through the engine and pumps its events until the end.
struct TEngine {
  explicit TEngine(const char* dll) {
    if (!LoadEngine(dll)) Die(std::string("cannot load ") + dll);
    engine = CreateEngine(nullptr);
    if (!engine) Die("addinstance failed");
    engine->Callback = &OnEvent;
  }
  ~TEngine() {
    EngineRelease(engine);
    UnloadEngine();
  }
  int32_t Install(const std::string& installPath, const std::string& target, const std::string& package) {
    EndValue = -1;
    EngineSetInstallPath(engine, installPath);
    return EngineInstall(engine, target, package);
  }
  void WaitForEnd() {
    MSG msg;
    while (EndValue < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  TDownloadEngine* engine = nullptr;
};

int CheckThroughDll(const char* dll, const std::string& work, size_t levels) {
  const std::string package = work + "deep.zip";
  WriteFileWhole(package, BuildZip({{DeepZipName(levels), "x", 0, 1 << 11}}));
  TEngine engine(dll);
  const size_t before = Memory().WorkingSetSize;
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const double begin = Now();
    if (engine.Install(work, "deep", package) <= 0)
      Die("Install refused at once: " + EngineGetInstallError(engine.engine));
    engine.WaitForEnd();
    best = std::min(best, Now() - begin);
  }
  std::printf("%.6f %.3f %d\n", best, MiB(Memory().PeakWorkingSetSize - before), EndValue);
  return 0;
}

int CheckDirect(size_t levels) {
  // Each name is levels deep with its file.
  const std::string chain = DeepZipName(levels - 1);
  std::vector<TZipFile> files;
  for (const char* leaf : {"/f1", "/f2", "/f3", "/f4"}) files.emplace_back(chain + leaf, "x", 0, 1 << 11);
  const std::string zip = BuildZip(files);
  TZipMemorySource source = ZipSource(zip);
  std::vector<TZipEntry> entries;
  if (ReadZipDirectory(source, entries, false) != TZipResult::Ok) Die("cannot read the deep package");
  for (TZipEntry& entry : entries) {
    entry.RelativePath = entry.Name;
    for (char& c : entry.RelativePath)
      if (c == '/') c = '\\';
  }
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + i]);
    return v;
  };
  const size_t end = zip.size() - 22;
  const size_t before = Memory().WorkingSetSize;
  double best = 1e9;
  TZipResult result = TZipResult::Ok;
  for (int run = 0; run < kRuns; ++run) {
    const double begin = Now();
    std::string why;
    result = CheckZipPackage(source, entries, {get32(end + 16), get32(end + 12), end}, &why);
    best = std::min(best, Now() - begin);
  }
  std::printf("%.6f %.3f %d\n", best, MiB(Memory().PeakWorkingSetSize - before), result == TZipResult::Ok);
  return 0;
}

int HandOver(const char* dll, const std::string& work, const std::string& kind) {
  const std::string package = work + kind + ".zip";
  WriteFileWhole(package, kind == "many" ? ManyEntriesZip(65535) : FakeTailZip({{"a.txt", "the one entry", 8, 1 << 11}}));
  TEngine engine(dll);
  const double begin = Now();
  const int32_t id = engine.Install(work, kind, package);
  const double returned = Now();
  if (id <= 0) Die("Install refused at once: " + EngineGetInstallError(engine.engine));
  // The 65,535 files are not the measure: the install is stopped as soon as it can be.
  if (kind == "many") EngineCommand(engine.engine, kEngineStop, 0, id, 0);
  engine.WaitForEnd();
  std::printf("%.3f %.6f %d\n", (returned - begin) * 1000.0, Now() - begin, EndValue);
  return 0;
}

int InstallFiles(const char* dll, const std::string& work, size_t count) {
  std::vector<TZipFile> files;
  for (size_t i = 0; i < count; ++i) {
    std::string name = FileName(i);
    for (char& c : name)
      if (c == '\\') c = '/';
    files.emplace_back(name, FileData(i), 8, 1 << 11);
  }
  const std::string package = work + "files.zip";
  WriteFileWhole(package, BuildZip(files));
  TEngine engine(dll);
  const double begin = Now();
  if (engine.Install(work, "installed", package) <= 0)
    Die("Install refused at once: " + EngineGetInstallError(engine.engine));
  engine.WaitForEnd();
  std::printf("%.6f %d\n", Now() - begin, EndValue);
  return EndValue == 1 ? 0 : 1;
}

// Writes the files below folder as the durability option how asks; false (and the error) when
// the option fails.
bool WriteFiles(const std::string& folder, size_t count, const std::string& how, DWORD& error) {
  if (!CreateDirectoryA(folder.c_str(), nullptr)) Die("cannot create " + folder);
  for (size_t d = 0; d < 100 && d < count; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "d%02zu", d);
    if (!CreateDirectoryA((folder + name).c_str(), nullptr)) Die("cannot create a folder");
  }
  const DWORD flags = how == "writethrough" ? FILE_FLAG_WRITE_THROUGH : FILE_ATTRIBUTE_NORMAL;
  std::vector<UniqueFile> held;
  TStagedFlush batch;
  for (size_t i = 0; i < count; ++i) {
    const std::string path = folder + FileName(i), data = FileData(i);
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr))
      Die("cannot write " + path);
    if (how == "each" && !FlushFileBuffers(file.Get())) return error = GetLastError(), false;
    if (how == "batch1") held.push_back(std::move(file));
    if (how == "batch" && !batch.Add(std::move(file), std::wstring(path.begin(), path.end())))
      return error = batch.Error(), false;
  }
  for (const UniqueFile& file : held)
    if (!FlushFileBuffers(file.Get())) return error = GetLastError(), false;
  if (how == "batch" && !batch.Flush()) return error = batch.Error(), false;
  if (how == "volume") {
    const std::string volume = "\\\\.\\" + folder.substr(0, 2);
    UniqueFile drive(CreateFileA(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!drive || !FlushFileBuffers(drive.Get())) return error = GetLastError(), false;
  }
  return true;
}

int Durable(const std::string& work, const std::string& how, size_t count) {
  const double begin = Now();
  DWORD error = 0;
  if (!WriteFiles(work + how + "\\", count, how, error)) {
    std::printf("failed %s\n", SystemErrorText(error).c_str());
    return 0;
  }
  std::printf("%.6f\n", Now() - begin);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: package_bench <VeskDownload.dll> <work folder> <part> [argument...]\n");
    return 2;
  }
  const char* dll = argv[1];
  std::string work = argv[2];
  if (work.back() != '\\') work += '\\';
  const std::string part = argv[3];
  const size_t number = argc > 4 ? std::strtoul(argv[argc - 1], nullptr, 10) : 0;
  if (part == "check-dll") return CheckThroughDll(dll, work, number);
  if (part == "check-direct") return CheckDirect(number);
  if (part == "handover" && argc > 4) return HandOver(dll, work, argv[4]);
  if (part == "install") return InstallFiles(dll, work, number);
  if (part == "straight") return Durable(work, "none", number);
  if (part == "durable" && argc > 5) return Durable(work, argv[4], number);
  std::fprintf(stderr, "package_bench: unknown part %s\n", part.c_str());
  return 2;
}
