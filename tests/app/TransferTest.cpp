// Transfer control: queuing and duplicates, starting, the engine's events and the bar, ends with
// their statuses and files, the install step, the next item, auto-close and the progress texts.
#include <gtest/gtest.h>

#include "Fakes.h"
#include "util/AbcString.h"

namespace {

class Transfer : public ::testing::Test {
protected:
  void SetUp() override { h.Create(); }
  THarness h;
};

TEST_F(Transfer, ARequestStartsAtOnceWhenIdle) {
  h.files.versions.clear();
  h.Request("A", 2048);
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->Status, dsActive);
  EXPECT_EQ(h.logic->Current()->Client, 7);
  EXPECT_EQ(h.RunningId(), 1);
  EXPECT_EQ(h.Engine().starts.size(), 1u);
  EXPECT_EQ(h.Engine().starts[0].first, "http://127.0.0.1/A");
  EXPECT_EQ(h.Engine().starts[0].second, DestinationFor("A"));
  EXPECT_EQ(h.logic->State(), stBusy | stDownloading);
  EXPECT_EQ(h.window.name, "A");
  EXPECT_EQ(h.window.title, "0%");
  EXPECT_EQ(h.logic->Queue().Count(), 0);
  EXPECT_TRUE(h.window.rows.empty());
  EXPECT_EQ(h.window.buttons.CancelCaption, "Cancel");
  EXPECT_TRUE(h.window.buttons.CancelEnabled);
  EXPECT_TRUE(h.window.buttons.PauseVisible);
  EXPECT_TRUE(h.window.buttons.PauseEnabled);
  EXPECT_TRUE(h.window.buttons.ProgressVisible);
}

TEST_F(Transfer, DuplicatesOfWaitingOrRunningItemsAreDropped) {
  h.Request("Alpha");
  h.Request("beta");
  // Same info as the running item but for the case of ASCII letters.
  TDownloadRequest request;
  request.URL = "http://other/";
  request.Destination = "C:\\other";
  request.Info = AsciiUpper(InfoFor("Alpha", 1024));
  h.links.requests->ClientRequest(request);
  request.Info = InfoFor("BETA", 1024);
  h.links.requests->ClientRequest(request);
  EXPECT_EQ(h.QueueText(), std::vector<std::string>{"beta:0"});
  EXPECT_EQ(h.logic->IndexOfDownload(InfoFor("ALPHA", 1024)), kRunningItemIndex);
  EXPECT_EQ(h.logic->IndexOfDownload(InfoFor("Beta", 1024)), 0);
  EXPECT_EQ(h.logic->IndexOfDownload(InfoFor("gamma", 1024)), -1);
  // An ended item does not block a new request with its info string.
  h.Event(h.RunningId(), kTransferEnd, 0);
  h.Pump();
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "beta");
  h.Request("Alpha");
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"Alpha:0", "Alpha:2"}));
  EXPECT_TRUE(h.RowsMatchQueue());
}

TEST_F(Transfer, RequestPathsAndFlagsReachTheItem) {
  TDownloadRequest request;
  request.Client = 99;
  request.Flags = dfInstall | dfDeleteFile;
  request.URL = "http://x/p";
  request.Destination = "C:\\p.zip";
  request.Info = "F0|F1|P|0|1|0";
  request.VeskPath = "C:\\Host";
  request.SubPath = "Plugins";
  h.Engine().refuseStarts = false;
  h.links.requests->ClientRequest(request);
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->VeskPath, "C:\\Host\\");
  EXPECT_EQ(h.logic->Current()->SubPath, "Plugins");
  EXPECT_EQ(h.logic->Current()->Flags, dfInstall | dfDeleteFile);
  EXPECT_EQ(h.logic->Current()->Client, 99);
}

TEST_F(Transfer, ARefusedStartDropsTheItemAndStartsNothingElse) {
  h.Engine().refuseStarts = true;
  h.Request("A");
  EXPECT_EQ(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->State(), 0);
  EXPECT_EQ(h.logic->Queue().Count(), 0);
  EXPECT_TRUE(h.dialogs.calls.empty());
  EXPECT_EQ(h.window.title, "Orbalune Download Manager");
}

TEST_F(Transfer, ARequestWhileASavedQueueWaitsStartsTheQueueHead) {
  // The request is queued behind the waiting item, and the first waiting item starts.
  h.Engine().refuseStarts = true;
  h.Request("Saved");  // refused: dropped
  h.Engine().refuseStarts = false;
  h.logic->AddDownload(0, "http://x/s1", "C:\\s1", "||S1|0|1|0", "", "", 0, false);
  h.logic->AddDownload(0, "http://x/s2", "C:\\s2", "||S2|0|1|0", "", "", 0, false);
  EXPECT_EQ(h.logic->Current(), nullptr);
  h.Request("New");
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "S1");
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"S2:0", "New:0"}));
  EXPECT_TRUE(h.RowsMatchQueue());
}

TEST_F(Transfer, BarScaleFromDeclaredSizeAndEngineTotal) {
  struct Case {
    const char* name;
    int32_t sizeKB;
    int32_t total;
    float scale;
    int32_t max;
    int32_t progress;
    int32_t position;
  };
  const Case cases[] = {
      {"scaled", 2048, 1000000, static_cast<float>(2097152.0L / 1000000), 2097152, 500000, 1048576},
      {"engine without a total", 2048, 0, 1.0f, 2097152, 4096, 4096},
      {"a declared 0 reads as one kilobyte", 0, 1000000, 1024.0f / 1000000, 1024, 0, 0},
      {"position past the size is held at the maximum", 1, 10, 102.4f, 1024, 20, 1024},
      // A declared size that does not fit makes a negative scale and no negative maximum.
      {"negative size", -5, 100, -51.2f, 0, 50, 0},
  };
  for (const Case& c : cases) {
    THarness t;
    t.Create();
    t.Request("A", c.sizeKB);
    int32_t id = t.RunningId();
    t.Event(id, kTransferTotal, c.total);
    EXPECT_FLOAT_EQ(t.logic->Scale(), c.scale) << c.name;
    EXPECT_EQ(t.logic->Bar().Max(), c.max) << c.name;
    t.Event(id, kTransferProgress, c.progress);
    EXPECT_EQ(t.logic->Bar().Position(), c.position) << c.name;
    EXPECT_EQ(t.window.bar.Position(), c.position) << c.name;
    EXPECT_EQ(t.window.bar.Max(), c.max) << c.name;
  }
}

TEST_F(Transfer, ExactScaleOfTheExample) {
  h.Request("A", 2048);
  h.Event(h.RunningId(), kTransferTotal, 1000000);
  EXPECT_EQ(h.logic->Scale(), static_cast<float>(2.097152));
  h.Event(h.RunningId(), kTransferProgress, 500000);
  EXPECT_EQ(h.logic->Bar().Position(), 1048576);
  h.Event(h.RunningId(), kTransferReset, 0);
  EXPECT_EQ(h.logic->Bar().Position(), 0);
}

TEST_F(Transfer, UnknownSizeDownloadKeepsTheBarAtZero) {
  TDownloadRequest request;
  request.URL = "http://x/n";
  request.Destination = "C:\\n";
  request.Info = "||N|0||0";  // no size at all
  h.links.requests->ClientRequest(request);
  ASSERT_EQ(h.logic->Current()->GetDisplayName(), "N");
  h.Event(h.RunningId(), kTransferTotal, 5000);
  EXPECT_EQ(h.logic->Bar().Max(), 0);
  h.Event(h.RunningId(), kTransferProgress, 2500);
  EXPECT_EQ(h.logic->Bar().Position(), 0);
  h.clock.now += 700;
  h.Event(h.RunningId(), kTransferProgress, 2600);
  EXPECT_EQ(h.window.title, "0%");  // no maximum: no division
  EXPECT_EQ(h.window.progressText, "Downloading at 0 /s (0.00  of 0.00 ) ");
}

TEST_F(Transfer, ANegativeTotalStopsThatTransfer) {
  h.Request("A");
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, -1);
  EXPECT_EQ(h.Engine().stops, std::vector<int32_t>{id});
  h.Event(id, kTransferEnd, 0);
  h.Pump();
  EXPECT_EQ(h.QueueText(), std::vector<std::string>{"A:2"});
}

struct EndCase {
  const char* name;
  int32_t flags;
  bool cancelFirst;
  int32_t transferEnd;
  int32_t installResult;  // used when the install step runs
  int32_t installEnd;     // -100: no install end is sent
  bool addCompleted;
  std::vector<std::string> queue;
  bool fileKept;
  size_t installs;
};

TEST_F(Transfer, EndsOfTransfersAndInstalls) {
  const EndCase cases[] = {
      {"failed", 0, false, 0, 0, -100, false, {"A:2"}, false, 0},
      {"cancelled", 0, true, 0, 0, -100, false, {"A:3"}, false, 0},
      {"finished, not kept", 0, false, 1, 0, -100, false, {}, true, 0},
      {"finished, kept", 0, false, 1, 0, -100, true, {"A:4"}, true, 0},
      {"any non-zero end is success", 0, false, 7, 0, -100, true, {"A:4"}, true, 0},
      {"finished, file deleted", dfDeleteFile, false, 1, 0, -100, true, {"A:4"}, false, 0},
      {"installed", dfInstall, false, 1, 100, 1, true, {"A:4"}, true, 1},
      {"installed, then deleted", dfInstall | dfDeleteFile, false, 1, 100, 1, true, {"A:4"}, false, 1},
      {"install cancelled", dfInstall, false, 1, 100, 2, true, {"A:3"}, false, 1},
      {"install failed", dfInstall, false, 1, 100, 0, true, {"A:2"}, false, 1},
      {"install refused", dfInstall, false, 1, -2, -100, true, {"A:2"}, false, 1},
      {"failed transfer of a package is not installed", dfInstall, false, 0, 100, -100, true, {"A:2"}, false, 0},
  };
  for (const EndCase& c : cases) {
    THarness t;
    t.settings.SetBool("Add completed", c.addCompleted);
    t.Create();
    t.Engine().installResult = c.installResult;
    t.Request("A", 1024, static_cast<uint32_t>(c.flags), "Plugins");
    t.files.files[DestinationFor("A")] = "content";
    int32_t id = t.RunningId();
    if (c.cancelFirst) t.logic->CancelClick();
    t.Event(id, kTransferEnd, c.transferEnd);
    t.Pump();
    ASSERT_EQ(t.Engine().installs.size(), c.installs) << c.name;
    if (c.installs) {
      EXPECT_EQ(t.Engine().installs[0].target, "Plugins\\") << c.name;
      EXPECT_EQ(t.Engine().installs[0].file, DestinationFor("A")) << c.name;
    }
    if (c.installEnd != -100) {
      EXPECT_EQ(t.logic->State(), stBusy | stInstalling) << c.name;
      t.Event(c.installResult, kInstallEnd, c.installEnd);
      t.Pump();
    }
    EXPECT_EQ(t.logic->Current(), nullptr) << c.name;
    EXPECT_EQ(t.logic->State(), 0) << c.name;
    EXPECT_EQ(t.QueueText(), c.queue) << c.name;
    EXPECT_EQ(t.files.FileExists(DestinationFor("A")), c.fileKept) << c.name;
    EXPECT_TRUE(t.RowsMatchQueue()) << c.name;
    EXPECT_FALSE(t.logic->UserCancel()) << c.name;
    // Every end is announced, failed and cancelled ones too: a client waiting for its file must
    // not wait for ever (it finds the file of a failed item deleted).
    EXPECT_EQ(t.Link().broadcasts, std::vector<std::string>{"finished"}) << c.name;
  }
}

// The engine's reason for a failed install becomes the item's error text; without one the
// item keeps the text read from its file.
TEST_F(Transfer, AFailedInstallShowsTheEnginesReason) {
  const struct {
    const char* name;
    int32_t installResult;
    int32_t installEnd;  // -100: none sent
    const char* reason;
    const char* error;
  } cases[] = {
      {"refused at once", -2, -100, "The package is refused: encrypted entry \"a.txt\"",
       "ERROR: The package is refused: encrypted entry \"a.txt\""},
      {"ended with an error", 100, 0, "Cannot write C:\\P\\a.txt: disk full",
       "ERROR: Cannot write C:\\P\\a.txt: disk full"},
      {"unknown end", 100, 5, "", "ERROR: Something went wrong"},
      {"cancelled: no error text", 100, 2, "stale reason", ""},
  };
  for (const auto& c : cases) {
    THarness t;
    t.settings.SetBool("Add completed", true);
    t.Create();
    t.Engine().installResult = c.installResult;
    t.Engine().installError = c.reason;
    t.Request("A", 1024, dfInstall, "Plugins");
    t.files.files[DestinationFor("A")] = "PK\x03\x04";
    t.Event(t.RunningId(), kTransferEnd, 1);
    t.Pump();
    if (c.installEnd != -100) {
      t.Event(c.installResult, kInstallEnd, c.installEnd);
      t.Pump();
    }
    ASSERT_EQ(t.logic->Queue().Count(), 1) << c.name;
    EXPECT_EQ(t.logic->Queue().At(0).Error, c.error) << c.name;
  }
}

TEST_F(Transfer, InstallStepHandsTheHostFolderAndShowsTheEngineCounts) {
  TDownloadRequest request;
  request.Flags = dfInstall | dfInstallIntoFolders;
  request.URL = "http://x/p";
  request.Destination = "C:\\p.zip";
  request.Info = "F0|F1|P|0|1|0";
  request.VeskPath = "C:\\Host";
  request.SubPath = "Plugins";
  h.links.requests->ClientRequest(request);
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.Engine().installs.size(), 1u);
  EXPECT_EQ(h.Engine().installs[0].veskPath, "C:\\Host\\");
  EXPECT_EQ(h.Engine().installs[0].target, "Plugins\\F0\\F1\\");
  EXPECT_EQ(h.Engine().installs[0].file, "C:\\p.zip");
  h.Event(100, kInstallTotal, 6291456);
  h.Event(100, kInstallProgress, 3145728);
  h.clock.now += 600;
  h.Event(100, kInstallProgress, 3145728);
  EXPECT_EQ(h.logic->Bar().Max(), 6291456);
  EXPECT_EQ(h.window.progressText, "Installing (3.00 MB of 6.00 MB)");
  EXPECT_EQ(h.window.title, "Installing...");
  h.Event(100, kInstallReset, 0);
  EXPECT_EQ(h.logic->Bar().Position(), 0);
}

TEST_F(Transfer, TheNextWaitingItemStartsWhenOneEnds) {
  h.Request("A");
  h.Request("B");
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "B");
  EXPECT_EQ(h.window.name, "B");
}

// The end of an item empties the status bar's error panel, which the selected error row filled.
TEST_F(Transfer, AnItemsEndEmptiesTheErrorPanel) {
  h.Request("A");
  h.Request("B");
  h.Event(h.RunningId(), kTransferEnd, 0);  // A ends in error; B starts
  h.Pump();
  ASSERT_EQ(h.QueueText(), std::vector<std::string>{"A:2"});
  h.window.selected = 0;
  h.logic->ListChange();
  ASSERT_EQ(h.window.statusText[1], "ERROR: Something went wrong");
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  EXPECT_EQ(h.window.statusText[1], "");
}

TEST_F(Transfer, CloseWhenDone) {
  struct Case {
    const char* name;
    bool second;
    int32_t end;
    bool quit;
  };
  const Case cases[] = {
      {"finished last item", false, 1, true},
      {"cancelled last item", false, -1, true},
      {"failed last item", false, 0, false},
      {"finished with another waiting", true, 1, false},
  };
  for (const Case& c : cases) {
    THarness t;
    t.settings.SetBool("Auto close", true);
    t.Create();
    t.Request("A");
    if (c.second) t.Request("B");
    if (c.end < 0) t.logic->CancelClick();
    t.Event(t.RunningId(), kTransferEnd, c.end < 0 ? 0 : c.end);
    t.Pump();
    EXPECT_EQ(t.window.quitPosts, c.quit ? 1 : 0) << c.name;
    EXPECT_EQ(t.logic->Current() != nullptr, c.second) << c.name;
  }
  // A pause never closes, and without the tick nothing closes.
  THarness paused;
  paused.settings.SetBool("Auto close", true);
  paused.Create();
  paused.Request("A");
  paused.logic->PauseCurrent();
  EXPECT_EQ(paused.window.quitPosts, 0);
  THarness unticked;
  unticked.Create();
  unticked.Request("A");
  unticked.Event(unticked.RunningId(), kTransferEnd, 1);
  unticked.Pump();
  EXPECT_EQ(unticked.window.quitPosts, 0);
}

TEST_F(Transfer, PauseRequeuesTheItemAndStopsItsTransfer) {
  h.Request("A");
  h.Request("B");
  h.Request("C");
  int32_t id = h.RunningId();
  h.dialogs.answers = {mrYes};
  h.logic->PauseClick();
  EXPECT_EQ(h.dialogs.calls.back().text,
            "This will interrupt the current download. It will have to be restarted from zero. Do you want this?");
  EXPECT_EQ(h.dialogs.calls.back().type, TMsgDlgType::Information);
  EXPECT_EQ(h.dialogs.calls.back().buttons, TMsgDlgButtons::YesNo);
  EXPECT_EQ(h.logic->Current(), nullptr);
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"B:0", "C:0", "A:0"}));
  EXPECT_EQ(h.logic->Queue().At(2).Client, 0);
  EXPECT_EQ(h.Engine().stops, std::vector<int32_t>{id});
  EXPECT_EQ(h.logic->CancelTag(), 1);
  EXPECT_EQ(h.window.buttons.CancelCaption, "Resume");
  EXPECT_TRUE(h.window.buttons.CancelEnabled);
  EXPECT_FALSE(h.window.buttons.PauseVisible);
  EXPECT_FALSE(h.window.buttons.ProgressVisible);
  // Resume starts the head.
  h.logic->CancelClick();
  h.Pump();
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "B");
  EXPECT_EQ(h.window.buttons.CancelCaption, "Cancel");
  // Pause answered No changes nothing.
  h.dialogs.answers = {mrNo};
  h.logic->PauseClick();
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "B");
}

TEST_F(Transfer, ResumeNeverStartsADoneItem) {
  h.settings.SetBool("Add completed", true);
  h.Request("A");
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.QueueText(), std::vector<std::string>{"A:4"});
  h.logic->HandlePrivateMessage(kMsgResume, 0, 0);
  EXPECT_EQ(h.logic->Current(), nullptr);
}

TEST_F(Transfer, DiagnosticModeShowsAndCopiesTheUrl) {
  h.Engine().proxyHost = "PlInKoR";
  h.Request("A");
  EXPECT_TRUE(h.logic->UrlDiagnosticMode());
  EXPECT_EQ(h.window.name, "http://127.0.0.1/A");
  EXPECT_EQ(h.clipboard.text, "http://127.0.0.1/A");
  h.logic->PauseCurrent();
  h.Engine().proxyHost = "plinkor.example";
  h.logic->CancelClick();
  h.Pump();
  EXPECT_FALSE(h.logic->UrlDiagnosticMode());
  EXPECT_EQ(h.window.name, "A");
}

TEST_F(Transfer, ProgressTextIsRateLimitedWhileRunning) {
  h.Request("A", 3072);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 3145728);
  int32_t writes = h.window.progressTextWrites;
  uint32_t started = h.logic->LastTextUpdate();
  h.clock.now += 599;
  h.Event(id, kTransferProgress, 1000);
  EXPECT_EQ(h.window.progressTextWrites, writes);
  h.logic->TimerTick();  // only a report that was held would be applied here
  EXPECT_EQ(h.window.progressTextWrites, writes);
  h.clock.now += 1;
  h.Event(id, kTransferProgress, 1572864);  // held: it comes 1 ms after the last report
  EXPECT_EQ(h.window.progressTextWrites, writes);
  h.logic->TimerTick();
  EXPECT_EQ(h.window.progressTextWrites, writes + 1);
  EXPECT_EQ(h.window.title, "50%");
  EXPECT_EQ(h.logic->LastTextUpdate(), started + 600);
  // A forced rewrite always writes.
  h.logic->UpdateProgressText(true);
  EXPECT_EQ(h.window.progressTextWrites, writes + 2);
}

// The progress line of the next download shows its own name and declared size from its start,
// never the previous item's total, even while the text's interval holds the next rewrite back.
TEST_F(Transfer, TheFirstTextOfTheNextDownloadHasNoFigureOfThePrevious) {
  h.Request("A", 6144);
  h.Request("B", 1);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 6291456);
  h.clock.now += 600;
  h.Event(id, kTransferProgress, 6291456);
  EXPECT_NE(h.window.progressText.find("(6.00 MB of 6.00 MB)"), std::string::npos) << h.window.progressText;
  h.clock.now += 10;
  h.Event(id, kTransferEnd, 1);
  int32_t writes = h.window.progressTextWrites;
  h.Pump();
  ASSERT_NE(h.logic->Current(), nullptr);
  ASSERT_EQ(h.logic->Current()->GetDisplayName(), "B");
  EXPECT_GT(h.window.progressTextWrites, writes);
  EXPECT_EQ(h.window.name, "B");
  EXPECT_EQ(h.window.progressText, "Downloading at 0 /s (0.00  of 1.00 KB) ");
  EXPECT_EQ(h.window.title, "0%");
  EXPECT_EQ(h.window.bar.Max(), 1024);
  // Its reports within the interval leave the line as it is, and it names only B's size.
  h.clock.now += 10;
  h.Event(h.RunningId(), kTransferTotal, 1024);
  h.clock.now += 50;
  h.Event(h.RunningId(), kTransferProgress, 1024);
  EXPECT_EQ(h.window.progressText, "Downloading at 0 /s (0.00  of 1.00 KB) ");
}

TEST_F(Transfer, ProgressTextIntervalHoldsAcrossTheClockWrap) {
  h.clock.now = 0xFFFFFF00u;
  h.Request("A");
  int32_t writes = h.window.progressTextWrites;
  h.clock.now = 0x100u;  // 512 ms later, across the wrap
  h.Event(h.RunningId(), kTransferProgress, 10);
  EXPECT_EQ(h.window.progressTextWrites, writes);
  h.clock.now = 0x158u;  // 600 ms later
  h.Event(h.RunningId(), kTransferProgress, 20);
  EXPECT_EQ(h.window.progressTextWrites, writes + 1);
}

TEST_F(Transfer, IdleTextIsWrittenWithoutMovingTheLastUpdate) {
  h.logic->UpdateProgressText(true);
  uint32_t last = h.logic->LastTextUpdate();
  h.window.name = "stale";
  h.clock.now += 100;
  int32_t writes = h.window.titleWrites;
  h.logic->UpdateProgressText(false);
  EXPECT_EQ(h.window.titleWrites, writes + 1);
  EXPECT_EQ(h.window.title, "Orbalune Download Manager");
  EXPECT_EQ(h.window.progressText, "");
  EXPECT_EQ(h.window.name, "");
  EXPECT_EQ(h.logic->LastTextUpdate(), last);
}

TEST_F(Transfer, SpeedFromTheProgressReports) {
  h.Request("A", 1024, dfInstall);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 0);
  h.clock.now += 100;
  h.Event(id, kTransferProgress, 40000);
  EXPECT_EQ(h.logic->Speed().Speed(), 409600);
  EXPECT_EQ(h.logic->Speed().Head(), 2);
  // Install progress takes no sample: the ring and the rate stay as the transfer left them.
  h.Event(id, kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.logic->State(), stBusy | stInstalling);
  h.clock.now += 100;
  h.Event(100, kInstallProgress, 5000);
  EXPECT_EQ(h.logic->Bar().Position(), 5000);
  EXPECT_EQ(h.logic->Speed().Head(), 2);
  EXPECT_EQ(h.logic->Speed().Speed(), 409600);
}

// A flood of progress reports reaches the bar and the speed meter at most once per 40 ms; the
// newest held report comes with the stamp timer, and none survives the end of its item.
TEST_F(Transfer, ProgressFloodIsPacedAndTheNewestReportIsNotLost) {
  h.Request("A", 1024);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 0);
  const int32_t writes = h.window.barWrites;
  for (int32_t i = 1; i <= 200; ++i) {
    h.clock.now += 1;
    h.Event(id, kTransferProgress, i * 1000);
  }
  EXPECT_LE(h.window.barWrites - writes, 200 / 40 + 1);
  EXPECT_EQ(h.logic->Bar().Position(), 161000);  // the last report applied: 160 ms after the first
  h.clock.now += 10;
  h.logic->TimerTick();
  EXPECT_EQ(h.logic->Bar().Position(), 200000);
  EXPECT_EQ(h.window.bar.Position(), 200000);
  // Sampled at the report's time: 200,000 in 200 ms since the start.
  EXPECT_EQ(h.logic->Speed().Speed(), 1024000);
  const int32_t afterTick = h.window.barWrites;
  h.logic->TimerTick();
  EXPECT_EQ(h.window.barWrites, afterTick) << "nothing held, nothing written";

  h.clock.now += 1;
  h.Event(id, kTransferProgress, 300000);  // held
  h.Event(id, kTransferEnd, 0);
  h.Pump();
  ASSERT_EQ(h.logic->Current(), nullptr);
  h.logic->TimerTick();
  EXPECT_EQ(h.logic->Bar().Position(), 0);
}

// The engine sends the last position just before the end. When the pacer holds it, the end
// applies it first: the bar shows the full package through the install step, and the finished
// self-update package while its question is open, not the position 10 ms before.
TEST_F(Transfer, AnEndAppliesTheHeldPositionFirst) {
  h.Request("P", 1, dfInstall);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 1024);
  h.Event(id, kTransferProgress, 1000);
  h.clock.now += 10;
  h.Event(id, kTransferProgress, 1024);  // held
  ASSERT_EQ(h.window.bar.Position(), 1000);
  h.Event(id, kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.logic->State(), stBusy | stInstalling);
  EXPECT_EQ(h.logic->Bar().Position(), 1024);
  EXPECT_EQ(h.window.bar.Position(), 1024);
  EXPECT_EQ(h.window.bar.Max(), 1024);
  h.logic->TimerTick();  // nothing of the transfer is left to apply to the install
  EXPECT_EQ(h.window.bar.Position(), 1024);

  // The install's own last position before its end, shown while the update question is open.
  THarness update;
  update.Create();
  update.logic->AddDownload(0, "http://x/update", "C:\\u", "||update|0|1|0", "", "", dfSelfUpdate, true);
  id = update.RunningId();
  update.Event(id, kTransferTotal, 1024);
  update.Event(id, kTransferProgress, 1000);
  update.clock.now += 10;
  update.Event(id, kTransferProgress, 1024);  // held
  int32_t shownDuringQuestion = -1;
  update.dialogs.whileOpen = [&] { shownDuringQuestion = update.window.bar.Position(); };
  update.dialogs.answers = {mrCancel};
  update.Event(id, kTransferEnd, 1);
  update.Pump();
  ASSERT_EQ(update.dialogs.calls.size(), 1u);
  EXPECT_EQ(shownDuringQuestion, 1024);
  EXPECT_EQ(update.window.bar.Position(), 0);  // idle again afterwards
}

TEST_F(Transfer, CanMoveOnlyWaitingItemsPastWaitingItems) {
  h.Request("C");
  h.logic->AddDownload(0, "http://u/", "C:\\a", "||A|0|1|0", "", "", 0, false);
  h.logic->AddDownload(0, "http://u/", "C:\\b", "||B|0|1|0", "", "", 0, false);
  h.Event(h.RunningId(), kTransferEnd, 0);
  h.Pump();  // C ends with an error; A starts
  h.logic->PauseCurrent();  // A waits again, behind B
  ASSERT_EQ(h.QueueText(), (std::vector<std::string>{"B:0", "A:0", "C:2"}));
  const struct {
    int32_t from, to;
    bool can;
  } cases[] = {{0, 1, true}, {1, 0, true}, {1, 2, false}, {2, 1, false}, {0, -1, false}, {2, 3, false}, {-1, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(h.logic->CanMove(c.from, c.to), c.can) << c.from << "->" << c.to;
  h.window.selected = 2;
  h.logic->UpdateButtons();
  EXPECT_TRUE(h.window.buttons.RestartEnabled);
  EXPECT_TRUE(h.window.buttons.RemoveEnabled);
  EXPECT_FALSE(h.window.buttons.MoveUpEnabled);
  h.window.selected = 0;
  h.logic->UpdateButtons();
  EXPECT_FALSE(h.window.buttons.RestartEnabled);
  EXPECT_FALSE(h.window.buttons.MoveUpEnabled);
  EXPECT_TRUE(h.window.buttons.MoveDownEnabled);
}

}  // namespace
