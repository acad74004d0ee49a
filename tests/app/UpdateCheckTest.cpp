// The update check: the version list and the decision, dates and the due test, the check's course
// through the main window's logic with fakes (offer, no new version, failures, one check at a
// time, the window's end), and the account kept out of stored and shown URLs.
#include <gtest/gtest.h>

#include "Fakes.h"
#include "app/ServiceUrl.h"
#include "engine/RequestUrl.h"
#include "engine/ServiceAccount.h"
#include "app/UpdateCheck.h"
#include "engine/ServiceFormats.h"

namespace {

// Fixed path where the check's engine is expected to save the version list; tests plant the list
// text here in the fake files before reporting the transfer's end.
constexpr char kListFile[] = "C:\\Temp\\veskdownloader_versions_free.zip";
constexpr char kDll[] = "C:\\Program Files\\Vesk\\Download\\VeskDownload.dll";
// Destination expected for the queued self-update package.
constexpr char kPackage[] = "C:\\Program Files\\Vesk\\Download\\Update\\downloader.veskinstaller";
// A check run on this day records the whole day count 45000.
constexpr double kDay = 45000.5;  // 15 March 2023, noon

// ---- The version list and the decision ----

struct ListCase {
  const char* name;
  const char* list;
  // Installed versions as read from the files; an empty string compares as 0.0.0.0.
  const char* installedDll;
  const char* installedExe;
  // Failed covers unreadable lists and a newer version whose size does not fit 0 to 2^31-1.
  TUpdateVerdict verdict;
  int32_t size;  // when Newer
};

// Keys match regardless of case, spaces around = and the value are trimmed, and lines may end in
// \r\n, \n or \r. The last line of a key wins. Newer needs either the library or the program to be
// newer. FILESIZE is judged only when newer, and an out-of-range size never wraps into a small
// one.
TEST(VersionList, DecidesFromTheListAndTheInstalledVersions) {
  const ListCase cases[] = {
      {"library newer", "VeskDownload.dll = 1.2.0.0\r\nFILESIZE=3145728\r\n", "1.1.9.9", "1.0.9.0",
       TUpdateVerdict::Newer, 3145728},
      {"program newer, library current", "VESKDOWNLOAD.DLL=1.2\nVESKDOWNLOADMANAGER.EXE=2.0.0.1\nFILESIZE=1024",
       "1.2.0.0", "2.0.0.0", TUpdateVerdict::Newer, 1024},
      {"all older or equal", "VESKDOWNLOAD.DLL=1.0\rVESKDOWNLOADMANAGER.EXE=1.0.9\rFILESIZE=5", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Current, 0},
      {"newer without FILESIZE", "VESKDOWNLOADMANAGER.EXE=9.0", "1.0.0.0", "1.0.9.0", TUpdateVerdict::Newer, 0},
      {"FILESIZE above 2^31-1", "VESKDOWNLOADMANAGER.EXE=9.0\nFILESIZE=3000000000", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Failed, 0},
      {"FILESIZE 2^32+5 is not 5", "VESKDOWNLOADMANAGER.EXE=9.0\nFILESIZE=4294967301", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Failed, 0},
      {"FILESIZE negative", "VESKDOWNLOADMANAGER.EXE=9.0\nFILESIZE=-5", "1.0.0.0", "1.0.9.0", TUpdateVerdict::Failed,
       0},
      {"FILESIZE not a number", "VESKDOWNLOADMANAGER.EXE=9.0\nFILESIZE=12 MB", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Failed, 0},
      {"FILESIZE 2^31-1, trimmed", "VESKDOWNLOADMANAGER.EXE=9.0\nfilesize =  2147483647  ", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Newer, 2147483647},
      {"bad FILESIZE does not matter when current", "VESKDOWNLOADMANAGER.EXE=1.0\nFILESIZE=-1", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Current, 0},
      {"the last line of a key counts", "VESKDOWNLOAD.DLL=9.0\nFILESIZE=x\nVESKDOWNLOAD.DLL=1.0\nFILESIZE=7\n",
       "1.0.0.0", "1.0.9.0", TUpdateVerdict::Current, 0},
      {"a later good FILESIZE wins", "VESKDOWNLOAD.DLL=9.0\nFILESIZE=x\nFILESIZE=7", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Newer, 7},
      {"no installed versions compare as 0.0.0.0", "VESKDOWNLOAD.DLL=0.0.0.1", "", "", TUpdateVerdict::Newer, 0},
      {"empty list", "", "1.0.0.0", "1.0.9.0", TUpdateVerdict::Failed, 0},
      {"only FILESIZE", "FILESIZE=100", "1.0.0.0", "1.0.9.0", TUpdateVerdict::Failed, 0},
      {"an error page", "<html><body>Service unavailable</body></html>", "1.0.0.0", "1.0.9.0", TUpdateVerdict::Failed,
       0},
      {"a key line without = keeps its case", "veskdownload.dll\nVESKDOWNLOADMANAGER.EXE=1.0", "1.0.0.0", "1.0.9.0",
       TUpdateVerdict::Current, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Parses and decides as the logic chains them; Size is checked only for Newer, since the other
    // verdicts carry no size here.
    TUpdateDecision decision = DecideUpdate(ParseVersionList(c.list), c.installedDll, c.installedExe);
    EXPECT_EQ(decision.Verdict, c.verdict);
    if (c.verdict == TUpdateVerdict::Newer) {
      EXPECT_EQ(decision.Size, c.size);
    }
  }
}

TEST(VersionList, LineEndsAndDefaults) {
  // Blank lines and unknown keys such as A=1 are skipped, and \r\r counts as two line ends.
  // Without FILESIZE the size is still valid and 0, so a newer version without a size is offered
  // with size 0.
  TVersionList list = ParseVersionList("A=1\r\n\r\nVESKDOWNLOAD.DLL=1.2\r\rVESKDOWNLOADMANAGER.EXE = 3.4 \n");
  EXPECT_EQ(list.Dll, "1.2");
  EXPECT_EQ(list.Exe, "3.4");
  EXPECT_TRUE(list.HasVersion);
  EXPECT_TRUE(list.SizeValid);
  EXPECT_EQ(list.Size, 0);
  TVersionList none = ParseVersionList("junk");
  EXPECT_EQ(none.Dll, "0.0.0.0");
  EXPECT_EQ(none.Exe, "0.0.0.0");
  EXPECT_FALSE(none.HasVersion);
}

// ---- Dates and the due test ----

TEST(UpdateDates, DayCountsAndTheFifteenDayRule) {
  // Whole days count from day 0 and the time of day adds a fraction: 6:00 adds .25 and 12:00 adds
  // .5. The last case shows counts run negative before day 0.
  EXPECT_EQ(DateTimeFromParts(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_EQ(DateTimeFromParts(1900, 1, 1, 0, 0, 0, 0), 2.0);
  EXPECT_EQ(DateTimeFromParts(2023, 3, 15, 12, 0, 0, 0), 45000.5);
  EXPECT_EQ(DateTimeFromParts(2100, 3, 1, 6, 0, 0, 0), 73110.25);
  EXPECT_EQ(DateTimeFromParts(1600, 2, 29, 0, 0, 0, 0), -109512.0);
  // Due only when the current count exceeds the recorded day by more than 15. Exactly 15.0 is not
  // due, while 1 ms or half a day past it is. A clock behind the record is not due, and a record
  // of 0 is due.
  EXPECT_FALSE(IsUpdateCheckDue(45015.0, 45000));
  EXPECT_TRUE(IsUpdateCheckDue(DateTimeFromParts(2023, 3, 30, 0, 0, 0, 1), 45000));
  EXPECT_TRUE(IsUpdateCheckDue(45015.5, 45000));
  EXPECT_FALSE(IsUpdateCheckDue(44000.0, 45000));
  EXPECT_TRUE(IsUpdateCheckDue(kDay, 0));
}

// ---- The check through the main window's logic ----

class UpdateCheck : public ::testing::Test {
protected:
  void SetUp() override {
    h.files.versions[THarness::kProgram] = "1.0.9.0";
    h.files.versions[kDll] = "1.0.0.0";
    h.clock.date = kDay;
    h.Create();
    // Creation posts the restore of the stored window bounds; handled, it leaves the queue empty.
    h.Pump();
  }
  // The fake engine made for the check, after the download engine; engines.made counts both.
  TFakeEngine& UpdateEngine() { return *h.engines.updateEngine; }
  // The update engine reports the end of its transfer; the report is handled from the loop.
  void EndTransfer(int32_t value) {
    ASSERT_NE(h.engines.updateEvents, nullptr);
    // nextId - 1 is the id of the engine's latest started transfer, so the end matches the check's
    // transfer; Pump then handles the message that the end posts.
    h.engines.updateEvents->EngineEvent(UpdateEngine().nextId - 1, kTransferEnd, value);
    h.Pump();
  }
  void ListArrives(const std::string& list) {
    // The list must be in the fake files before the end report, since handling the end reads it
    // from kListFile.
    h.files.files[kListFile] = list;
    EndTransfer(1);
  }
  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    for (const TDialogCall& call : h.dialogs.calls) texts.push_back(call.text);
    return texts;
  }
  // The whole day count of the last recorded check, or 0 when none is recorded.
  int32_t LastCheck() { return h.settings.GetInt(kLastUpdateCheck); }

  THarness h;
};

TEST_F(UpdateCheck, DueOnlyMoreThanFifteenDaysAfterTheRecordedDay) {
  h.settings.SetInt(kLastUpdateCheck, 45000);
  // The record plus exactly 15 days: no check engine is made, and made stays at the download
  // engine's 1.
  h.clock.date = 45015.0;
  h.Request("A");
  EXPECT_EQ(h.engines.made, 1);
  // One millisecond later the check is due, and a silent check starts with a second engine.
  h.clock.date = 45015.0 + 1.0 / 86400000;
  h.Request("B");
  EXPECT_EQ(h.engines.made, 2);
  EXPECT_TRUE(h.logic->UpdateCheck().Running());
  EXPECT_FALSE(h.logic->UpdateCheck().Manual());
}

TEST_F(UpdateCheck, TheFirstRequestChecksWhenNothingIsRecordedAndDuplicatesNever) {
  // Even on day 0 the check is due, because nothing recorded reads as 0.
  h.clock.date = 0.0;
  h.Request("A");
  EXPECT_EQ(h.engines.made, 1);
  h.clock.date = kDay;
  h.Request("A");  // the running item's duplicate: dropped before the due test
  EXPECT_EQ(h.engines.made, 1);
  h.Request("B");
  EXPECT_EQ(h.engines.made, 2);
  h.Request("B");  // a waiting item's duplicate
  EXPECT_EQ(h.engines.made, 2);
}

// The update engine's first transfer fetches the version list with the account in the clear and
// saves it at kListFile.
TEST_F(UpdateCheck, RequestsTheVersionListWithTheAccount) {
  h.Request("A");
  ASSERT_EQ(UpdateEngine().starts.size(), 1u);
  EXPECT_EQ(UpdateEngine().starts[0].first,
            "https://download.tarvenic.com/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
            "&usr=user&pwd=secret&cd=&pc=0&size=0");
  EXPECT_EQ(UpdateEngine().starts[0].second, kListFile);
  EXPECT_EQ(h.logic->UpdateCheck().UpdateFile(), kListFile);
  // The check never touches the download's display.
  std::string title = h.window.title;
  // Progress and total reports of the check's transfer neither change the title nor post messages;
  // only its end is handled.
  h.engines.updateEvents->EngineEvent(1, kTransferProgress, 100);
  h.engines.updateEvents->EngineEvent(1, kTransferTotal, 1000);
  EXPECT_EQ(h.window.title, title);
  EXPECT_TRUE(h.window.posted.empty());
}

TEST_F(UpdateCheck, AnAcceptedOfferQueuesThePackageWithoutTheAccount) {
  h.Request("A");
  h.dialogs.answers = {mrYes};
  ListArrives("VESKDOWNLOADMANAGER.EXE=1.1.0.0\r\nFILESIZE=3145728\r\n");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateOfferText});
  EXPECT_EQ(h.dialogs.calls[0].type, TMsgDlgType::Confirmation);
  EXPECT_EQ(h.dialogs.calls[0].buttons, TMsgDlgButtons::YesNo);
  // The check is recorded on the day the list is read, whatever the answer.
  EXPECT_EQ(LastCheck(), 45000);
  // The list is gone with the update engine.
  EXPECT_FALSE(h.files.FileExists(kListFile));
  EXPECT_FALSE(h.logic->UpdateCheck().Running());
  EXPECT_FALSE(h.logic->UpdateCheck().HasEngine());
  EXPECT_EQ(h.logic->UpdateCheck().UpdateFile(), "");

  ASSERT_EQ(h.logic->Queue().Count(), 1);
  const TDownload& package = h.logic->Queue().At(0);
  EXPECT_EQ(package.Flags, dfSelfUpdate);
  EXPECT_EQ(package.Client, 0);
  // The info carries FILESIZE in kilobytes: 3145728 / 1024 = 3072, which GetSize turns back into
  // 3145728. The same 3072 goes into the URL's size field.
  EXPECT_EQ(package.Info, "||Orbalune Download Manager update|0|3072|0");
  EXPECT_EQ(package.GetSize(), 3145728);
  EXPECT_EQ(package.Destination, kPackage);
  EXPECT_EQ(package.SubPath, "");
  EXPECT_EQ(package.VeskPath, "");
  // The stored URL has empty usr and pwd; the account is filled in only when the transfer starts,
  // as checked below.
  EXPECT_EQ(package.URL,
            "https://download.tarvenic.com/paid/?interface=simpleMachine"
            "&file=VeskInstallerFiles\\downloader%5Ffree.veskinstaller&usr=&pwd=&cd=&pc=0&size=3072");
  EXPECT_EQ(h.window.rows[0].Name, "Orbalune Download Manager update");
  // Queuing the package ran the due test, which found today's check.
  EXPECT_EQ(h.engines.made, 2);

  // When it starts, the engine gets the full request.
  h.Event(h.RunningId(), kTransferEnd, 1);
  h.Pump();
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->Flags, dfSelfUpdate);
  EXPECT_EQ(h.Engine().starts.back().first,
            BuildServiceUrl(UrlEncode(kUpdatePackageFile), "user", "secret", "", 0, 3072, false));
  EXPECT_EQ(h.Engine().starts.back().second, kPackage);
  // The item's own URL still holds no password after the start.
  EXPECT_EQ(h.logic->Current()->URL.find("secret"), std::string::npos);
  EXPECT_EQ(h.window.name, "Orbalune Download Manager update");
}

TEST_F(UpdateCheck, ADeclinedOfferQueuesNothingButIsRecorded) {
  h.Request("A");
  h.dialogs.answers = {mrNo};
  ListArrives("VESKDOWNLOAD.DLL=2.0\r\nFILESIZE=1000\r\n");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateOfferText});
  EXPECT_EQ(h.logic->Queue().Count(), 0);
  // Declining is recorded like accepting, so the silent check waits the full interval.
  EXPECT_EQ(LastCheck(), 45000);
  // No silent check until the recorded day is more than 15 days back.
  h.clock.date = 45015.0;
  // Exactly 15 days after the record: not due, so no new engine.
  h.Request("B");
  EXPECT_EQ(h.engines.made, 2);
  h.clock.date = 45015.5;
  // Half a day later it is due, and a third engine is made.
  h.Request("C");
  EXPECT_EQ(h.engines.made, 3);
}

TEST_F(UpdateCheck, AManualCheckWithANewerVersionShowsOnlyTheOffer) {
  // False asks for the user's check, which is Manual and answers in dialogs; true runs silently.
  h.logic->CheckForUpdates(false);
  EXPECT_TRUE(h.logic->UpdateCheck().Manual());
  h.dialogs.answers = {mrYes};
  // A newer program without FILESIZE: the offer is made and the package's size is 0.
  ListArrives("VESKDOWNLOADMANAGER.EXE=1.0.9.1\r\n");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateOfferText});
  // Nothing ran, so the package starts at once; its size is 0.
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->Info, "||Orbalune Download Manager update|0|0|0");
  EXPECT_EQ(h.Engine().starts.back().first,
            BuildServiceUrl(UrlEncode(kUpdatePackageFile), "user", "secret", "", 0, 0, false));
}

// With versions equal, both kinds of check record the day, delete the list and end; only the
// manual one shows a dialog.
TEST_F(UpdateCheck, NoNewVersionIsToldOnlyToTheUser) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "silent");
    THarness t;
    t.files.versions[THarness::kProgram] = "1.0.9.0";
    t.files.versions[kDll] = "1.0.0.0";
    t.clock.date = kDay;
    t.Create();
    if (manual)
      t.logic->CheckForUpdates(false);
    else
      t.Request("A");
    t.files.files[kListFile] = "VESKDOWNLOAD.DLL=1.0.0.0\r\nVESKDOWNLOADMANAGER.EXE=1.0.9\r\nFILESIZE=99\r\n";
    // Id 1 is the check's first transfer in a fresh harness.
    t.engines.updateEvents->EngineEvent(1, kTransferEnd, 1);
    t.Pump();
    EXPECT_EQ(t.settings.GetInt(kLastUpdateCheck), 45000);
    EXPECT_FALSE(t.files.FileExists(kListFile));
    EXPECT_FALSE(t.logic->UpdateCheck().Running());
    if (manual) {
      ASSERT_EQ(t.dialogs.calls.size(), 1u);
      EXPECT_EQ(t.dialogs.calls[0].text, "There is no new version of Orbalune Download Manager");
      EXPECT_EQ(t.dialogs.calls[0].type, TMsgDlgType::Information);
      EXPECT_EQ(t.dialogs.calls[0].buttons, TMsgDlgButtons::Ok);
    } else {
      EXPECT_TRUE(t.dialogs.calls.empty());
    }
  }
}

struct FailCase {
  const char* name;
  // Value of the end report; unlike a download's end, 2 does not count as success here.
  int32_t endValue;
  const char* list;  // nullptr: no file
  // Pads the list past kVersionListMax bytes so that reading it fails.
  bool tooBig;
  bool recorded;  // a version line was read
};

// Each failure runs manually and silently. The manual check shows the failure text and the silent
// one nothing. Both delete the list, end the check and queue no package. Only a list with a
// readable version line records the day, even when its size then fails.
TEST(UpdateCheckFailures, AFailedCheckSaysSoAndIsNotRecordedWithoutAVersion) {
  const FailCase cases[] = {
      {"transfer failed", 0, "VESKDOWNLOAD.DLL=9.0", false, false},
      {"end value 2 is no success", 2, "VESKDOWNLOAD.DLL=9.0", false, false},
      {"list file missing", 1, nullptr, false, false},
      {"list without a version", 1, "ERRCODE=403&ERRMSG=Invalid+user", false, false},
      {"list too big", 1, "VESKDOWNLOAD.DLL=9.0\r\n", true, false},
      {"newer version, size out of range", 1, "VESKDOWNLOAD.DLL=9.0\r\nFILESIZE=3000000000\r\n", false, true},
  };
  for (const FailCase& c : cases) {
    for (bool manual : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (manual ? ", manual" : ", silent"));
      THarness t;
      t.files.versions[THarness::kProgram] = "1.0.9.0";
      t.clock.date = kDay;
      // A record more than 15 days back makes the silent request's check due; it stays 44000 when
      // the failure is not recorded.
      t.settings.SetInt(kLastUpdateCheck, 44000);
      t.Create();
      if (manual)
        t.logic->CheckForUpdates(false);
      else
        t.Request("A");
      if (c.list) {
        std::string text = c.list;
        if (c.tooBig) text += std::string(kVersionListMax, ' ');
        t.files.files[kListFile] = text;
      }
      t.engines.updateEvents->EngineEvent(1, kTransferEnd, c.endValue);
      t.Pump();
      EXPECT_EQ(t.settings.GetInt(kLastUpdateCheck), c.recorded ? 45000 : 44000);
      EXPECT_FALSE(t.files.FileExists(kListFile));
      EXPECT_FALSE(t.logic->UpdateCheck().Running());
      EXPECT_EQ(t.logic->Queue().Count(), 0);  // no package
      if (manual) {
        ASSERT_EQ(t.dialogs.calls.size(), 1u);
        EXPECT_EQ(t.dialogs.calls[0].text, kUpdateCheckFailedText);
        EXPECT_EQ(t.dialogs.calls[0].type, TMsgDlgType::Error);
      } else {
        EXPECT_TRUE(t.dialogs.calls.empty());
      }
    }
  }
}

// A start the update engine refuses, a failed engine creation and an empty temporary folder each
// end a manual check at once with the failure dialog, leaving nothing running.
TEST_F(UpdateCheck, ARefusedStartOrNoEngineEndsTheCheckAtOnce) {
  // The update engine refuses its start: no end report will come.
  h.engines.prepare = [this](TFakeEngine& engine) { engine.refuseStarts = h.engines.made >= 1; };
  h.logic->CheckForUpdates(false);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateCheckFailedText});
  EXPECT_FALSE(h.logic->UpdateCheck().Running());
  EXPECT_FALSE(h.logic->UpdateCheck().HasEngine());
  EXPECT_EQ(h.logic->UpdateCheck().UpdateFile(), "");
  // The next check may run.
  h.engines.prepare = nullptr;
  // A silent check after the failed one runs and makes the third engine.
  h.logic->CheckForUpdates(true);
  EXPECT_TRUE(h.logic->UpdateCheck().Running());
  EXPECT_EQ(h.engines.made, 3);
  // End 0 finishes this check, so the next ones find none running.
  EndTransfer(0);

  // No engine object for the check, or no temporary folder.
  h.dialogs.calls.clear();
  // Engine creation fails, so made stays 3.
  h.engines.createOthers = false;
  h.logic->CheckForUpdates(false);
  h.engines.createOthers = true;
  // Without a temporary folder the check fails before any engine is made.
  h.files.tempDir = "";
  h.logic->CheckForUpdates(false);
  EXPECT_EQ(DialogTexts(), (std::vector<std::string>{kUpdateCheckFailedText, kUpdateCheckFailedText}));
  EXPECT_EQ(h.engines.made, 3);
  EXPECT_FALSE(h.logic->UpdateCheck().Running());
}

// Requests built from base URLs that read two ways (as a setting held them before such base URLs
// were refused) are refused before anything is sent: no engine for the version list, no offer of
// the package; a manual check says why.
TEST_F(UpdateCheck, NothingIsSentUnderABaseUrlThatReadsTwoWays) {
  // The service settings are set through a free function, so the defaults are kept here and put
  // back at the end for later tests.
  const TServiceSettings defaults = DefaultServiceSettings();
  const std::string twoWays = "https://download.example.com\\@evil.example/";
  SetServiceSettings({twoWays + "free/", defaults.PaidBaseUrl, "ANON"});
  // ReadRequestUrl refuses the list request built on this base and gives the reason shown to the
  // user.
  const TRequestUrl versionList = ReadRequestUrl(VersionListUrl("user", "secret"));
  ASSERT_FALSE(versionList.Accepted);
  const int32_t made = h.engines.made;
  // A silent and then a manual check: neither makes an engine, and only the manual one shows the
  // refusal.
  h.logic->CheckForUpdates(true);
  h.logic->CheckForUpdates(false);
  EXPECT_EQ(h.engines.made, made);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateAddressRefusedText + versionList.Reason + "."});
  EXPECT_FALSE(h.logic->UpdateCheck().Running());

  // The version list comes from a sound base URL; the package's would read two ways.
  SetServiceSettings({defaults.FreeBaseUrl, twoWays + "paid/", "ANON"});
  const TRequestUrl package = ReadRequestUrl(UpdatePackageRequest(3072));
  ASSERT_FALSE(package.Accepted);
  // The list is fetched and a newer version found, but the package request is refused before any
  // offer, so no question is asked, nothing is queued and no download starts; only the manual run
  // tells the user why.
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "manual");
    h.dialogs.calls.clear();
    h.dialogs.answers = {mrYes};
    h.logic->CheckForUpdates(silent);
    // Each run makes a new update engine, whose first start is the list request.
    ASSERT_EQ(UpdateEngine().starts.size(), 1u);
    ListArrives("VESKDOWNLOADMANAGER.EXE=1.1.0.0\r\nFILESIZE=3145728\r\n");
    EXPECT_EQ(DialogTexts(), silent ? std::vector<std::string>{}
                                    : std::vector<std::string>{kUpdateAddressRefusedText + package.Reason + "."});
    EXPECT_EQ(h.logic->Queue().Count(), 0);
    EXPECT_EQ(h.logic->Current(), nullptr);
    EXPECT_TRUE(h.Engine().starts.empty());
  }
  SetServiceSettings(defaults);
}

// An empty user name or password stops both the silent and the manual check with no dialog, no
// update engine and no recorded day.
TEST(UpdateCheckAccount, WithoutAnAccountNothingHappens) {
  for (const char* missing : {"user", "password"}) {
    SCOPED_TRACE(missing);
    THarness t;
    t.engines.prepare = [missing](TFakeEngine& engine) {
      (std::string(missing) == "user" ? engine.userName : engine.password) = "";
    };
    t.clock.date = kDay;
    t.Create();
    t.Request("A");
    // Only the download engine exists.
    EXPECT_EQ(t.engines.made, 1);
    EXPECT_TRUE(t.dialogs.calls.empty());
    t.logic->CheckForUpdates(false);
    EXPECT_EQ(t.engines.made, 1);
    EXPECT_TRUE(t.dialogs.calls.empty());
    EXPECT_FALSE(t.logic->UpdateCheck().Running());
    EXPECT_EQ(t.settings.GetInt(kLastUpdateCheck), 0);
  }
}

TEST_F(UpdateCheck, OneCheckAtATime) {
  h.Request("A");
  ASSERT_TRUE(h.logic->UpdateCheck().Running());
  EXPECT_FALSE(h.logic->UpdateCheck().Manual());
  // Another due request, and the user's command: no second transfer; the running check now
  // answers the user.
  h.Request("B");
  h.logic->CheckForUpdates(false);
  EXPECT_EQ(h.engines.made, 2);
  EXPECT_EQ(UpdateEngine().starts.size(), 1u);
  // The user's command turns the running silent check into a manual one, so its result will be
  // shown.
  EXPECT_TRUE(h.logic->UpdateCheck().Manual());

  // A second end report of the same transfer, and a request while the offer is open, change
  // nothing.
  h.files.files[kListFile] = "VESKDOWNLOADMANAGER.EXE=1.1\r\nFILESIZE=2048\r\n";
  h.engines.updateEvents->EngineEvent(1, kTransferEnd, 1);
  h.engines.updateEvents->EngineEvent(1, kTransferEnd, 1);
  // Both end reports post a message, but handling the second finds the check already finished.
  EXPECT_EQ(h.window.posted.size(), 2u);
  // Clearing the record makes a request during the open offer due, so the test shows that even a
  // due check does not start while the offer is open.
  h.settings.SetInt(kLastUpdateCheck, 0);
  // Runs while the offer dialog is open: a due request and a user check, neither of which starts a
  // second check.
  h.dialogs.whileOpen = [this] {
    h.Request("C");
    h.logic->CheckForUpdates(false);
  };
  h.dialogs.answers = {mrNo};
  h.Pump();
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kUpdateOfferText});
  EXPECT_EQ(h.engines.made, 2);
  EXPECT_FALSE(h.logic->UpdateCheck().Running());

  // Reports of an earlier check do not reach the next one.
  uint32_t oldSerial = h.logic->UpdateCheck().Serial();
  h.settings.SetInt(kLastUpdateCheck, 0);
  h.Request("D");
  ASSERT_TRUE(h.logic->UpdateCheck().Running());
  h.logic->HandlePrivateMessage(kMsgUpdateInfoReady, 1, static_cast<intptr_t>(oldSerial));
  EXPECT_TRUE(h.logic->UpdateCheck().Running());
  // Events of another transfer id are not this check's.
  h.engines.updateEvents->EngineEvent(99, kTransferEnd, 1);
  EXPECT_TRUE(h.window.posted.empty());
  // Still only the one offer dialog from before.
  EXPECT_EQ(h.dialogs.calls.size(), 1u);
}

// Destroy stops the timer and closes the stamp. It releases one engine before deleting the list
// file and another after it. The library is unloaded and the link released last.
TEST_F(UpdateCheck, TheWindowsEndReleasesTheCheckAndDeletesItsList) {
  h.Request("A");
  h.files.files[kListFile] = "partial";
  h.engines.updateEvents->EngineEvent(1, kTransferEnd, 1);
  ASSERT_EQ(h.window.posted.size(), 1u);
  h.log.clear();
  h.logic->Destroy();
  EXPECT_EQ(h.log, (TCallLog{"timer off", "closed stamp", "engine released", std::string("delete ") + kListFile,
                             "engine released", "library unloaded", "link released"}));
  // The end report that was already posted finds nothing, and nothing starts any more.
  h.Pump();
  // After Destroy a check shows no dialog and makes no engine.
  h.logic->CheckForUpdates(false);
  EXPECT_TRUE(h.dialogs.calls.empty());
  EXPECT_EQ(h.engines.made, 2);
}

TEST(UpdateCheckLoadFailure, NoCheckWithoutTheEngineLibrary) {
  THarness t;
  t.engines.loadResult = false;
  t.clock.date = kDay;
  t.Create();
  // Dialogs from creation are cleared first, so only the check's would count.
  t.dialogs.calls.clear();
  t.logic->CheckForUpdates(false);
  EXPECT_TRUE(t.dialogs.calls.empty());
  EXPECT_EQ(t.engines.made, 0);
}

// ---- Service URLs without the account in the clear ----

TEST(ServiceUrl, TheAccountIsFilledInAsTheRequestBuilderWritesIt) {
  // Accounts with spaces, reserved characters, blanks, an empty password and a byte above 0x7F;
  // WithAccount must encode each exactly as BuildServiceUrl does.
  const std::pair<const char*, const char*> accounts[] = {
      {"user", "secret"}, {"vesk user", "p&ss=w%rd+"}, {"   ", ""}, {" a", "b "}, {"\xE4", "-_~"}};
  for (int32_t sizeKB : {0, 3072}) {
    std::string stored = UpdatePackageUrl(sizeKB);
    // The stored package URL leaves usr and pwd empty for both sizes.
    EXPECT_NE(stored.find("&usr=&pwd=&"), std::string::npos) << stored;
    for (const auto& [user, pwd] : accounts) {
      SCOPED_TRACE(std::string(user) + "/" + pwd);
      EXPECT_EQ(WithAccount(stored, user, pwd),
                BuildServiceUrl(UrlEncode(kUpdatePackageFile), user, pwd, "", 0, sizeKB, false));
    }
  }
  // The version list URL takes the account directly and differs from the package call in its last
  // argument.
  EXPECT_EQ(VersionListUrl("vesk user", "p&ss"),
            BuildServiceUrl(UrlEncode(kVersionListFile), "vesk user", "p&ss", "", 0, 0, true));
}

// Every pwd= value in the query becomes ***** whatever the key's case. Empty values, other keys
// ending in pwd, and pwd= in the path stay as they are.
TEST(ServiceUrl, PasswordsAreMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/?interface=simpleMachine&file=f&usr=u&pwd=p%26ss&cd=&pc=0", "http://h/?interface=simpleMachine&file=f&usr=u&pwd=*****&cd=&pc=0"},
      {"http://h/?PWD=secret", "http://h/?PWD=*****"},
      {"http://h/?a=1&pwd=x&pwd=y", "http://h/?a=1&pwd=*****&pwd=*****"},
      {"http://h/?pwd=&a=1", "http://h/?pwd=&a=1"},
      {"http://h/?passwd=keep&xpwd=keep", "http://h/?passwd=keep&xpwd=keep"},
      {"http://h/pwd=path", "http://h/pwd=path"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(MaskPassword(url), masked) << url;
}

TEST(ServiceUrl, TheDiagnosticModeShowsAndCopiesNoPassword) {
  THarness t;
  // This proxy host turns on the URL diagnostic mode.
  t.engines.prepare = [](TFakeEngine& engine) { engine.proxyHost = "PlinKor"; };
  t.Create();
  TDownloadRequest request;
  request.URL = "https://service/paid/?interface=simpleMachine&file=x&usr=me&pwd=topsecret&cd=&pc=0&size=1";
  request.Destination = "C:\\Downloads\\x.bin";
  request.Info = InfoFor("x", 1);
  t.links.requests->ClientRequest(request);
  ASSERT_TRUE(t.logic->UrlDiagnosticMode());
  // The engine still gets the full URL with the password; only the shown and copied text is
  // masked.
  EXPECT_EQ(t.Engine().starts.back().first, request.URL);
  const std::string shown = "https://service/paid/?interface=simpleMachine&file=x&usr=me&pwd=*****&cd=&pc=0&size=1";
  EXPECT_EQ(t.window.name, shown);
  EXPECT_EQ(t.clipboard.text, shown);
}

}  // namespace
