// The main window's life: creation with and without the engine library, the leftovers of an
// earlier update, the stamp, and destruction in order with nothing touched afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fakes.h"

namespace {

// The three paths are built from the harness program folder: the engine library, its moved-aside
// copy, and the downloaded update package inside the Update folder.
const std::string kDll = std::string(THarness::kAppDir) + "VeskDownload.dll";
const std::string kRenamed = kDll + ".RENAMED";
const std::string kPackage = std::string(THarness::kAppDir) + "Update\\downloader.veskinstaller";

TEST(LifeCycle, CreationSetsUpEverything) {
  THarness h;
  h.files.versions[THarness::kProgram] = "1.0.9.0";
  h.settings.SetBool("Auto close", true);
  h.Create();
  EXPECT_EQ(h.window.caption, "Orbalune Download Manager");
  EXPECT_EQ(h.window.title, "Orbalune Download Manager");
  EXPECT_EQ(h.logic->AppDir(), THarness::kAppDir);
  EXPECT_EQ(h.logic->UpdateDir(), std::string(THarness::kAppDir) + "Update\\");
  EXPECT_EQ(h.logic->DllPath(), kDll);
  EXPECT_EQ(h.files.folders, std::vector<std::string>{std::string(THarness::kAppDir) + "Update\\"});
  EXPECT_EQ(h.engines.loadedPath, kDll);
  EXPECT_TRUE(h.logic->HasEngine());
  EXPECT_EQ(h.logic->UserName(), "user");
  EXPECT_EQ(h.logic->Password(), "secret");
  ASSERT_TRUE(h.logic->HasLink());
  // Link().stamps counts stamp writes. It is 1 right after Create and 2 after one TimerTick, so
  // the timer adds one stamp per tick.
  EXPECT_EQ(h.Link().stamps, 1);  // at once, not at the first tick
  EXPECT_TRUE(h.window.stampTimer);
  EXPECT_TRUE(h.logic->QueueExists());
  EXPECT_EQ(h.logic->State(), 0);
  EXPECT_EQ(h.window.name, "");
  EXPECT_EQ(h.window.progressText, "");
  EXPECT_TRUE(h.window.closeWhenDone);
  EXPECT_TRUE(h.logic->CloseWhenDone());
  EXPECT_EQ(h.logic->LastTextUpdate(), 0u);
  EXPECT_EQ(h.window.statusText[0], "version 1.0.9");
  EXPECT_EQ(h.window.buttons.CancelCaption, "Cancel");
  EXPECT_FALSE(h.window.buttons.CancelEnabled);
  EXPECT_FALSE(h.window.buttons.PauseVisible);
  EXPECT_FALSE(h.window.buttons.ProgressVisible);
  h.logic->TimerTick();
  EXPECT_EQ(h.Link().stamps, 2);
}

// Each case sets which files exist before Create and which must exist afterwards. In every case
// the package and the .RENAMED copy are gone and the library is present.
TEST(LifeCycle, LeftoversOfAnEarlierUpdate) {
  struct Case {
    const char* name;
    bool package, renamed, dll;
    bool packageAfter, renamedAfter, dllAfter;
  };
  const Case cases[] = {
      {"both leftovers", true, true, true, false, false, true},
      {"nothing left", false, false, true, false, false, true},
      // Without the library the moved-aside copy is the only one: it goes back.
      {"library missing", false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    THarness h;
    if (c.package) h.files.files[kPackage] = "zip";
    if (c.renamed) h.files.files[kRenamed] = "old dll";
    if (c.dll) h.files.files[kDll] = "dll";
    h.Create();
    EXPECT_EQ(h.files.FileExists(kPackage), c.packageAfter) << c.name;
    EXPECT_EQ(h.files.FileExists(kRenamed), c.renamedAfter) << c.name;
    EXPECT_EQ(h.files.FileExists(kDll), c.dllAfter) << c.name;
    // The leftovers are handled before the library is loaded.
    auto loaded = std::find(h.log.begin(), h.log.end(), "library loaded");
    ASSERT_NE(loaded, h.log.end());
    for (auto it = loaded; it != h.log.end(); ++it) EXPECT_EQ(it->find(".RENAMED"), std::string::npos) << *it;
    // When a moved-aside copy existed, some step was logged before the load, so "library loaded"
    // cannot be the first entry.
    if (c.renamed) {
      EXPECT_NE(loaded, h.log.begin()) << c.name;
    }
  }
}

TEST(LifeCycle, FailedEngineLoadSaysSoQuitsAndMakesNothing) {
  // A library that fails to load and one that loads but creates no engine object must end the same
  // way: one error dialog, one quit post, and no engine, link, queue or stamp timer.
  for (bool loadFails : {true, false}) {
    THarness h;
    h.engines.loadResult = !loadFails;
    h.engines.createResult = false;  // a library whose export makes no object
    h.Create();
    ASSERT_EQ(h.dialogs.calls.size(), 1u);
    EXPECT_EQ(h.dialogs.calls[0].text, "The Orbalune download manager failed to load a necessary file. Exiting...");
    EXPECT_EQ(h.dialogs.calls[0].type, TMsgDlgType::Error);
    EXPECT_EQ(h.dialogs.calls[0].buttons, TMsgDlgButtons::Ok);
    EXPECT_EQ(h.window.quitPosts, 1);
    EXPECT_FALSE(h.logic->HasEngine());
    EXPECT_FALSE(h.logic->HasLink());
    EXPECT_FALSE(h.logic->QueueExists());
    EXPECT_FALSE(h.window.stampTimer);
    // Without a link there is nothing to connect through, so the call reports false.
    EXPECT_FALSE(h.logic->ConnectStartClient(4242));
    h.log.clear();
    h.logic->Destroy();
    // Even after a failed start, Destroy still turns the timer off, closes the stamp and unloads
    // the library, but releases no engine or link, since none was made.
    EXPECT_EQ(h.log, (TCallLog{"timer off", "closed stamp", "library unloaded"}));
  }
}

TEST(LifeCycle, DestructionOrderAndNothingTouchedAfterwards) {
  THarness h;
  h.Create();
  h.Request("A");
  h.Request("B");
  h.Pump();  // the stored bounds posted at creation
  int32_t id = h.RunningId();
  h.log.clear();
  h.logic->Destroy();
  // The timer stops before the stamp closes, and the engine is released before its library is
  // unloaded. The link goes last.
  EXPECT_EQ(h.log, (TCallLog{"timer off", "closed stamp", "engine released", "library unloaded", "link released"}));
  EXPECT_TRUE(h.logic->Destroying());
  EXPECT_EQ(h.logic->Current(), nullptr);  // the running item is discarded
  EXPECT_EQ(h.logic->Queue().Count(), 0);
  // Late arrivals find nothing to act on.
  h.logic->EngineEvent(id, kTransferEnd, 1);
  h.logic->HandlePrivateMessage(kMsgDownloadEnded, 1, 0);
  h.logic->HandlePrivateMessage(kMsgResume, 0, 0);
  TDownloadRequest request;
  request.URL = "http://x/c";
  request.Destination = "C:\\c";
  request.Info = "||C|0|1|0";
  h.logic->ClientRequest(request);
  h.logic->TimerTick();
  EXPECT_EQ(h.logic->Queue().Count(), 0);
  EXPECT_TRUE(h.window.posted.empty());
  EXPECT_FALSE(h.logic->ConnectStartClient(4242));
}

TEST(LifeCycle, StartClientIsConnectedThroughTheLink) {
  THarness h;
  h.Create();
  EXPECT_TRUE(h.logic->ConnectStartClient(4242));
  EXPECT_EQ(h.Link().addedClients, std::vector<uint32_t>{4242});
  // A client id of 0 is refused even though a link exists.
  EXPECT_FALSE(h.logic->ConnectStartClient(0));
}

}  // namespace
