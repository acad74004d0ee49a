// The program end to end with a download to a drive that fills up: the item ends as an error,
// its partial file is deleted, the queue behind it runs, and the clients hear the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EndToEndFixture.h"
#include "FullDrive.h"

namespace {

class FullDriveEndToEnd : public EndToEnd {
protected:
  void SetUp() override {
    std::string why;
    if (!FindFullDrive(drive_, why)) GTEST_SKIP() << why;
    EndToEnd::SetUp();
  }
  void TearDown() override {
    EndToEnd::TearDown();
    if (!drive_.empty()) DeleteFileA((drive_ + "big.bin").c_str());
  }
  std::string drive_;
};

TEST_F(FullDriveEndToEnd, DownloadThatFillsTheDriveEndsAsAnErrorAndTheQueueGoesOn) {
  const std::string exe = MakeProgramFolder(true);
  TChild& listener = Listener(exe);
  TManagerWindow manager = Manager();
  const uint64_t free = FreeBytes(drive_);
  ASSERT_GT(free, 1u << 20) << "the drive is not empty: an earlier test left files on it";

  // Twice what the drive holds, slowly enough for two more requests to queue behind it.
  const std::string big = drive_ + "big.bin";
  const uint64_t size = free * 2;
  TChild& bigClient = Request(Url("/slow?size=" + std::to_string(size) + "&piece=65536&delay=10"), big,
                              "||Too big|0|" + std::to_string(size / 1024) + "|0");
  bigClient.Expect("released");
  const std::string next = work_ + "\\next.bin", last = work_ + "\\last.bin";
  TChild& nextClient = Request(Url("/file?size=300000"), next, "||Next file|0|293|0", "--no-wait");
  TChild& lastClient = Request(Url("/chunked?size=200000"), last, "||Last file|0|196|0", "--no-wait");
  EXPECT_EQ(nextClient.WaitExit(kWaitMs), 0) << nextClient.Output();
  EXPECT_EQ(lastClient.WaitExit(kWaitMs), 0) << lastClient.Output();

  // The client of the failed download hears its end, as every client does.
  EXPECT_EQ(bigClient.WaitExit(kWaitMs * 2), 0) << bigClient.Output();
  bigClient.Expect("finished");
  // The list keeps every item with its end ("Add completed" is on by default).
  auto statuses = [](const TWindowState& s) {
    std::map<std::string, std::string> byName;
    for (const auto& row : s.Rows) byName[row.Name] = row.Status;
    return byName;
  };
  const std::map<std::string, std::string> ended = {
      {"Too big", "error"}, {"Next file", "finished"}, {"Last file", "finished"}};
  TWindowState state =
      WaitForWindow(manager, true, [&](const TWindowState& s) { return !s.BarVisible && statuses(s) == ended; });
  EXPECT_EQ(statuses(state), ended);
  EXPECT_FALSE(FileExists(big)) << "the partial file is deleted";
  EXPECT_EQ(FreeBytes(drive_), free) << "and its space is free again";
  EXPECT_TRUE(ReadFile(next) == Pattern(300000));
  EXPECT_TRUE(ReadFile(last) == Pattern(200000));
  ASSERT_TRUE(WaitUntil([&] { return listener.Count("finished") >= 3; })) << listener.Output();
  Sleep(200);
  EXPECT_EQ(listener.Count("finished"), 3) << "one notice for each end, the failed one too";
}

}  // namespace
