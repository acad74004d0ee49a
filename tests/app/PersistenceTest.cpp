// The saved queue and window placement across runs of the main window's logic: over an in-memory
// store everywhere and the real registry under Wine. A run that ends without its destruction
// stands for a manager that was killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "MemoryStore.h"
#include "StoredQueueRun.h"
#include "app/QueuePersistence.h"
#include "engine/RequestUrl.h"
#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"
#include "settings/MySettings.h"

namespace {

// Text of the system's ANSI code page beyond ASCII, which the registry's ANSI calls carry both ways.
std::string AnsiText() {
#ifdef _WIN32
  const wchar_t wide[] = L"Caf\u00e9 \u00c4pfel Gr\u00f6\u00dfe \u00bd";
  char buffer[64] = {};
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer, sizeof(buffer), nullptr, &lossy);
  if (n > 0 && !lossy) return buffer;
#endif
  return "Caf\xE9 \xC4pfel Gr\xF6\xDF" "e \xBD";
}

// A fails while B waits, so B runs; a client then asks for A again, to another destination: as A
// has ended, the request is queued beside its error row.
void FailAThenRequestItElsewhere(TRun& run) {
  run.Request("A");
  run.Request("B");
  run.End(0);
  run.Request("A", 0, "", "", "", DestinationFor("A") + "2");
}

class Persistence : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override { backend = MakeBackend(GetParam()); }
  std::unique_ptr<TBackend> backend;
};

TEST_P(Persistence, AQueueWithEveryStatusSurvivesARestartInOrder) {
  const std::string ansi = AnsiText();
  std::vector<TKept> before;
  {
    TRun run(*backend);
    run.h.files.files[DestinationFor("A")] = "ERRCODE=1&ERRMSG=" + ansi;
    run.Request("A");
    run.Request("B");
    run.Request("C " + ansi, dfInstall | dfDeleteFile | dfShowFolders, "Plugins\\" + ansi, "C:\\H\xF4st " + ansi);
    run.Request("D");
    run.Request("E");
    run.End(0);  // A: error, with the service's message
    run.Logic().CancelClick();
    run.End(0);  // B: cancelled
    run.End(1);  // C: downloaded, then installed; finished and kept ("Add completed" is on by default)
    run.h.Event(run.h.Engine().installResult, kInstallEnd, 1);
    run.h.Pump();
    run.h.dialogs.answers = {mrYes};
    run.Logic().PauseClick();  // D: waiting again, behind E
    before = Kept(run.Logic().Queue());
    ASSERT_EQ(run.h.QueueText(),
              (std::vector<std::string>{"E:0", "D:0", "A:2", "B:3", "Folder\\Sub\\C " + ansi + ":4"}));
    EXPECT_EQ(before[2].error, "ERROR: " + ansi);
    run.Logic().Destroy();
  }
  TRun next(*backend);
  EXPECT_EQ(Kept(next.Logic().Queue()), before);
  EXPECT_TRUE(next.h.RowsMatchQueue());
  EXPECT_EQ(next.h.window.heldRowChanges, 0) << "the list is drawn again after the load";
  for (int32_t i = 0; i < next.Logic().Queue().Count(); ++i) {
    EXPECT_EQ(next.Logic().Queue().At(i).Client, 0);
    EXPECT_EQ(next.Logic().Queue().At(i).TransferId, 0);
  }
  // A saved queue waits for Resume.
  EXPECT_EQ(next.Logic().Current(), nullptr);
  EXPECT_EQ(next.h.window.buttons.CancelCaption, "Resume");
  EXPECT_TRUE(next.h.window.buttons.CancelEnabled);
}

TEST_P(Persistence, StoredRecordsAreCheckedAsTheyAreRead) {
  struct Case {
    const char* name;
    std::vector<TKept> stored;
    std::vector<std::string> queue;
  };
  TKept noInfo = Waiting("X");
  noInfo.info.clear();
  TKept noUrl = Waiting("Y");
  noUrl.url.clear();
  TKept relative = Waiting("Z");
  relative.destination = "Downloads\\z.bin";
  const Case cases[] = {
      {"incomplete records are left out", {Waiting("A"), noInfo, noUrl, Waiting("B")}, {"A:0", "B:0"}},
      {"a destination that is no absolute path is left out", {relative, Waiting("A")}, {"A:0"}},
      {"the stored order stays, even out of status order", {Waiting("F", dsFinished), Waiting("W")}, {"F:4", "W:0"}},
      {"statuses a stored item cannot have read as waiting",
       {Waiting("R", dsActive), Waiting("U", 7), Waiting("N", -1), Waiting("T", 258), Waiting("E", dsError)},
       {"R:0", "U:0", "N:0", "T:0", "E:2"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    Store(*fresh, c.stored);
    {
      TRun run(*fresh);
      EXPECT_EQ(run.h.QueueText(), c.queue) << c.name;
      EXPECT_TRUE(run.h.RowsMatchQueue()) << c.name;
      run.Logic().Destroy();
    }
    // What was left out is not written again.
    EXPECT_EQ(Stored(*fresh).size(), c.queue.size()) << c.name;
  }
}

TEST_P(Persistence, AHostFolderComesBackWithItsBackslash) {
  TKept withFolder = Waiting("A");
  withFolder.veskPath = "C:\\Host";
  TKept withoutFolder = Waiting("B");
  Store(*backend, {withFolder, withoutFolder});
  TRun run(*backend);
  EXPECT_EQ(run.Logic().Queue().At(0).VeskPath, "C:\\Host\\");
  EXPECT_EQ(run.Logic().Queue().At(1).VeskPath, "");
}

// Equal items are a normal state of the queue: every one comes back, after a close and after a
// kill that follows a snapshot.
TEST_P(Persistence, EqualItemsAllComeBack) {
  struct Case {
    const char* name;
    void (*make)(TRun& run);
    std::vector<std::string> queue;
  };
  const Case cases[] = {
      {"an error item restarted beside a second request for it",
       [](TRun& run) {
         FailAThenRequestItElsewhere(run);
         run.h.window.selected = 1;
         run.Logic().ListChange();
         run.Logic().RestartClick();
       },
       {"A:0", "A:0"}},
      {"a request that failed twice",
       [](TRun& run) {
         run.Request("A");
         run.End(0);
         run.Request("A");
         run.End(0);
       },
       {"A:2", "A:2"}},
  };
  for (const Case& c : cases) {
    for (bool killed : {false, true}) {
      const std::string name = std::string(c.name) + (killed ? ", killed after a snapshot" : ", closed");
      std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
      std::vector<TKept> before;
      {
        TRun run(*fresh);
        c.make(run);
        ASSERT_EQ(run.h.QueueText(), c.queue) << name;
        before = Kept(run.Logic().Queue());
        if (killed) {
          // A snapshot keeps the running item as the first waiting one.
          if (const TDownload* running = run.Logic().Current())
            before.insert(before.begin(), TKept{running->URL, running->Destination, running->Info, running->SubPath,
                                                running->Flags, dsQueued, running->Error, running->VeskPath});
          run.Ticks(kQueueSnapshotInterval);
        } else {
          run.Logic().Destroy();
        }
      }
      TRun next(*fresh);
      EXPECT_EQ(Kept(next.Logic().Queue()), before) << name;
      EXPECT_TRUE(next.h.RowsMatchQueue()) << name;
    }
  }
}

// The stored queue is not emptied at start, and is written again shortly after every change, so
// a manager that is killed loses no waiting item.
TEST_P(Persistence, AKilledManagerLosesNoWaitingItem) {
  Store(*backend, {Waiting("A"), Waiting("B"), Waiting("C", dsError)});
  {
    TRun killedAtOnce(*backend);
    EXPECT_EQ(Stored(*backend).size(), 3u);
  }
  EXPECT_EQ(Stored(*backend), (std::vector<TKept>{Waiting("A"), Waiting("B"), Waiting("C", dsError)}));
  {
    TRun run(*backend);
    run.Logic().CancelClick();  // Resume: A runs
    run.h.Pump();
    run.Request("D");
    ASSERT_EQ(run.h.QueueText(), (std::vector<std::string>{"B:0", "D:0", "C:2"}));
    // The first change after a quiet time is written at the next tick.
    run.Ticks(250);
    // The running item is kept as the first waiting one.
    EXPECT_EQ(Stored(*backend), (std::vector<TKept>{Waiting("A"), Waiting("B"), Waiting("D"), Waiting("C", dsError)}));
    // Changes that follow closely are written together, within the snapshot interval.
    run.End(0);  // A fails, B runs
    run.Request("E");
    run.Ticks(250);
    EXPECT_EQ(Stored(*backend).size(), 4u);
    run.Ticks(kQueueSnapshotInterval);
    TKept failed = Waiting("A", dsError);
    failed.error = "ERROR: Something went wrong";
    EXPECT_EQ(Stored(*backend),
              (std::vector<TKept>{Waiting("B"), Waiting("D"), Waiting("E"), Waiting("C", dsError), failed}));
  }
  TRun restarted(*backend);
  EXPECT_EQ(restarted.h.QueueText(), (std::vector<std::string>{"B:0", "D:0", "E:0", "C:2", "A:2"}));
}

// A snapshot cut short after any number of store operations, by a kill: the next start finds
// exactly the queue of the last snapshot or exactly the queue of the cut one.
TEST_P(Persistence, AKillDuringASnapshotLeavesTheOldQueueOrTheNew) {
  struct Case {
    const char* name;
    void (*before)(TRun& run);  // ends with a snapshot
    void (*change)(TRun& run);  // the cut snapshot follows
    std::vector<std::string> old, next;
  };
  const Case cases[] = {
      {"a download fails",
       [](TRun& run) {
         run.Request("A");
         run.Request("B");
         run.Request("C");
       },
       [](TRun& run) { run.End(0); },  // A fails, B runs
       {"A:0", "B:0", "C:0"},
       {"B:0", "C:0", "A:2"}},
      {"an error item is restarted beside a second request for it", FailAThenRequestItElsewhere,
       [](TRun& run) {
         run.h.window.selected = 1;
         run.Logic().ListChange();
         run.Logic().RestartClick();
       },
       {"B:0", "A:0", "A:2"},
       {"B:0", "A:0", "A:0"}},
  };
  // What a snapshot stores: the running item as the first waiting one, then the queue.
  auto stored = [](TRun& run) {
    std::vector<TKept> kept = Kept(run.Logic().Queue());
    if (const TDownload* r = run.Logic().Current())
      kept.insert(kept.begin(), TKept{r->URL, r->Destination, r->Info, r->SubPath, r->Flags, dsQueued, r->Error,
                                      r->VeskPath});
    return kept;
  };
  for (const Case& c : cases) {
    for (int64_t allowed = 0;; ++allowed) {
      const std::string where = std::string(c.name) + ", cut after " + std::to_string(allowed) + " operations";
      std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
      TCutBackend backend(*fresh);
      std::vector<TKept> old, next;
      bool refused = false;
      {
        TRun run(backend);
        c.before(run);
        run.Ticks(kQueueSnapshotInterval);
        old = stored(run);
        c.change(run);
        next = stored(run);
        backend.cut.Cut(allowed);
        run.Ticks(kQueueSnapshotInterval);
        refused = backend.cut.Refused();
        backend.cut.Cut(-1);
      }  // killed
      TRun started(backend);
      const std::vector<TKept> found = Kept(started.Logic().Queue());
      EXPECT_TRUE(found == old || found == next) << where << ": found " << ::testing::PrintToString(found);
      const std::vector<std::string> text = started.h.QueueText();
      EXPECT_TRUE(text == c.old || text == c.next) << where << ": found " << ::testing::PrintToString(text);
      if (!refused) {
        EXPECT_EQ(found, next) << where;
        break;
      }
      ASSERT_LT(allowed, 1000) << c.name << ": the snapshot never ends";
    }
  }
}

// A snapshot saves the options switched since the last save along with the queue; one made
// with no option switched leaves them as they are stored.
TEST_P(Persistence, ASnapshotSavesOnlyOptionsThatChanged) {
  {
    TRun run(*backend);
    run.Logic().AutoCloseClick(true);
    run.Request("A");
    run.Ticks(250);
  }
  {
    TRun killed(*backend);
    EXPECT_TRUE(killed.settings.GetBool("Auto close")) << "switched, then saved with the queue";
    // Stored behind this run's back: a snapshot that saved unchanged options would undo it.
    TMySettings other(backend->Store(), backend->Root, backend->Key);
    other.Load();
    other.SetBool("Add completed", false);
    other.Save();
    killed.Request("B");
    killed.Ticks(250);
    EXPECT_EQ(Stored(*backend).size(), 2u);
  }
  TRun restarted(*backend);
  EXPECT_FALSE(restarted.settings.GetBool("Add completed"));
  EXPECT_TRUE(restarted.settings.GetBool("Auto close"));
}

// The close query's Yes keeps the running item for the next start, behind the waiting ones and
// ahead of the ended ones; No lets it go.
TEST_P(Persistence, TheCloseQueryDecidesWhetherTheRunningItemIsKept) {
  for (int32_t answer : {mrYes, mrNo}) {
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    Store(*fresh, {Waiting("E", dsError)});
    {
      TRun run(*fresh);
      run.Request("A");
      run.Request("B");
      run.h.dialogs.answers = {answer};
      EXPECT_TRUE(run.Logic().CloseQuery());
      run.Logic().Destroy();
    }
    TRun next(*fresh);
    if (answer == mrYes)
      EXPECT_EQ(next.h.QueueText(), (std::vector<std::string>{"B:0", "A:0", "E:2"}));
    else
      EXPECT_EQ(next.h.QueueText(), (std::vector<std::string>{"B:0", "E:2"}));
    EXPECT_EQ(next.h.window.buttons.CancelCaption, "Resume");
  }
}

// The update item's service URL is stored without the account, which is filled in again when
// it starts; a client's URL loses its password, in the query or in the user information ("@"
// written %40 in it); the diagnostic display and the copy mask it.
TEST_P(Persistence, StoredUrlsKeepNoPassword) {
  SetServiceSettings({"http://free.example/f/", "http://paid.example/p/", "ANON"});
  const std::string secret = "s3cr&t";
  const std::string url = BuildServiceUrl(UrlEncode("VeskInstallerFiles\\downloader_free.veskinstaller"),
                                          "vesk user", secret, "", 0, 2048, false);
  const std::string clientUrl = "http://other.example/get?file=x&usr=me&pwd=" + UrlEncode(secret);
  auto account = [&](THarness& h) {
    h.engines.prepare = [&](TFakeEngine& engine) {
      engine.userName = "vesk user";
      engine.password = secret;
      engine.proxyHost = "PLINKOR";  // the diagnostic mode
    };
  };
  const std::string userInfoUrl = "http://bob:p%40ss%3A" + UrlEncode(secret) + "@other.example/get";
  {
    TRun run(*backend, account);
    run.Request("Running", 0, "", "", userInfoUrl);
    // A live request goes as it came, without its user information, which is never sent.
    ASSERT_EQ(run.h.Engine().starts.size(), 1u);
    EXPECT_EQ(run.h.Engine().starts[0].first, "http://other.example/get");
    EXPECT_EQ(run.h.window.name, "http://bob:*****@other.example/get");
    EXPECT_EQ(run.h.clipboard.text, "http://bob:*****@other.example/get");
    run.Logic().AddDownload(0, url, "C:\\Update\\downloader.veskinstaller", "||Update|0|2048|0", "", "",
                            dfSelfUpdate, true);
    run.Request("Client", 0, "", "", clientUrl);
    run.Ticks(250);
    ASSERT_EQ(Stored(*backend).size(), 3u);
    for (const TKept& record : Stored(*backend)) {
      EXPECT_EQ(record.url.find("s3cr"), std::string::npos) << record.url;
      EXPECT_EQ(record.url.find("p%40ss"), std::string::npos) << record.url;
    }
    EXPECT_EQ(Stored(*backend)[0].url, "http://bob@other.example/get");
    run.Logic().Destroy();
  }
  std::vector<TKept> stored = Stored(*backend);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].url, WithoutAccount(url));
  EXPECT_EQ(stored[0].flags, dfSelfUpdate);
  EXPECT_EQ(stored[1].url, "http://other.example/get?file=x&usr=&pwd=");
  {
    TRun next(*backend, account);
    next.Logic().CancelClick();  // Resume
    next.h.Pump();
    ASSERT_EQ(next.h.Engine().starts.size(), 1u);
    EXPECT_EQ(next.h.Engine().starts[0].first, url);
    EXPECT_EQ(next.h.window.name, MaskPassword(url));
    EXPECT_EQ(next.h.clipboard.text, MaskPassword(url));
    EXPECT_EQ(next.h.window.name.find("s3cr"), std::string::npos);
    next.End(0);
    // A URL to another host never gets the account.
    ASSERT_EQ(next.h.Engine().starts.size(), 2u);
    EXPECT_EQ(next.h.Engine().starts[1].first, "http://other.example/get?file=x&usr=&pwd=");
  }
  SetServiceSettings(DefaultServiceSettings());
}

// Whether any two characters of a password in a row survive in a text.
bool HoldsPartOf(const std::string& text, const std::string& password) {
  for (size_t i = 0; i + 2 <= password.size(); ++i)
    if (text.find(password.substr(i, 2)) != std::string::npos) return true;
  return false;
}

// Every address goes through one reading. A refused one (the scheme without exactly "//", a
// second "@", a "\" or a port that is not a number before the path) is never fetched: a client's
// request becomes an error row with the reason, stored without any character of what a reading
// takes for a password, and still refused; one stored by an earlier build, or restarted, is
// refused when its turn comes, and the next item starts. An accepted one is fetched as read, and
// shown and copied in the diagnostic mode without its password.
TEST_P(Persistence, EveryAddressIsReadOneWayAndKeepsNoPassword) {
  struct Case {
    std::string url, password;
    bool accepted;
    std::string stored, fetched;
  } cases[] = {
      {"http:/user:sEcA@shown.example/file", "sEcA", false, "http:@shown.example/file", ""},
      {"http:\\\\user:sEcB@shown.example\\file", "sEcB", false, "http:@shown.example\\file", ""},
      {"http:user:sEcC@shown.example/file", "sEcC", false, "http:@shown.example/file", ""},
      {"http:///user:sEcD@shown.example/file", "sEcD", false, "http:@shown.example/file", ""},
      {"http://user:pA/sS@shown.example/file", "pA/sS", false, "http:@shown.example/file", ""},  // port "pA"
      {"http://u:s3c@ret@shown.example/file", "s3c@ret", false, "http:@shown.example/file", ""},
      {"http://shown.example\\@other.example/file", "", false, "http:@other.example/file", ""},
      {"ftp://user:sEcF@shown.example/file", "sEcF", false, "ftp:@shown.example/file", ""},
      // Read one way: the user information is never sent, and its password never kept.
      {"http://user:p%40sEcG@shown.example/file", "p%40sEcG", true, "http://user@shown.example/file",
       "http://shown.example/file"},
      {"http://shown.example?u:sEcH@other.example/file", "sEcH", true, "http://shown.example?u@other.example/file",
       "http://shown.example/?u:sEcH@other.example/file"},
  };
  auto diagnostic = [](THarness& h) { h.engines.prepare = [](TFakeEngine& engine) { engine.proxyHost = "plinkor"; }; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TRequestUrl reading = ReadRequestUrl(c.url);
    ASSERT_EQ(reading.Accepted, c.accepted) << reading.Reason;
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    {
      TRun run(*fresh, diagnostic);
      run.Request("A", 0, "", "", c.url);
      if (c.accepted) {
        ASSERT_EQ(run.h.Engine().starts.size(), 1u);
        EXPECT_EQ(run.h.Engine().starts[0].first, c.fetched);
        EXPECT_EQ(run.h.window.name, MaskPassword(c.url));
        EXPECT_EQ(run.h.clipboard.text, MaskPassword(c.url));
      } else {
        EXPECT_TRUE(run.h.Engine().starts.empty());
        EXPECT_EQ(run.h.QueueText(), (std::vector<std::string>{"A:2"}));
        EXPECT_TRUE(run.h.RowsMatchQueue());
        run.h.window.selected = 0;
        run.Logic().ListChange();
        EXPECT_EQ(run.h.window.statusText[1], RefusedUrlError(reading));
        run.Request("B");
        ASSERT_EQ(run.h.Engine().starts.size(), 1u);
        EXPECT_EQ(run.h.Engine().starts[0].first, "http://127.0.0.1/B");
      }
      run.Ticks(250);
      const std::vector<TKept> stored = Stored(*fresh);
      ASSERT_EQ(stored.size(), c.accepted ? 1u : 2u);
      const TKept& kept = stored.back();
      EXPECT_EQ(kept.url, c.stored);
      EXPECT_EQ(ReadRequestUrl(kept.url).Accepted, c.accepted);
      if (!c.accepted) {
        EXPECT_EQ(kept.status, dsError);
        EXPECT_EQ(kept.error, RefusedUrlError(reading));
      }
      if (!c.password.empty()) {
        EXPECT_FALSE(HoldsPartOf(kept.url, c.password)) << kept.url;
        EXPECT_FALSE(HoldsPartOf(run.h.window.name, c.password)) << run.h.window.name;
        EXPECT_FALSE(HoldsPartOf(run.h.clipboard.text, c.password)) << run.h.clipboard.text;
      }
    }
    if (c.accepted) continue;
    // As an earlier build stored it, and as this one does.
    TKept earlier = Waiting("C");
    earlier.url = c.url;
    TKept kept = Waiting("D");
    kept.url = c.stored;
    Store(*fresh, {earlier, kept, Waiting("E")});
    TRun next(*fresh);
    next.Logic().CancelClick();  // Resume
    next.h.Pump();
    ASSERT_EQ(next.h.Engine().starts.size(), 1u);
    EXPECT_EQ(next.h.Engine().starts[0].first, "http://127.0.0.1/E");
    EXPECT_EQ(next.h.QueueText(), (std::vector<std::string>{"C:2", "D:2"}));
    next.End(1);
    // A restarted error row goes back behind the other waiting ones: each is found by its name.
    for (const std::string name : {"C", "D"}) {
      const std::vector<std::string> rows = next.h.QueueText();
      next.h.window.selected = static_cast<int32_t>(std::find(rows.begin(), rows.end(), name + ":2") - rows.begin());
      ASSERT_LT(next.h.window.selected, static_cast<int32_t>(rows.size())) << name;
      next.Logic().ListChange();
      next.Logic().RestartClick();
      EXPECT_EQ(next.h.Engine().starts.size(), 1u);
      EXPECT_EQ(next.Logic().Current(), nullptr);
    }
    EXPECT_EQ(next.h.QueueText(), (std::vector<std::string>{"C:2", "D:2", "E:4"}));
    EXPECT_TRUE(next.h.RowsMatchQueue());
    EXPECT_EQ(next.Logic().Queue().At(0).Error, RefusedUrlError(reading));
    EXPECT_EQ(next.Logic().Queue().At(1).Error.rfind("ERROR: Refused address: ", 0), 0u);
  }
}

// The account goes back into a URL only when the store took its password out, and into the
// program's own update request; any other URL reaches the engine as the client sent it, before
// and after a restart.
TEST_P(Persistence, OnlyAUrlThatLostItsPasswordGetsTheAccountBack) {
  SetServiceSettings({"http://free.example/f/", "http://paid.example/p/", "ANON"});
  const std::string base = "http://free.example/f/?interface=simpleMachine&file=F";
  struct Case {
    const char* name;
    std::string url;
    int32_t flags;  // dfSelfUpdate: queued by the program itself
    std::string live, restarted;
  };
  const Case cases[] = {
      {"empty account", base + "&usr=&pwd=&cd=", 0, base + "&usr=&pwd=&cd=", base + "&usr=&pwd=&cd="},
      {"own account", base + "&usr=me&pwd=mine&cd=", 0, base + "&usr=me&pwd=mine&cd=",
       base + "&usr=user&pwd=secret&cd="},
      {"update request", base + "&usr=&pwd=&cd=", dfSelfUpdate, base + "&usr=user&pwd=secret&cd=",
       base + "&usr=user&pwd=secret&cd="},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    {
      TRun run(*fresh);
      if (c.flags & dfSelfUpdate)
        run.Logic().AddDownload(0, c.url, "C:\\Update\\downloader.veskinstaller", "||Update|0|100|0", "", "", c.flags,
                                true);
      else
        run.Request("A", c.flags, "", "", c.url);
      ASSERT_EQ(run.h.Engine().starts.size(), 1u) << c.name;
      EXPECT_EQ(run.h.Engine().starts[0].first, c.live) << c.name;
      run.Logic().PauseCurrent();
      run.Logic().Destroy();
    }
    TRun next(*fresh);
    next.Logic().CancelClick();  // Resume
    next.h.Pump();
    ASSERT_EQ(next.h.Engine().starts.size(), 1u) << c.name;
    EXPECT_EQ(next.h.Engine().starts[0].first, c.restarted) << c.name;
  }
  SetServiceSettings(DefaultServiceSettings());
}

// The window state and bounds: stored at destruction (bounds only for a normal window) and
// applied at the next creation, the bounds through the posted message.
TEST_P(Persistence, WindowStateAndBounds) {
  struct Case {
    const char* name;
    bool storedBefore;
    int32_t storedState;
    int32_t expectedState;
    bool restorePosted;
    TWindowRect expectedBounds;  // after the posted message
  };
  const TWindowRect kNormal{40, 50, 500, 400};
  const TWindowRect kPlaced{500, 300, 330, 427};  // the window's own placement, untouched
  const Case cases[] = {
      {"nothing stored gives the defaults", false, 0, wsNormal, true, {100, 100, 340, 375}},
      {"normal", true, wsNormal, wsNormal, true, kNormal},
      {"maximised stays maximised and keeps its placement", true, wsMaximized, wsMaximized, false, kPlaced},
      {"minimised", true, wsMinimized, wsMinimized, false, kPlaced},
      {"a state no window has is normal", true, 9, wsNormal, true, kNormal},
      {"a negative state is normal", true, -1, wsNormal, true, kNormal},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    if (c.storedBefore) {
      TMySettings s(fresh->Store(), fresh->Root, fresh->Key);
      s.Load();
      s.SetInt("Window\\State", c.storedState);
      s.SetInt("Window\\Left", kNormal.Left);
      s.SetInt("Window\\Top", kNormal.Top);
      s.SetInt("Window\\Width", kNormal.Width);
      s.SetInt("Window\\Height", kNormal.Height);
      s.Save();
    }
    TRun run(*fresh);
    EXPECT_EQ(run.h.window.windowState, c.expectedState) << c.name;
    bool posted = false;
    for (const TFakeWindow::Posted& p : run.h.window.posted) posted = posted || p.message == kMsgRestoreBounds;
    EXPECT_EQ(posted, c.restorePosted) << c.name;
    run.h.Pump();
    EXPECT_EQ(run.h.window.bounds, c.expectedBounds) << c.name;
  }
}

TEST_P(Persistence, ClosingStoresTheBoundsOnlyOfANormalWindow) {
  for (int32_t state : {wsNormal, wsMinimized, wsMaximized}) {
    std::unique_ptr<TBackend> fresh = MakeBackend(GetParam());
    {
      TRun run(*fresh);
      run.h.Pump();
      run.h.window.bounds = {7, 8, 600, 500};
      run.h.window.windowState = state;
      run.Logic().Destroy();
    }
    TMySettings s(fresh->Store(), fresh->Root, fresh->Key);
    s.Load();
    EXPECT_EQ(s.GetInt("Window\\State"), state);
    TWindowRect stored{s.GetInt("Window\\Left"), s.GetInt("Window\\Top"), s.GetInt("Window\\Width"),
                       s.GetInt("Window\\Height")};
    const TWindowRect expected = state == wsNormal ? TWindowRect{7, 8, 600, 500} : TWindowRect{100, 100, 340, 375};
    EXPECT_EQ(stored, expected) << state;
  }
}

TEST_P(Persistence, OffScreenBoundsComeBackOnScreen) {
  {
    TMySettings s(backend->Store(), backend->Root, backend->Key);
    s.Load();
    s.SetInt("Window\\Left", -5000);
    s.SetInt("Window\\Top", 3000);
    s.SetInt("Window\\Width", 500);
    s.SetInt("Window\\Height", 400);
    s.Save();
  }
  TRun run(*backend, [](THarness& h) { h.window.workAreas = {{0, 0, 1024, 738}, {1024, 0, 1280, 1024}}; });
  run.h.Pump();
  EXPECT_EQ(run.h.window.bounds, (TWindowRect{0, 338, 500, 400}));
}

INSTANTIATE_TEST_SUITE_P(Stores, Persistence, ::testing::ValuesIn(BackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A save that fails at the end is reported and the destruction goes on; a failing save after a
// change is reported once and tried again later.
TEST(PersistenceFailures, AFailedSaveIsReportedAndShutdownFinishes) {
  std::unique_ptr<TBackend> backend = MakeBackend("Memory");
  auto& store = static_cast<TMemoryStore&>(backend->Store());
  bool refuse = false;
  store.RefuseWrite = [&](const std::string& path, const std::string&) {
    return refuse && path.find("Downloads") != std::string::npos;
  };
  Store(*backend, {Waiting("A")});
  TRun run(*backend);
  run.Request("B");
  refuse = true;
  run.Ticks(250);
  ASSERT_EQ(run.h.dialogs.calls.size(), 1u);
  EXPECT_EQ(run.h.dialogs.calls[0].text.rfind(kQueueSaveFailedText, 0), 0u) << run.h.dialogs.calls[0].text;
  EXPECT_NE(run.h.dialogs.calls[0].text.find("refused"), std::string::npos);
  EXPECT_EQ(run.h.dialogs.calls[0].type, TMsgDlgType::Error);
  run.Request("C");
  run.Ticks(2 * kQueueSnapshotInterval);
  EXPECT_EQ(run.h.dialogs.calls.size(), 1u);  // not again while the store keeps refusing
  run.h.log.clear();
  run.Logic().Destroy();
  ASSERT_EQ(run.h.dialogs.calls.size(), 2u);
  EXPECT_EQ(run.h.dialogs.calls[1].text.rfind(kQueueSaveFailedText, 0), 0u);
  EXPECT_EQ(run.h.log, (TCallLog{"timer off", "closed stamp", "engine released", "library unloaded", "link released"}));
  // The refused records were never half counted: the stored queue is the last one written whole.
  refuse = false;
  EXPECT_EQ(Stored(*backend), (std::vector<TKept>{Waiting("A")}));
}

TEST(WindowPlacement, FitOnScreen) {
  const std::vector<TWindowRect> one{{0, 0, 1280, 994}};
  const std::vector<TWindowRect> two{{0, 0, 1280, 994}, {1280, -200, 1024, 768}};
  struct Case {
    const char* name;
    TWindowRect bounds;
    std::vector<TWindowRect> areas;
    TWindowRect expected;
  };
  const Case cases[] = {
      {"on screen", {100, 100, 340, 375}, one, {100, 100, 340, 375}},
      {"partly off with the caption in reach", {1280 - kMinVisibleWidth, 994 - kCaptionBand, 340, 375}, one,
       {1280 - kMinVisibleWidth, 994 - kCaptionBand, 340, 375}},
      {"too little of the caption across", {1280 - kMinVisibleWidth + 1, 100, 340, 375}, one, {940, 100, 340, 375}},
      {"caption above the screen", {100, -1, 340, 375}, one, {100, 0, 340, 375}},
      {"caption below the screen", {100, 994 - kCaptionBand + 1, 340, 375}, one, {100, 994 - 375, 340, 375}},
      {"far away", {-5000, -5000, 340, 375}, one, {0, 0, 340, 375}},
      {"larger than the screen", {-100, -100, 3000, 2000}, one, {0, 0, 1280, 994}},
      {"on a second monitor", {1500, -100, 340, 375}, two, {1500, -100, 340, 375}},
      {"a monitor that is gone", {1500, -100, 340, 375}, one, {940, 0, 340, 375}},
      {"nearest monitor when none overlaps", {3000, 100, 340, 375}, two, {1964, 100, 340, 375}},
      {"into the monitor it overlaps", {1290, 560, 340, 375}, two, {1290, 193, 340, 375}},
      {"caption off both monitors", {1250, 600, 340, 375}, two, {940, 600, 340, 375}},
      {"extreme values", {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}, one, {0, 0, 1280, 994}},
      {"no size", {50, 60, 0, -5}, one, {50, 60, 0, -5}},
      {"no work areas", {-5000, -5000, 340, 375}, {}, {-5000, -5000, 340, 375}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitOnScreen(c.bounds, c.areas), c.expected) << c.name;
}

}  // namespace
