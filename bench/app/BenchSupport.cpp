// The part's time limit, the clocks, the processor time of Linux processes and the steady sender.
#include "BenchSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Linux counts process times in these ticks a second (USER_HZ).
constexpr double kClockTicks = 100.0;
ULONGLONG DeadlineTick = 0;

}  // namespace

void TPartDeadline::Start(DWORD limitMs) { DeadlineTick = GetTickCount64() + limitMs; }

DWORD TPartDeadline::RemainingMs() {
  ULONGLONG now = GetTickCount64();
  return now >= DeadlineTick ? 0 : static_cast<DWORD>(DeadlineTick - now);
}

void TPartDeadline::Check(const std::string& waitingFor) {
  if (RemainingMs() == 0) throw TTimeLimitExceeded(waitingFor);
}

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Seconds(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) / 1e7;
}

double LinuxSeconds(const std::string& statFile) {
  if (statFile.empty()) return -1;
  std::ifstream in(statFile);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  int read = 0;
  // Fields 3 to 15: utime is the 14th and stime the 15th of the whole line.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) {
      ticks += std::atof(field.c_str());
      ++read;
    }
  }
  return read == 2 ? ticks / kClockTicks : -1;
}

TSteadySender::TSteadySender(HWND target, DWORD periodMs)
    : thread_([this, target, periodMs] {
        while (!stop_) {
          DWORD_PTR answer = 0;
          if (SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000, &answer)) ++answered_;
          Sleep(periodMs);
        }
      }) {}

long TSteadySender::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return answered_;
}
