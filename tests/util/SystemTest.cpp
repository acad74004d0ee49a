// The temporary folder and the system timer period, on the real system calls.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include "util/Paths.h"
#include "util/TimerPeriod.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    char buffer[32768];
    DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    had_ = length > 0 && length < sizeof buffer;
    if (had_) old_.assign(buffer, length);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(GetTempDir, EndsInBackslash) {
  ScopedEnv tmp("TMP", "C:\\vesk temp");
  EXPECT_EQ(GetTempDir(), "C:\\vesk temp\\");
}

// Folders of 255 characters or more (with the backslash) do not fit the first buffer.
TEST(GetTempDir, LongFolderIsReadWhole) {
  for (size_t n : {240, 250, 251, 253}) {
    const std::string folder = "C:\\" + std::string(n, 'a');
    ScopedEnv tmp("TMP", folder);
    EXPECT_EQ(GetTempDir(), folder + "\\") << n;
  }
}

TEST(SetTimerPeriod, ClampsToTheDeviceRange) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(CurrentTimerPeriod(), -1);
  SetTimerPeriod(0);
  EXPECT_EQ(CurrentTimerPeriod(), static_cast<int32_t>(caps.wPeriodMin));
  SetTimerPeriod(INT32_MAX);
  EXPECT_EQ(CurrentTimerPeriod(), static_cast<int32_t>(caps.wPeriodMax));
  SetTimerPeriod(-1);
  EXPECT_EQ(CurrentTimerPeriod(), -1);
}

}  // namespace
