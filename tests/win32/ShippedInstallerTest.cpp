// The shipped 32-bit veskinstaller.exe, started as the 32-bit manager starts it for an update:
// it waits for the running program, installs the package and starts the new program. Its start
// is emulated and takes minutes; the program it waits for and the one it starts are 64-bit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "InstallerFixture.h"

namespace {

using namespace InstallerFixture;

constexpr DWORD kStartMs = 900000;  // a 32-bit process start takes a minute or more
constexpr DWORD kProgramExitMs = 600000;  // the longest wait the installer accepts

// Whether the process runs 32-bit code on this 64-bit system; a failed query fails the test.
bool IsWow64(HANDLE process) {
  BOOL wow64 = FALSE;
  EXPECT_TRUE(IsWow64Process(process, &wow64)) << GetLastError();
  return wow64 != FALSE;
}

class ShippedInstaller : public InstallerProcessTest {};

TEST_F(ShippedInstaller, InstallsOnceTheWaitingProgramEnds) {
  const std::string installerBytes = Contents(programFolder_ + "veskinstaller.exe");
  const std::string program = programFolder_ + kProgram;
  UsePackage("update.veskinstaller");
  HANDLE manager = StartManager(2 * kStartMs);
  const std::string timeout = std::to_string(kProgramExitMs);
  HANDLE installer = StartInstaller(ManagerParameters(0, " -timeout " + timeout));
  ASSERT_NE(installer, nullptr);
  EXPECT_TRUE(IsWow64(installer)) << "the installer under test is not the 32-bit build's";
  EXPECT_FALSE(IsWow64(manager));

  // The installer has found the running program and waits for it, and has replaced nothing.
  ASSERT_TRUE(WaitForLog("Waiting for 1 process(es) running " + program + " to end, at most " + timeout + " ms.",
                         installer, kStartMs))
      << Contents(log_);
  EXPECT_EQ(WaitForSingleObject(installer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(Tail(Contents(program), 16), kOldMark);
  EXPECT_FALSE(Exists(programFolder_ + "VeskDownload.dll"));
  EXPECT_FALSE(Exists(programFolder_ + "started.txt"));

  ReleaseManager();
  EXPECT_EQ(WaitForExit(manager, 10000), 0u);
  EXPECT_EQ(WaitForExit(installer, kStartMs), 0u) << Contents(log_);

  ExpectUpdateInstalled(installerBytes);
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Every process running " + program + " has ended."), std::string::npos) << log;
}

}  // namespace
