// The program end to end under Wine: the manager in a program folder of its own, started by
// veskclient with "-HANDLE", fetching from the loopback service; its dialogs found and answered
// by their texts, its window read from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EndToEndFixture.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"

namespace {

// Dialogs are found by exact text, so this text and the one below must match what the manager
// shows, character for character.
const char kLoadFailedText[] = "The Orbalune download manager failed to load a necessary file. Exiting...";
const char kServiceUnavailableText[] = "The download service is temporarily unavailable. Please try again later.";

TEST_F(EndToEnd, ClientStartsTheManagerWithItsWindowAndGetsTheFileByteExact) {
  const std::string exe = MakeProgramFolder(true);
  // The extra 123 bytes make the total size (3145851 bytes) no multiple of a power of two.
  const size_t size = 3 * 1024 * 1024 + 123;
  const std::string dest = work_ + "\\first.bin";
  TChild& client = Request(Url("/file?size=" + std::to_string(size)), dest, "||First file|0|3073|0",
                           "--manager \"" + exe + "\"");
  ASSERT_EQ(client.WaitExit(kWaitMs), 0) << client.Output();
  std::string starting = client.Expect("starting manager");
  // The exe must appear in quotes right before " -HANDLE ", which shows that the client started
  // the manager with that option.
  EXPECT_NE(starting.find(exe + "\" -HANDLE "), std::string::npos) << starting;
  std::string connected = client.Expect("connected");
  // The first client to connect is numbered 1; the other tests show a later one as 2.
  EXPECT_EQ(Field(connected, "client"), "1");
  client.Expect("request sent");
  EXPECT_EQ(Field(client.Expect("released"), "slot"), "1");
  EXPECT_EQ(Field(client.Expect("finished"), "manager"), Field(connected, "manager"));
  client.Expect("disconnected");
  std::string bytes = ReadFile(dest);
  EXPECT_EQ(bytes.size(), size);
  EXPECT_TRUE(bytes == Pattern(size)) << "the file differs from what the service sent";

  // A second client finds the manager running; a chunked reply arrives as exactly.
  const size_t chunkedSize = 200000;
  const std::string chunkedDest = work_ + "\\chunked.bin";
  TChild& second = Request(Url("/chunked?size=" + std::to_string(chunkedSize)), chunkedDest, "||Chunked|0|196|0");
  ASSERT_EQ(second.WaitExit(kWaitMs), 0) << second.Output();
  // The second client does not start the manager. It reports the same window the first one
  // connected to.
  EXPECT_EQ(Field(second.Expect("manager running"), "window"), Field(connected, "manager"));
  second.Expect("finished");
  EXPECT_TRUE(ReadFile(chunkedDest) == Pattern(chunkedSize));

  TManagerWindow manager = Manager();
  EXPECT_EQ(std::to_string(WindowValue(manager.Main)), Field(connected, "manager"));
  // The title and caption checked below only hold once the progress bar is gone.
  TWindowState idle = WaitForWindow(manager, false, [](const TWindowState& s) { return !s.BarVisible; });
  EXPECT_EQ(idle.Title, kIdleTitle);
  EXPECT_EQ(idle.Caption, kIdleTitle);
  EXPECT_EQ(idle.Progress, "");
  EXPECT_EQ(CloseManager(manager, kWaitMs), 0);
  int32_t lastTime = 0;
  HWND running = nullptr;
  // After a close, the stamp holds -1 as its time and 0 as its window, and IsManagerRunning reads
  // that as not running.
  EXPECT_FALSE(IsManagerRunning(lastTime, running)) << "a closed manager leaves the closed stamp";
  EXPECT_EQ(StampValue(kStampTimeValue), -1);
  EXPECT_EQ(StampValue(kStampHandleValue), 0);
}

TEST_F(EndToEnd, SecondStartHandsItsClientToTheRunningManagerAndEnds) {
  const std::string exe = MakeProgramFolder(true);
  TChild& listener = Listener(exe);
  TManagerWindow manager = Manager();

  TChild& other = Start(kLinkTestClient, "--name B");
  // The "wnd" field of the "ready" line is the window handle that is handed to the second start.
  std::string otherWindow = Field(other.Expect("ready"), "wnd");
  TChild& second = Start(exe, "-HANDLE " + otherWindow);
  EXPECT_EQ(second.WaitExit(kWaitMs), 0) << "the second start ends by itself";
  std::string connected = other.Expect("connected");
  EXPECT_EQ(Field(connected, "wparam"), std::to_string(WindowValue(manager.Main)));
  // wparam carries the main window's value and lparam the client number; the listener is client 1.
  EXPECT_EQ(Field(connected, "lparam"), "2") << "the running manager took it as its second client";

  // Without "-HANDLE" a second start ends and connects nothing.
  TChild& third = Start(exe, "");
  EXPECT_EQ(third.WaitExit(kWaitMs), 0);
  // After a ping round trip, the count shows the third start connected nothing.
  other.Command("ping");
  EXPECT_EQ(other.Count("connected"), 1);

  TManagerWindow still;
  // The original manager window and process are still the ones running.
  ASSERT_TRUE(FindManager(still));
  EXPECT_EQ(still.Main, manager.Main);
  EXPECT_EQ(still.ProcessId, manager.ProcessId);

  // Closing tells both clients goodbye.
  EXPECT_EQ(CloseManager(manager, kWaitMs), 0);
  EXPECT_EQ(listener.WaitExit(kWaitMs), 0);
  listener.Expect("disconnect manager=");
  other.Expect("disconnect");
}

TEST_F(EndToEnd, ServiceUnavailableReplyShowsItsMessageAndEndsTheItemAsAnError) {
  const std::string exe = MakeProgramFolder(true);
  TChild& listener = Listener(exe);
  TManagerWindow manager = Manager();

  const std::string dest = work_ + "\\unavailable.bin";
  TChild& client = Request(Url("/error?status=503&errcode=503&errmsg=Service+temporarily+unavailable"), dest,
                           "||Unavailable file|0|100|0", "--no-wait");
  EXPECT_EQ(client.WaitExit(kWaitMs), 0) << client.Output();
  HWND dialog = WaitForDialog(manager.ProcessId, kServiceUnavailableText);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog), "Error");
  ASSERT_TRUE(PressButton(dialog, "OK"));
  // The dialog closes after OK and not only when the manager ends.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "the message stays open";

  TWindowState state = WaitForWindow(manager, true, [](const TWindowState& s) {
    // The item counts as finished only when the bar is hidden and the single row reads "error".
    return !s.BarVisible && s.Rows.size() == 1 && s.Rows[0].Status == "error";
  });
  ASSERT_EQ(state.Rows.size(), 1u);
  EXPECT_EQ(state.Rows[0].Name, "Unavailable file");
  // The info's size field of 100 is shown as "100.0 KB".
  EXPECT_EQ(state.Rows[0].Size, "100.0 KB");
  EXPECT_EQ(state.Title, kIdleTitle);
  EXPECT_FALSE(FileExists(dest)) << "an item that ends in error loses its file";
  listener.Expect("finished");  // the error's end is announced too

  // The next request runs as usual.
  const std::string good = work_ + "\\good.bin";
  TChild& after = Request(Url("/file?size=5000"), good, "||Good file|0|5|0");
  EXPECT_EQ(after.WaitExit(kWaitMs), 0) << after.Output();
  listener.Expect("finished");
  // There are exactly two "finished" lines: one for the failed item and one for the good file.
  EXPECT_EQ(listener.Count("finished"), 2) << listener.Output();
  EXPECT_TRUE(ReadFile(good) == Pattern(5000));
  EXPECT_EQ(FindDialog(manager.ProcessId, kServiceUnavailableText), nullptr);
}

TEST_F(EndToEnd, InstallPackageIsExtractedBelowTheHostFolderAndThenDeleted) {
  const std::string exe = MakeProgramFolder(true);
  Listener(exe);
  const std::string host = work_ + "\\Host";
  ASSERT_TRUE(CreateDirectoryA(host.c_str(), nullptr));
  const std::string package = work_ + "\\package.veskinstaller";
  // Flags 1 install, 2 delete the package afterwards, 8 install into the info folders.
  TChild& client = Request(
      Url("/paid/?interface=simpleMachine&file=VeskInstallerFiles%5Cdownloader_free.veskinstaller&usr=u&pwd=p&cd=&pc=0&"
          "size=0"),
      package, "Tools|Demo|Demo package|0|1|0", "--flags 11 --vesk-path \"" + host + "\" --sub-path Plugins");
  ASSERT_EQ(client.WaitExit(kWaitMs), 0) << client.Output();
  client.Expect("finished");
  // The target path is the host folder, then the --sub-path, then the first two info fields,
  // "Tools" and "Demo".
  const std::string target = host + "\\Plugins\\Tools\\Demo\\";
  EXPECT_EQ(ReadFile(target + "readme.txt"), "Vesk Download Manager update\r\n");
  EXPECT_EQ(ReadFile(target + "bin\\VeskDownloadManager.txt"), "placeholder for the program file\r\n");
  EXPECT_FALSE(FileExists(package)) << "flag 2 deletes the package after the install";
}

TEST_F(EndToEnd, FailedEngineLoadShowsItsErrorAndLeavesTheStoredQueueAsItWas) {
  const std::string exe = MakeProgramFolder(false);
  // A stored queue of two records, a stale third and a setting, as an earlier run left them.
  const std::string downloads = std::string(kProgramKey) + "\\Downloads";
  // Count says 2 while three record keys exist; the third is the stale one.
  SetValue(downloads, "Count", 2);
  for (const char* record : {"0", "1", "2"}) {
    SetValue(downloads + "\\" + record, "URL", std::string("http://127.0.0.1/stored/") + record);
    SetValue(downloads + "\\" + record, "Info", std::string("||Stored ") + record + "|0|10|0");
    SetValue(downloads + "\\" + record, "Status", 0);
  }
  SetValue(kProgramKey, "Add completed", 1);
  std::map<std::string, std::string> before;
  DumpKey(HKEY_CURRENT_USER, kProgramKey, before);
  // This dump holds 15 entries: "Add completed", the Downloads key, Count, the three record keys,
  // and nine record values. The check makes sure the dump saw the records.
  ASSERT_GT(before.size(), 9u);

  TChild& client = Start(kLinkTestClient, "--name A");
  std::string clientWindow = Field(client.Expect("ready"), "wnd");
  TChild& manager = Start(exe, "-HANDLE " + clientWindow);
  // The ProcessId of the started child is used, as the manager has no window to be found by.
  HWND dialog = WaitForDialog(manager.ProcessId(), kLoadFailedText);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog), "Error");
  ASSERT_TRUE(PressButton(dialog, "OK"));
  EXPECT_EQ(manager.WaitExit(kWaitMs), 0);

  std::map<std::string, std::string> after;
  DumpKey(HKEY_CURRENT_USER, kProgramKey, after);
  // The two maps are compared entry by entry, so any value that is rewritten, added or removed
  // fails the check.
  EXPECT_EQ(after, before) << "the stored queue and settings are left as they were";
  EXPECT_EQ(StampValue(kStampTimeValue), -1) << "the closed stamp is written all the same";
  EXPECT_EQ(StampValue(kStampHandleValue), 0);
  client.Command("ping");
  // A ping round trip first, so a late "connected" line would have been seen.
  EXPECT_EQ(client.Count("connected"), 0) << "without an engine there is no link to connect to";
  TManagerWindow none;
  EXPECT_FALSE(FindManager(none));
}

}  // namespace
