// The 32-bit program folder end to end: a 64-bit client starts the 32-bit manager, which
// downloads and installs with the 32-bit engine library; a second 64-bit client and the 32-bit
// client talk to the same manager. Each 32-bit start is emulated and slow: the waits are long.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "EndToEndFixture.h"
#include "link/LinkWindow.h"

namespace {

const std::string kClient32Exe = WindowsPath(VESK_CLIENT_32_EXE);
constexpr DWORD kStartMs = 900000;  // a 32-bit process start takes a minute or more
const char kAccount[] = "usr=vesk+user&pwd=p%26ss%3Dw%25rd%2B";

class ProgramFolder32 : public EndToEnd {};

TEST_F(ProgramFolder32, ClientsOfBothBitnessesDownloadAndInstallThroughThe32BitManager) {
  const std::string exe = MakeProgramFolder(true);
  const std::string timeout = " --timeout " + std::to_string(kStartMs);

  // The 64-bit client starts the 32-bit manager with "-HANDLE" and gets its file byte-exact.
  const size_t size = 3000000;
  const std::string dest = work_ + "\\first.bin";
  TChild& first = Start(kClientExe, "--url \"" + Url("/file?size=" + std::to_string(size)) + "\" --dest \"" + dest +
                                        "\" --info \"||First file|0|2930|0\" --manager \"" + exe + "\"" + timeout);
  ASSERT_EQ(first.WaitExit(kStartMs), 0) << first.Output();
  EXPECT_NE(first.Expect("starting manager").find(exe + "\" -HANDLE "), std::string::npos);
  const std::string connected = first.Expect("connected");
  EXPECT_EQ(Field(connected, "client"), "1");
  EXPECT_EQ(Field(first.Expect("released"), "slot"), "1");
  EXPECT_EQ(Field(first.Expect("finished"), "manager"), Field(connected, "manager"));
  const std::string bytes = ReadFile(dest);
  EXPECT_EQ(bytes.size(), size);
  EXPECT_TRUE(bytes == Pattern(size)) << "the file differs from what the service sent";

  // A second 64-bit client finds the running manager and has an install package installed:
  // flags 1 install, 2 delete the package afterwards, 8 install into the info folders.
  const std::string hostFolder = work_ + "\\Host";
  ASSERT_TRUE(CreateDirectoryA(hostFolder.c_str(), nullptr));
  const std::string package = work_ + "\\package.veskinstaller";
  TChild& second = Start(
      kClientExe, "--url \"" +
                      Url("/paid/?interface=simpleMachine&file=VeskInstallerFiles%5Cdownloader_free.veskinstaller&" +
                          std::string(kAccount) + "&cd=&pc=0&size=0") +
                      "\" --dest \"" + package + "\" --info \"Tools|Demo|Demo package|0|1|0\" --flags 11 --vesk-path \"" +
                      hostFolder + "\" --sub-path Plugins" + timeout);
  ASSERT_EQ(second.WaitExit(kStartMs), 0) << second.Output();
  EXPECT_EQ(Field(second.Expect("manager running"), "window"), Field(connected, "manager"));
  EXPECT_EQ(Field(second.Expect("connected"), "client"), "2");
  second.Expect("finished");
  const std::string target = hostFolder + "\\Plugins\\Tools\\Demo\\";
  EXPECT_EQ(ReadFile(target + "readme.txt"), "Vesk Download Manager update\r\n");
  EXPECT_EQ(ReadFile(target + "bin\\VeskDownloadManager.txt"), "placeholder for the program file\r\n");
  EXPECT_FALSE(FileExists(package)) << "flag 2 deletes the package after the install";

  // The 32-bit client, as 32-bit host products run it.
  const size_t size32 = 70000;
  const std::string dest32 = work_ + "\\from32.bin";
  TChild& client32 = Start(kClient32Exe, "--url \"" + Url("/chunked?size=" + std::to_string(size32)) +
                                             "\" --dest \"" + dest32 + "\" --info \"||From 32 bits|0|69|0\"" + timeout);
  ASSERT_EQ(client32.WaitExit(kStartMs), 0) << client32.Output();
  EXPECT_EQ(Field(client32.Expect("manager running"), "window"), Field(connected, "manager"));
  EXPECT_EQ(Field(client32.Expect("connected"), "client"), "3");
  EXPECT_EQ(Field(client32.Expect("released"), "slot"), "1");
  client32.Expect("finished");
  EXPECT_TRUE(ReadFile(dest32) == Pattern(size32)) << "the 32-bit client's file differs";

  TManagerWindow manager = Manager();
  EXPECT_EQ(std::to_string(WindowValue(manager.Main)), Field(connected, "manager"));
  EXPECT_EQ(CloseManager(manager, kStartMs), 0);
}

}  // namespace
