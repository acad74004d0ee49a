// The faults guarded against: late reports of stopped transfers, the cancel flag, re-entry
// through dialogs and sends, client requests, the self-update hand-over, numbers, engine ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fakes.h"

namespace {

// Late end and progress reports of a stopped transfer do not touch the next item, whether they
// reach the callback late or their posted end waits in the queue while the next item starts.
TEST(Hazards, LateReportsOfAStoppedTransferAreIgnored) {
  struct Case {
    const char* name;
    bool endPostedBeforePause;
    int32_t lateEvent;
    int32_t lateValue;
  };
  const Case cases[] = {
      {"late failed end", false, kTransferEnd, 0},
      {"late completed end", false, kTransferEnd, 1},
      {"late progress", false, kTransferProgress, 999},
      {"late total", false, kTransferTotal, -1},
      {"late reset", false, kTransferReset, 0},
      {"end already posted", true, kTransferEnd, 1},
  };
  for (const Case& c : cases) {
    THarness h;
    h.Create();
    h.Request("A", 2048);
    int32_t stopped = h.RunningId();
    if (c.endPostedBeforePause) h.Event(stopped, c.lateEvent, c.lateValue);
    h.logic->PauseCurrent();
    h.Request("B", 2048);  // the paused A is the queue head and starts again
    int32_t running = h.RunningId();
    ASSERT_NE(running, stopped) << c.name;
    h.Event(running, kTransferTotal, 2097152);
    h.Event(running, kTransferProgress, 1000);
    if (!c.endPostedBeforePause) h.Event(stopped, c.lateEvent, c.lateValue);
    h.Pump();
    EXPECT_EQ(h.RunningId(), running) << c.name;
    EXPECT_EQ(h.logic->State(), stBusy | stDownloading) << c.name;
    EXPECT_EQ(h.logic->Bar().Position(), 1000) << c.name;
    EXPECT_EQ(h.logic->Bar().Max(), 2097152) << c.name;
    EXPECT_EQ(h.Engine().stops, std::vector<int32_t>{stopped}) << c.name;
    EXPECT_EQ(h.QueueText(), std::vector<std::string>{"B:0"}) << c.name;
    EXPECT_TRUE(h.Link().broadcasts.empty()) << c.name << ": a pause ends nothing";
  }
}

TEST(Hazards, EventsWithoutATransferIdStillCountForTheRunningOne) {
  THarness h;
  h.Create();
  h.Request("A");
  h.Event(0, kTransferEnd, 1);
  h.Pump();
  EXPECT_EQ(h.logic->Current(), nullptr);
}

// The cancel flag belongs to one transfer: a transfer that completes although Cancel was
// pressed leaves no flag behind to turn the next failure into a cancel.
TEST(Hazards, CancelFlagIsClearedAtStartAndEnd) {
  struct Case {
    const char* name;
    int32_t firstEnd;
    const char* secondStatus;
  };
  const Case cases[] = {
      {"cancel raced a completion", 1, "B:2"},
      {"cancel, then the end comes as cancelled", 0, "B:2"},
  };
  for (const Case& c : cases) {
    THarness h;
    h.settings.SetBool("Add completed", true);
    h.Create();
    h.Request("A");
    h.Request("B");
    h.logic->CancelClick();
    EXPECT_TRUE(h.logic->UserCancel());
    h.Event(h.RunningId(), kTransferEnd, c.firstEnd);
    h.Pump();
    EXPECT_FALSE(h.logic->UserCancel()) << c.name;
    ASSERT_EQ(h.logic->Current()->GetDisplayName(), "B") << c.name;
    h.Event(h.RunningId(), kTransferEnd, 0);
    h.Pump();
    EXPECT_EQ(h.QueueText().front(), c.secondStatus) << c.name;
  }
  // The flag goes with the item that ends, also when nothing starts after it.
  THarness single;
  single.Create();
  single.Request("A");
  single.logic->CancelClick();
  single.Event(single.RunningId(), kTransferEnd, 1);
  single.Pump();
  EXPECT_EQ(single.logic->Current(), nullptr);
  EXPECT_FALSE(single.logic->UserCancel());
  // A pause leaves no flag either: the paused item's next run fails as an error.
  THarness p;
  p.Create();
  p.Request("A");
  p.logic->CancelClick();
  p.logic->PauseCurrent();
  p.logic->CancelClick();  // Resume
  p.Pump();
  EXPECT_FALSE(p.logic->UserCancel());
  p.Event(p.RunningId(), kTransferEnd, 0);
  p.Pump();
  EXPECT_EQ(p.QueueText(), std::vector<std::string>{"A:2"});
}

TEST(Hazards, CancelAndPauseAreOffDuringTheInstallStep) {
  THarness h;
  h.Create();
  h.Request("A", 1024, dfInstall);
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.logic->State(), stBusy | stInstalling);
  EXPECT_FALSE(h.window.buttons.CancelEnabled);
  EXPECT_FALSE(h.window.buttons.PauseEnabled);
  EXPECT_TRUE(h.window.buttons.PauseVisible);
  EXPECT_TRUE(h.window.buttons.ProgressVisible);
  h.logic->CancelClick();
  h.logic->PauseClick();
  EXPECT_TRUE(h.Engine().stops.empty());
  EXPECT_TRUE(h.dialogs.calls.empty());
  EXPECT_FALSE(h.logic->UserCancel());
  h.Event(100, kInstallEnd, 1);
  h.Pump();
  EXPECT_TRUE(h.window.buttons.CancelCaption == "Cancel" && !h.window.buttons.CancelEnabled);
}

// While the service-unavailable message is open, a client request arrives and starts at once;
// the failed item is already back in the list, its file already gone, and nothing is started
// twice or cleared afterwards.
TEST(Hazards, ReentryThroughTheServiceMessage) {
  THarness h;
  h.Create();
  h.Request("A");
  h.files.files[DestinationFor("A")] = "ERRCODE=503&ERRMSG=Busy";
  bool fileGoneMeanwhile = false;
  std::vector<std::string> queueMeanwhile;
  h.dialogs.whileOpen = [&] {
    fileGoneMeanwhile = !h.files.FileExists(DestinationFor("A"));
    queueMeanwhile = h.QueueText();
    EXPECT_EQ(h.logic->Current(), nullptr);
    h.Request("B");
    h.Event(h.RunningId(), kTransferTotal, 100);
    EXPECT_TRUE(h.logic->DeferClose());  // a close asked for now waits
  };
  h.Event(h.RunningId(), kTransferEnd, 0);
  h.Pump();
  ASSERT_EQ(h.dialogs.calls.size(), 1u);
  EXPECT_EQ(h.dialogs.calls[0].text, "The download service is temporarily unavailable. Please try again later.");
  EXPECT_EQ(h.dialogs.calls[0].buttons, TMsgDlgButtons::Ok);
  EXPECT_TRUE(fileGoneMeanwhile);
  EXPECT_EQ(queueMeanwhile, std::vector<std::string>{"A:2"});
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "B");
  EXPECT_EQ(h.Engine().starts.size(), 2u);
  EXPECT_EQ(h.window.name, "B");
  EXPECT_EQ(h.logic->State(), stBusy | stDownloading);
  EXPECT_EQ(h.logic->Bar().Max(), 1048576);
  EXPECT_EQ(h.logic->Queue().At(0).Error, "ERROR: Busy");
  EXPECT_EQ(h.window.closePosts, 1);  // the held-back close, once the handler returned
  EXPECT_FALSE(h.logic->DeferClose());
  EXPECT_TRUE(h.RowsMatchQueue());
}

// The self-update confirmation: the item is already in the list as finished; a late end of the
// old step handled meanwhile is ignored, a request starts, and Cancel then starts nothing twice.
TEST(Hazards, ReentryThroughTheUpdateConfirmation) {
  THarness h;
  h.settings.SetBool("Add completed", true);
  h.Create();
  h.logic->AddDownload(0, "http://x/update", "C:\\u", "||update|0|1|0", "", "", dfSelfUpdate, true);
  h.logic->AddDownload(0, "http://x/w", "C:\\w", "||W|0|1|0", "", "", 0, false);
  uint32_t oldSerial = h.logic->StepSerial();
  h.dialogs.whileOpen = [&] {
    EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"W:0", "update:4"}));
    h.logic->HandlePrivateMessage(kMsgDownloadEnded, 0, oldSerial);  // a stale end
    h.Request("B");
  };
  h.dialogs.answers = {mrCancel};
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.dialogs.calls.size(), 1u);
  EXPECT_EQ(h.dialogs.calls[0].text, kSelfUpdateText);
  EXPECT_EQ(h.dialogs.calls[0].buttons, TMsgDlgButtons::OkCancel);
  // The request found the window idle and started the queue head; nothing else started, and
  // the running item's name stays.
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "W");
  EXPECT_EQ(h.window.name, "W");
  EXPECT_EQ(h.Engine().starts.size(), 2u);
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"B:0", "update:4"}));
  EXPECT_TRUE(h.shell.started.empty());
  EXPECT_EQ(h.window.closePosts, 0);
  EXPECT_EQ(h.Link().broadcasts, std::vector<std::string>{"finished"});
}

// A request that arrives while every client is told about a finished download is queued and
// started; the close that arrives meanwhile waits until the sends are over.
TEST(Hazards, ReentryThroughTheFinishedBroadcast) {
  THarness h;
  h.Create();
  h.Request("A");
  h.Link().duringSend = [&](const std::string&) {
    h.Request("B");
    EXPECT_TRUE(h.logic->DeferClose());
  };
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  EXPECT_EQ(h.logic->Current()->GetDisplayName(), "B");
  EXPECT_EQ(h.window.closePosts, 1);
}

// The pause question: while it is open the running item ends and the next one starts; the
// answer then acts on the item running at that time, found afresh.
TEST(Hazards, ReentryThroughThePauseQuestion) {
  THarness h;
  h.Create();
  h.Request("A");
  h.Request("B");
  h.dialogs.whileOpen = [&] {
    h.Event(h.RunningId(), kTransferEnd, 1);
    h.Pump();
  };
  h.dialogs.answers = {mrYes};
  h.logic->PauseClick();
  EXPECT_EQ(h.logic->Current(), nullptr);
  EXPECT_EQ(h.QueueText(), std::vector<std::string>{"B:0"});
}

// A quit that ends a dialog (the dialog answers Cancel) starts nothing new: the waiting items
// stay queued, to be saved.
TEST(Hazards, AQuitDuringADialogStartsNothing) {
  THarness h;
  h.settings.SetBool("Add completed", true);
  h.Create();
  h.logic->AddDownload(0, "http://x/update", "C:\\u", "||update|0|1|0", "", "", dfSelfUpdate, true);
  h.logic->AddDownload(0, "http://x/w", "C:\\w", "||W|0|1|0", "", "", 0, false);
  h.dialogs.whileOpen = [&] { h.window.quitting = true; };
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  EXPECT_EQ(h.logic->Current(), nullptr);
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"W:0", "update:4"}));
}

TEST(Hazards, ClientRequestsAreCheckedWhereTheyEnter) {
  struct Case {
    const char* name;
    std::string url, destination, info;
    uint32_t flags;
    bool queued;
    int32_t flagsKept;
  };
  const Case cases[] = {
      {"complete", "http://x/a", "C:\\d\\a.bin", "||A|0|1|0", dfInstall, true, dfInstall},
      {"self-update flag removed", "http://x/a", "C:\\d\\a.bin", "||A|0|1|0", 0xFFFFFFFFu, true, ~dfSelfUpdate},
      {"network share", "http://x/a", "\\\\server\\share\\a.bin", "||A|0|1|0", 0, true, 0},
      {"forward slash", "http://x/a", "c:/d/a.bin", "||A|0|1|0", 0, true, 0},
      {"no URL", "", "C:\\d\\a.bin", "||A|0|1|0", 0, false, 0},
      {"no destination", "http://x/a", "", "||A|0|1|0", 0, false, 0},
      {"no info", "http://x/a", "C:\\d\\a.bin", "", 0, false, 0},
      {"relative destination", "http://x/a", "a.bin", "||A|0|1|0", 0, false, 0},
      {"drive-relative destination", "http://x/a", "C:a.bin", "||A|0|1|0", 0, false, 0},
      {"rooted without drive", "http://x/a", "\\a.bin", "||A|0|1|0", 0, false, 0},
  };
  for (const Case& c : cases) {
    THarness h;
    h.Create();
    h.Engine().refuseStarts = false;
    TDownloadRequest request;
    request.URL = c.url;
    request.Destination = c.destination;
    request.Info = c.info;
    request.Flags = c.flags;
    h.links.requests->ClientRequest(request);
    EXPECT_EQ(h.logic->Current() != nullptr, c.queued) << c.name;
    if (h.logic->Current()) {
      EXPECT_EQ(h.logic->Current()->Flags, c.flagsKept) << c.name;
    }
  }
}

struct UpdateCase {
  const char* name;
  bool libraryPresent;
  bool installerStarts;
  int32_t answer;
};

// The hand-over to the installer: on success the library is moved aside, the installer starts
// with its exact parameters, and only then are clients told and the window closes; when the
// installer cannot start, the library comes back, the user is told, clients hear nothing, and
// the program goes on.
TEST(Hazards, SelfUpdateHandOver) {
  const UpdateCase cases[] = {
      {"accepted", true, true, mrOk},
      {"installer missing", true, false, mrOk},
      {"declined", true, true, mrCancel},
  };
  for (const UpdateCase& c : cases) {
    THarness h;
    h.settings.SetBool("Add completed", true);
    h.Create();
    const std::string dll = h.logic->DllPath();
    h.files.files[dll] = "dll";
    h.files.files[dll + ".RENAMED"] = "older";
    h.shell.startResult = c.installerStarts;
    h.logic->AddDownload(0, "http://x/update", h.logic->UpdateDir() + "downloader.veskinstaller",
                         "||Orbalune Download Manager update|0|2048|0", "", "", dfSelfUpdate, true);
    h.logic->AddDownload(0, "http://x/w", "C:\\w", "||W|0|1|0", "", "", 0, false);
    h.dialogs.answers = {c.answer};
    h.log.clear();
    h.Event(h.RunningId(), kTransferEnd, 1);
    h.Pump();
    bool handedOver = c.answer == mrOk && c.installerStarts;
    EXPECT_EQ(h.window.closePosts, handedOver ? 1 : 0) << c.name;
    if (c.answer == mrOk) {
      ASSERT_EQ(h.shell.started.size(), 1u) << c.name;
      EXPECT_EQ(h.shell.started[0].file, std::string(THarness::kAppDir) + "veskinstaller.exe");
      EXPECT_EQ(h.shell.started[0].parameters,
                " \"C:\\Program Files\\Vesk\\Download\\Update\\downloader.veskinstaller\" -invisible -startfile "
                "\"VeskDownloadManager.exe\" -wait 700 -veskpath \"C:\\\"");
      TCallLog expected = {"delete " + dll + ".RENAMED", "move " + dll + " to " + dll + ".RENAMED",
                           "start " + std::string(THarness::kAppDir) + "veskinstaller.exe"};
      if (c.installerStarts) {
        expected.push_back("broadcast close for update");
        expected.push_back("sleep 500");
      } else {
        expected.push_back("move " + dll + ".RENAMED to " + dll);
      }
      TCallLog head(h.log.begin(), h.log.begin() + std::min(h.log.size(), expected.size()));
      EXPECT_EQ(head, expected) << c.name;
      EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "broadcast close for update"), c.installerStarts ? 1 : 0)
          << c.name;
    } else {
      EXPECT_TRUE(h.shell.started.empty());
    }
    EXPECT_EQ(h.files.FileExists(dll), !handedOver) << c.name;
    EXPECT_EQ(h.dialogs.calls.size(), c.installerStarts ? 1u : 2u) << c.name;
    if (!c.installerStarts) {
      EXPECT_EQ(h.dialogs.calls[1].type, TMsgDlgType::Error);
    }
    // Unless the window closes, the program goes on with the next item.
    EXPECT_EQ(h.logic->Current() != nullptr, !handedOver) << c.name;
    EXPECT_EQ(h.QueueText().back(), "Orbalune Download Manager update:4") << c.name;
  }
}

// From the moment the hand-over begins nothing starts: not an item that a request brings while
// clients are told to close, not a resume. One that started while the question was open goes
// back into the queue, so the close finds no running item and asks nothing.
TEST(Hazards, NothingStartsOnceTheHandOverBegins) {
  THarness h;
  h.settings.SetBool("Add completed", true);
  h.Create();
  h.logic->AddDownload(0, "http://x/update", "C:\\u", "||update|0|1|0", "", "", dfSelfUpdate, true);
  int32_t updateId = h.RunningId();
  h.dialogs.whileOpen = [&] { h.Request("B"); };  // idle meanwhile: B starts
  h.dialogs.answers = {mrOk};
  h.Link().duringSend = [&](const std::string& what) {
    if (what != "close for update") return;
    h.Request("C");
    h.logic->CancelClick();  // Resume, in the role the pause gave the button
    h.Pump();
  };
  h.Event(updateId, kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.shell.started.size(), 1u);
  EXPECT_EQ(h.window.closePosts, 1);
  EXPECT_EQ(h.logic->Current(), nullptr);
  ASSERT_EQ(h.Engine().starts.size(), 2u);  // the update package and B, nothing after
  EXPECT_EQ(h.Engine().stops, std::vector<int32_t>{h.Engine().nextId - 1});
  EXPECT_EQ(h.QueueText(), (std::vector<std::string>{"B:0", "C:0", "update:4"}));
  size_t questions = h.dialogs.calls.size();
  EXPECT_TRUE(h.logic->CloseQuery());
  EXPECT_EQ(h.dialogs.calls.size(), questions);
}

// An item that reached its install step while the update question was open: the engine keeps
// extracting into the host folder whatever becomes of the transfer, so the installer starts only
// when that install has ended, with any outcome, and nothing else starts meanwhile. When the
// installer then cannot start, the program goes on with the queue.
TEST(Hazards, TheHandOverWaitsForARunningInstall) {
  const std::string update = "Orbalune Download Manager update:4";
  const struct {
    const char* name;
    int32_t installEnd;
    bool installerStarts;
    std::vector<std::string> queue;  // afterwards
  } cases[] = {
      {"install finished", 1, true, {"Q:0", update, "P:4"}},
      {"install failed", 0, true, {"Q:0", "P:2", update}},
      {"install cancelled", 2, true, {"Q:0", "P:3", update}},
      {"installer missing after the install", 1, false, {update, "P:4"}},  // Q runs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THarness h;
    h.settings.SetBool("Add completed", true);
    h.Create();
    const std::string dll = h.logic->DllPath();
    h.files.files[dll] = "dll";
    h.shell.startResult = c.installerStarts;
    h.logic->AddDownload(0, "http://x/update", h.logic->UpdateDir() + "downloader.veskinstaller",
                         "||Orbalune Download Manager update|0|2048|0", "", "", dfSelfUpdate, true);
    int32_t updateId = h.RunningId();
    h.dialogs.whileOpen = [&] {
      h.Request("P", 1024, dfInstall);
      h.Event(h.RunningId(), kTransferEnd, 1);
      h.Pump();
      EXPECT_EQ(h.logic->State(), stBusy | stInstalling);
    };
    h.dialogs.answers = {mrOk};
    h.Event(updateId, kTransferEnd, 1);
    h.Pump();
    // The install runs on: nothing is stopped, moved or started, and the window stays.
    ASSERT_NE(h.logic->Current(), nullptr);
    EXPECT_EQ(h.logic->Current()->GetDisplayName(), "P");
    EXPECT_EQ(h.logic->State(), stBusy | stInstalling);
    EXPECT_TRUE(h.Engine().stops.empty());
    EXPECT_TRUE(h.shell.started.empty());
    EXPECT_TRUE(h.files.FileExists(dll));
    EXPECT_EQ(h.window.closePosts, 0);
    EXPECT_EQ(h.Link().broadcasts, std::vector<std::string>{"finished"});
    // Nothing new starts while the hand-over waits, and the install cannot be cancelled.
    h.Request("Q");
    h.logic->CancelClick();
    h.Pump();
    EXPECT_EQ(h.Engine().starts.size(), 2u);
    EXPECT_TRUE(h.Engine().stops.empty());

    const int32_t installId = h.Engine().installResult;
    h.log.clear();
    h.Event(installId, kInstallEnd, c.installEnd);
    h.Pump();
    ASSERT_EQ(h.shell.started.size(), 1u);
    EXPECT_EQ(h.shell.started[0].file, std::string(THarness::kAppDir) + "veskinstaller.exe");
    if (c.installerStarts) {
      TCallLog tail(h.log.end() - std::min<size_t>(h.log.size(), 4), h.log.end());
      EXPECT_EQ(tail, (TCallLog{"move " + dll + " to " + dll + ".RENAMED",
                                "start " + std::string(THarness::kAppDir) + "veskinstaller.exe",
                                "broadcast close for update", "sleep 500"}));
      EXPECT_EQ(h.window.closePosts, 1);
      EXPECT_EQ(h.logic->Current(), nullptr);
    } else {
      // The library is back, the user is told, and the waiting item starts.
      EXPECT_TRUE(h.files.FileExists(dll));
      EXPECT_EQ(h.dialogs.calls.back().text, kInstallerFailedText);
      EXPECT_EQ(h.window.closePosts, 0);
      ASSERT_NE(h.logic->Current(), nullptr);
      EXPECT_EQ(h.logic->Current()->GetDisplayName(), "Q");
    }
    EXPECT_EQ(h.QueueText(), c.queue);
    EXPECT_TRUE(h.RowsMatchQueue());
  }
}

TEST(Hazards, InstallerFolderForADeepProgramFolder) {
  THarness h;
  h.settings.SetBool("Add completed", false);
  TMainWindowServices services{h.engines, h.links, h.clock, h.dialogs, h.files, h.clipboard, h.shell, h.settings,
                               h.window, h.window, h.window, h.window, h.window};
  h.logic = std::make_unique<TDownloadController>(services, "C:\\A\\B\\C\\D\\Program.exe");
  h.logic->Create();
  h.logic->AddDownload(0, "http://x/update", "C:\\u", "||U|0|1|0", "", "", dfSelfUpdate, true);
  h.dialogs.answers = {mrOk};
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_EQ(h.shell.started.size(), 1u);
  const std::string& parameters = h.shell.started[0].parameters;
  EXPECT_EQ(parameters.substr(parameters.size() - 7), "\"C:\\A\\\"");
  EXPECT_NE(parameters.find("-startfile \"Program.exe\""), std::string::npos);
}

// Numbers: no division by zero, nothing out of range converted, no negative maximum.
TEST(Hazards, NumbersStayInRange) {
  THarness h;
  h.Create();
  h.Request("A", 2048);
  int32_t id = h.RunningId();
  h.Event(id, kTransferTotal, 1);  // a scale of two million
  h.Event(id, kTransferProgress, INT32_MAX);
  EXPECT_EQ(h.logic->Bar().Position(), 2097152);
  h.clock.now += TProgressPacer::kIntervalMs;
  h.Event(id, kTransferProgress, INT32_MIN);
  EXPECT_EQ(h.logic->Bar().Position(), 0);
  // Two reports in the same millisecond as the start: no rate to compute, none invented.
  THarness same;
  same.Create();
  same.Request("A");
  same.Event(same.RunningId(), kTransferProgress, 500);
  EXPECT_EQ(same.logic->Speed().Speed(), 0);
  // A negative install total gives an empty bar, not a negative maximum.
  THarness install;
  install.Create();
  install.Request("P", 1024, dfInstall);
  install.Event(install.RunningId(), kTransferEnd, 1);
  install.Pump();
  install.Event(100, kInstallTotal, -50);
  install.Event(100, kInstallProgress, 10);
  EXPECT_EQ(install.logic->Bar().Max(), 0);
  EXPECT_EQ(install.logic->Bar().Position(), 0);
  install.logic->UpdateProgressText(true);
  EXPECT_EQ(install.window.progressText, "Installing (0.00  of 0.00 )");
}

// Engine ends the program does not know, and installs that promise no end, end the item as an
// error instead of leaving the queue waiting.
TEST(Hazards, UnknownEngineEndsEndTheItemAsAnError) {
  struct Case {
    const char* name;
    int32_t installResult;
    int32_t installEnd;  // -100: none sent
  };
  const Case cases[] = {
      {"install end 5", 100, 5},
      {"install end -1", 100, -1},
      {"install result -1", -1, -100},
      {"install result below -1", -7, -100},
  };
  for (const Case& c : cases) {
    THarness h;
    h.Create();
    h.Engine().installResult = c.installResult;
    h.Request("P", 1024, dfInstall);
    h.Request("Q");
    h.Event(h.RunningId(), kTransferEnd, 1);
    h.Pump();
    if (c.installEnd != -100) {
      h.Event(c.installResult, kInstallEnd, c.installEnd);
      h.Pump();
    }
    EXPECT_EQ(h.QueueText(), std::vector<std::string>{"P:2"}) << c.name;
    ASSERT_NE(h.logic->Current(), nullptr) << c.name;
    EXPECT_EQ(h.logic->Current()->GetDisplayName(), "Q") << c.name;
  }
}

TEST(Hazards, InstallReportsOfAnotherInstallAreIgnored) {
  THarness h;
  h.Create();
  h.Request("P", 1024, dfInstall);
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  h.Event(55, kInstallTotal, 10);
  h.Event(55, kInstallEnd, 1);
  h.Pump();
  EXPECT_EQ(h.logic->State(), stBusy | stInstalling);
  h.Event(100, kInstallEnd, 1);
  h.Pump();
  EXPECT_EQ(h.logic->State(), 0);
}

}  // namespace
