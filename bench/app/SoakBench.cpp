// The manager soaked with requests: N downloads asked for by four veskclient processes making
// attempts as fast as they can, while a reader samples the liveness stamp every 50 ms. Every 100
// ended downloads it prints the manager's memory, handles and GDI and USER objects and their
// growth; at the end the stamp's samples, the refused attempts and the extra manager starts, as
// figures that run.sh has SoakVerdict.py judge.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ManagerWindow.h"
#include "StampWatch.h"
#include "base/KernelHandles.h"
#include "link/LinkMessages.h"
#include "link/StampRule.h"

namespace {

// Four clients run at once; the loop in Run gives the manager's path only to the even-numbered
// ones, so two may start a manager and two may not.
constexpr int kClients = 4;
// A resource row is printed each time the ended downloads pass a multiple of this; main refuses
// fewer requests than this, so at least one row follows the baseline and the final growth divides
// by at least 1.
constexpr int32_t kStep = 100;
// The stamp watcher's sampling period, also printed as period_ms so the verdict can relate the
// number of samples to the run's length.
constexpr DWORD kSamplePeriodMs = 50;
// How often Run rereads the listener's output and checks the clients, so a row can be printed up
// to this long after its hundredth download ends.
constexpr DWORD kPollMs = 200;

// A child process whose standard output and error go to a file, inside the bench's job.
class TChildProcess {
public:
  // The child starts suspended so that it is in the job before it runs any code; with the job's
  // KILL_ON_JOB_CLOSE it then ends when the bench closes the job.
  TChildProcess(HANDLE job, const std::string& commandLine, const std::string& outputFile) : output_(outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The handle is created inheritable and passed as both stdout and stderr; this copy closes
    // when the constructor returns, while the child keeps its inherited one and can go on writing.
    UniqueKernelHandle out(CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) Fail("cannot create " + outputFile);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.Get();
    startup.hStdError = out.Get();
    PROCESS_INFORMATION info{};
    // CreateProcessA takes a non-const command line, so it gets a writable NUL-terminated copy
    // rather than the string's own buffer.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &info))
      Fail("cannot start " + commandLine + " (error code " + std::to_string(GetLastError()) + ")");
    // Only the process handle is kept; the thread handle is closed when the constructor returns,
    // after the resume.
    process_.Reset(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
  }

  // A zero-timeout wait polls without blocking: true once the process has exited.
  bool Ended() const { return WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
  }
  // Reread from the file on each call, so it returns what the child has written so far; an
  // unreadable file gives an empty string.
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts lines that begin with prefix, with a newline put in front so the first line matches
  // like the others: "finished a\nfinished b\n" becomes "\nfinished a\nfinished b\n" and gives 2,
  // while a prefix found in mid-line is not counted.
  int32_t CountLines(const std::string& prefix) const {
    const std::string text = "\n" + Output();
    int32_t count = 0;
    for (size_t at = text.find("\n" + prefix); at != std::string::npos; at = text.find("\n" + prefix, at + 1)) ++count;
    return count;
  }

private:
  std::string output_;
  UniqueKernelHandle process_;
};

// The value of "key=" in the last line that starts with prefix, or -1.
int64_t FieldOf(const std::string& text, const std::string& prefix, const std::string& key) {
  // line is the position of the newline before the last matching line; if no such newline exists
  // but the text itself begins with prefix, the first line is used.
  size_t line = text.rfind("\n" + prefix);
  if (line == std::string::npos) {
    if (text.rfind(prefix, 0) != 0) return -1;
    line = 0;
  }
  // The key is searched for with a space before it, from that line on; a match past the line's
  // closing newline belongs to a later line and gives -1.
  size_t at = text.find(" " + key + "=", line);
  size_t end = text.find('\n', line + 1);
  if (at == std::string::npos || (end != std::string::npos && at > end)) return -1;
  // at points to the space, so key size plus 2 skips the space, the key and '=': in "summary
  // refused=3 started=1 failed=0" the key "started" yields 1.
  return std::strtoll(text.c_str() + at + key.size() + 2, nullptr, 10);
}

// One reading of the manager: memory in MiB from its Linux status file, handles from the system's
// handle list, and GDI and USER objects from GetGuiResources.
struct TResources {
  double ResidentMiB = 0;   // the Linux process's resident memory (VmRSS)
  double AnonymousMiB = 0;  // of which anonymous, the process's own (RssAnon)
  int64_t Handles = 0;
  DWORD Gdi = 0;
  DWORD User = 0;
};

// Under Wine another process's memory counters and handle count read 0: the memory comes from
// the manager's Linux process (/proc), found by its program file; the handles from the system's
// handle list, which Wine's server keeps.
std::string FindLinuxStatus(const std::string& exe) {
  static const std::string kProgram = "VeskDownloadManager.exe";
  // Everything before the last backslash of exe; a path without one keeps the whole string.
  const std::string folder = exe.substr(0, exe.find_last_of('\\'));
  WIN32_FIND_DATAA found;
  // The Linux /proc is listed through the Z: drive; if it cannot be listed, the empty result makes
  // Run fail with the process not found.
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::string status;
  do {
    const std::string name = found.cFileName;
    // Only all-digit entries are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("Z:\\proc\\" + name + "\\cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program itself, not a client that names it in its arguments.
    const std::string program = line.substr(0, line.find('\0'));
    // cmdline separates its arguments with NULs, so program is the first one; its tail must equal
    // the program name and the line must contain exe's folder, and the first process that matches
    // ends the search.
    if (program.size() >= kProgram.size() && program.compare(program.size() - kProgram.size(), kProgram.size(), kProgram) == 0 &&
        line.find(folder) != std::string::npos)
      status = "Z:\\proc\\" + name + "\\status";
  } while (status.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return status;
}

// Parses the kB figure after "Field:" (strtoll skips the spaces) and divides by 1024, so "VmRSS:
// 20480 kB" gives 20.0 MiB; a missing field gives 0.
double StatusMiB(const std::string& status, const std::string& field) {
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return 0;
  return static_cast<double>(std::strtoll(status.c_str() + at + field.size() + 2, nullptr, 10)) / 1024.0;
}

// One entry of the extended handle list; entries are read straight from the returned buffer, so
// these fields must keep this order and size, and only UniqueProcessId is used.
struct THandleEntry {
  PVOID Object;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR HandleValue;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
// The list's header; Handles[1] stands for the NumberOfHandles entries that follow it in the same
// buffer.
struct THandleList {
  ULONG_PTR NumberOfHandles;
  ULONG_PTR Reserved;
  THandleEntry Handles[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The handles the process holds, or -1 when the system does not list them.
int64_t HandleCount(DWORD processId) {
  using TQuery = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  // Looked up once and kept in a static; if the export is missing, every call returns -1.
  static const auto query =
      reinterpret_cast<TQuery>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    LONG status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch) {
      // The list can grow between calls, so on a length mismatch the buffer grows to at least
      // twice its size or to the reported need plus 64 KiB, and the query repeats: with 1 MiB and
      // a need of 3 MiB it becomes 3 MiB plus 64 KiB.
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    // Any other negative status is a failure; any non-negative status counts as success.
    if (status < 0) return -1;
    break;
  }
  const auto* list = reinterpret_cast<const THandleList*>(buffer.data());
  int64_t count = 0;
  // The list holds every process's handles; only entries owned by processId are counted.
  for (ULONG_PTR i = 0; i < list->NumberOfHandles; ++i)
    if (list->Handles[i].UniqueProcessId == processId) ++count;
  return count;
}

// A missing status field reads as 0 and an unlisted handle count as -1, so either one fails the
// run; GDI and USER may be 0 and are only printed.
TResources ReadResources(const std::string& linuxStatus, DWORD processId, HANDLE process) {
  TResources r;
  std::ifstream in(linuxStatus, std::ios::binary);
  const std::string status = "\n" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  r.ResidentMiB = StatusMiB(status, "VmRSS");
  r.AnonymousMiB = StatusMiB(status, "RssAnon");
  r.Handles = HandleCount(processId);
  r.Gdi = GetGuiResources(process, GR_GDIOBJECTS);
  r.User = GetGuiResources(process, GR_USEROBJECTS);
  if (r.ResidentMiB <= 0 || r.AnonymousMiB <= 0 || r.Handles <= 0)
    Fail("a failed reading of the manager's resources (resident " + std::to_string(r.ResidentMiB) + " MiB, anonymous " +
         std::to_string(r.AnonymousMiB) + " MiB, handles " + std::to_string(r.Handles) + ")");
  return r;
}

class TSoak {
public:
  // The job ends every process still in it when job_ closes with TSoak, whether Run returns or
  // throws: the listener, the clients and, unless they break away, the processes they start.
  TSoak(std::string exe, std::string client, std::string base, std::string work, int32_t requests)
      : exe_(std::move(exe)), client_(std::move(client)), base_(std::move(base)), work_(std::move(work)),
        requests_(requests) {
    job_.Reset(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job_ || !SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      Fail("cannot make the job of the soak's processes");
  }

  // Prints the figures; a failure throws.
  void Run() {
    // The listener starts the manager and hears each ended download.
    TChildProcess listener(job_.Get(),
                           "\"" + client_ + "\" --listen --manager \"" + exe_ + "\" --timeout " +
                               std::to_string(TPartDeadline::RemainingMs()),
                           work_ + "\\listener.txt");
    // Polls every 50 ms for the manager's window, which the listener's start brings up; a listener
    // that exits first fails the run with its output.
    TManagerWindow manager;
    while (!FindManager(manager)) {
      TPartDeadline::Check("the manager's window");
      if (listener.Ended()) Fail("the listener ended: " + listener.Output());
      Sleep(50);
    }
    // PROCESS_QUERY_INFORMATION is the access that GetGuiResources needs; SYNCHRONIZE allows
    // waiting on the handle.
    UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, manager.ProcessId));
    if (!process) Fail("cannot open the manager's process (error code " + std::to_string(GetLastError()) + ")");
    // Found once, after the manager is up, and reread for every row.
    const std::string status = FindLinuxStatus(exe_);
    if (status.empty()) Fail("the manager's Linux process was not found under /proc");

    // Taken before the watcher starts, so the measured span covers all of its sampling.
    const DWORD watchStart = GetTickCount();
    TStampWatch watch(kSamplePeriodMs, {}, process.Get());
    std::vector<std::unique_ptr<TChildProcess>> clients;
    int32_t left = requests_;
    for (int c = 0; c < kClients; ++c) {
      // The requests are split as evenly as possible, with the remainder going to the later
      // clients: 250 requests give 62, 62, 63 and 63.
      const int32_t count = left / (kClients - c);
      left -= count;
      const std::string tag = "c" + std::to_string(c) + "-{n}";
      // Two clients start a manager when the stamp says none runs, as the host product's
      // programs do; the other two are refused.
      std::string line = "\"" + client_ + "\" --url \"" + base_ + "/slow?size=65536&piece=8192&delay=4&tag=" + tag +
                         "\" --dest \"" + work_ + "\\" + tag + ".bin\" --info \"||Soak " + tag +
                         "|0|64|0\" --no-wait --repeat " + std::to_string(count);
      if (c % 2 == 0) line += " --manager \"" + exe_ + "\"";
      // Each client writes to its own file, which is read at the end for its summary line.
      clients.push_back(std::make_unique<TChildProcess>(job_.Get(), line, work_ + "\\client" + std::to_string(c) + ".txt"));
    }

    std::printf("soak: %d requests through %d clients; the manager's resources every %d ended downloads\n", requests_,
                kClients, kStep);
    std::printf("%9s %12s %12s %8s %6s %6s   %s\n", "downloads", "resident MiB", "anon MiB", "handles", "GDI", "USER",
                "growth (anon KiB, handles, GDI, USER)");
    // The first reading is the baseline for the final per-100 growth; each later row shows its
    // growth since the row before it.
    TResources first = ReadResources(status, manager.ProcessId, process.Get());
    if (first.Gdi == 0 && first.User == 0)
      std::printf("(GDI and USER objects: not reported here; GetGuiResources gives 0 for a process with windows)\n");
    Print(0, first, nullptr);
    TResources previous = first;
    int32_t nextStep = kStep;
    for (;;) {
      const int32_t ended = listener.CountLines("finished");
      // A while rather than an if: a poll that sees several hundreds passed prints one row for
      // each, all from fresh readings; at 230 ended with nextStep 100 it prints rows 100 and 200
      // and leaves nextStep at 300.
      while (ended >= nextStep && nextStep <= requests_) {
        TResources now = ReadResources(status, manager.ProcessId, process.Get());
        Print(nextStep, now, &previous);
        previous = now;
        nextStep += kStep;
      }
      bool clientsDone = true;
      for (const auto& client : clients) clientsDone = clientsDone && client->Ended();
      // The loop ends only when every client has exited and the listener has counted at least all
      // the requests.
      if (clientsDone && ended >= requests_) break;
      if (listener.Ended()) Fail("the listener ended: " + listener.Output());
      // Throws TTimeLimitExceeded, with the progress so far, once the part's time is up.
      TPartDeadline::Check("the downloads to end (" + std::to_string(ended) + " of " + std::to_string(requests_) + ")");
      Sleep(kPollMs);
    }
    watch.Stop();
    // How long the stamp was sampled: the verdict checks that the samples fit it.
    const DWORD watchedMs = GetTickCount() - watchStart;
    // The last row's reading serves as the final one, so with 250 requests the growth ends at the
    // row for 200.
    const TResources last = previous;

    // Each client's last summary line gives its refused, started and failed counts, which are
    // summed; a missing field reads -1 and fails the run.
    int64_t refused = 0, started = 0, failed = 0;
    for (const auto& client : clients) {
      const std::string output = client->Output();
      const int64_t r = FieldOf(output, "summary", "refused"), s = FieldOf(output, "summary", "started"),
                    f = FieldOf(output, "summary", "failed");
      if (r < 0 || s < 0 || f < 0) Fail("a client ended without its summary:\n" + output);
      refused += r;
      started += s;
      failed += f;
    }
    TManagerWindow still;
    // 1 only if a manager window is still found and it belongs to the process seen at the start.
    const bool sameManager = FindManager(still) && still.ProcessId == manager.ProcessId;
    const TStampReading stamp = watch.Reading();
    // The run's growth is divided by its full hundreds, at least 1: 250 requests give 2.
    const int32_t steps = (requests_ / kStep) > 0 ? requests_ / kStep : 1;
    std::printf("growth per 100 over the run: resident %+.1f KiB, anonymous %+.1f KiB, handles %+.1f, GDI %+.1f, "
                "USER %+.1f\n",
                (last.ResidentMiB - first.ResidentMiB) * 1024.0 / steps,
                (last.AnonymousMiB - first.AnonymousMiB) * 1024.0 / steps,
                (static_cast<double>(last.Handles) - first.Handles) / steps,
                (static_cast<double>(last.Gdi) - first.Gdi) / steps,
                (static_cast<double>(last.User) - first.User) / steps);
    // The figures for bench/app/SoakVerdict.py, which judges the goals: every sample of the stamp
    // counts, and an unread one is a failed reading.
    std::printf("soak stamp: samples=%u fresh=%u old=%u closed=%u gone=%u unread=%u largest_age_ms=%u "
                "period_ms=%lu fresh_below_ms=%u run_ms=%lu\n",
                stamp.Samples, stamp.Read - stamp.Old, stamp.Old, stamp.Closed, stamp.Gone, stamp.Unread,
                stamp.MaxAgeMs, kSamplePeriodMs, kStampFreshMs, static_cast<unsigned long>(watchedMs));
    std::printf("soak clients: refused=%lld extra_starts=%lld same_manager=%d\n", static_cast<long long>(refused),
                static_cast<long long>(started), sameManager ? 1 : 0);
    // Checked after every figure is printed, so those lines appear even when the run fails.
    if (failed > 0) Fail(std::to_string(failed) + " attempts failed otherwise");
  }

private:
  // before is null only for the baseline row, which gets no growth columns; anonymous growth is in
  // KiB, and GDI and USER are cast to signed long before subtracting, so a fall prints as a
  // negative number instead of wrapping.
  static void Print(int32_t downloads, const TResources& r, const TResources* before) {
    std::printf("%9d %12.1f %12.1f %8lld %6lu %6lu", downloads, r.ResidentMiB, r.AnonymousMiB,
                static_cast<long long>(r.Handles), r.Gdi, r.User);
    if (before)
      std::printf("   %+8.1f %+6lld %+5ld %+5ld", (r.AnonymousMiB - before->AnonymousMiB) * 1024.0,
                  static_cast<long long>(r.Handles - before->Handles),
                  static_cast<long>(r.Gdi) - static_cast<long>(before->Gdi),
                  static_cast<long>(r.User) - static_cast<long>(before->User));
    std::printf("\n");
    // Flushed so that each row reaches the log while the soak is still running.
    std::fflush(stdout);
  }

  std::string exe_, client_, base_, work_;
  int32_t requests_;
  UniqueKernelHandle job_;
};

}  // namespace

int main(int argc, char** argv) {
  const long requests = argc == 7 ? std::strtol(argv[5], nullptr, 10) : 0;
  const long limit = argc == 7 ? std::strtol(argv[6], nullptr, 10) : 0;
  // argv[5] and argv[6] are parsed only when there are exactly six arguments; requests must be
  // from kStep to 1,000,000 and the limit must be positive, or usage is printed and the exit code
  // is 2.
  if (argc != 7 || requests < kStep || requests > 1000000 || limit <= 0) {
    std::fprintf(stderr,
                 "usage: app_soak_bench <VeskDownloadManager.exe> <veskclient.exe> <service base url> <work folder> "
                 "<requests, at least %d> <time limit in seconds>\n",
                 kStep);
    return 2;
  }
  TPartDeadline::Start(static_cast<DWORD>(limit) * 1000);
  try {
    LinkStartUp();
    // A temporary: on a throw it is destroyed during unwinding, so its job closes and its
    // processes end before a handler prints.
    TSoak(argv[1], argv[2], argv[3], argv[4], static_cast<int32_t>(requests)).Run();
  } catch (const TTimeLimitExceeded& e) {
    // Exit code 3 for the time limit, 1 for any other failure and 0 for a complete run.
    std::printf("benchmark app, part soak: time limit of %ld s exceeded while waiting for %s\n", limit, e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app_soak_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
