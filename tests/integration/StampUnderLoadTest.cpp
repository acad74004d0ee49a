// A busy manager stays visible to its clients: while four clients send requests as fast as they
// can and downloads run, a reader of the liveness stamp never finds it older than a client
// tolerates, no client is told that no manager runs, and no second manager starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "StampWatch.h"
#include "link/LinkWindow.h"

namespace {

constexpr int kClients = 4;
constexpr int kAttemptsPerClient = 50;  // 200 requests in all
constexpr DWORD kSamplePeriodMs = 50;
// Each client's attempts together; an attempt's own steps keep the fixture's shorter wait.
constexpr DWORD kClientsDoneMs = 180000;

TEST_F(EndToEnd, StampStaysFreshWhileClientsAndDownloadsKeepTheManagerBusy) {
  const std::string exe = MakeProgramFolder(true);
  TChild& listener = Listener(exe);  // starts the manager and hears every end
  TManagerWindow manager = Manager();
  ASSERT_NE(manager.Main, nullptr);

  TStampWatch watch(kSamplePeriodMs);
  std::vector<TChild*> clients;
  for (int c = 0; c < kClients; ++c) {
    const std::string tag = "c" + std::to_string(c) + "-{n}";
    // Half of them start a manager when the stamp says none runs, as the host product's
    // programs do; the others are refused.
    std::string more = "--no-wait --repeat " + std::to_string(kAttemptsPerClient);
    if (c % 2 == 0) more += " --manager \"" + exe + "\"";
    // A transfer of a quarter of a second reports progress all along.
    clients.push_back(&Request(Url("/slow?size=262144&piece=8192&delay=8&tag=" + tag), work_ + "\\" + tag + ".bin",
                               "||Load " + tag + "|0|256|0", more));
  }
  for (TChild* client : clients) {
    EXPECT_EQ(client->WaitExit(kClientsDoneMs), 0) << client->Output();
    std::string summary = client->Expect("summary");
    EXPECT_EQ(Field(summary, "done"), std::to_string(kAttemptsPerClient)) << summary;
    EXPECT_EQ(Field(summary, "refused"), "0") << "clients told that no manager runs: " << summary;
    EXPECT_EQ(Field(summary, "started"), "0") << "managers started beside the running one: " << summary;
  }
  watch.Stop();

  TStampReading reading = watch.Reading();
  std::printf("stamp: %u samples, largest age %u ms, %u stale\n", reading.Samples, reading.MaxAgeMs, reading.Stale);
  EXPECT_GT(reading.Samples, 20u);
  EXPECT_LT(reading.MaxAgeMs, kStampFreshMs) << "the stamp's largest age over " << reading.Samples << " samples";
  EXPECT_EQ(reading.Stale, 0u) << "samples that found no live manager, of " << reading.Samples;
  EXPECT_EQ(reading.Window, manager.Main);
  EXPECT_GT(listener.Count("finished"), 0) << "no download ended while the clients ran";

  TManagerWindow still;
  ASSERT_TRUE(FindManager(still));
  EXPECT_EQ(still.ProcessId, manager.ProcessId) << "the first manager still serves";
}

}  // namespace
