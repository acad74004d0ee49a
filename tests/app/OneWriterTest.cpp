// One writer per stored list, a count that cannot be taken as it is, a start that reads only the
// records that exist and shows the list when it is read, and settings that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "FailingReadStore.h"
#include "MemoryStore.h"
#include "StoredQueueRun.h"
#include "app/QueueStore.h"
#include "app/StoredQueue.h"

namespace {

std::string ListPath(const TBackend& backend) { return backend.Key + "\\Downloads"; }

// Every key and value below Path, with its type and bytes.
using TDump = std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>>;
void DumpInto(TSettingsStore& store, TRegRoot root, const std::string& path, TDump& dump) {
  dump[path + "\\"] = {};
  for (const std::string& name : ValuesOf(store, root, path)) {
    TRawValue v = GetRaw(store, root, path, name);
    dump[path + "|" + name] = {v.Type, v.Data};
  }
  for (const std::string& sub : SubKeysOf(store, root, path)) DumpInto(store, root, path + "\\" + sub, dump);
}
TDump Dump(TBackend& backend) {
  TDump dump;
  DumpInto(backend.Store(), backend.Root, ListPath(backend), dump);
  return dump;
}

size_t Notices(const THarness& h, const char* text) {
  return static_cast<size_t>(std::count_if(h.dialogs.calls.begin(), h.dialogs.calls.end(), [&](const TDialogCall& c) {
    return c.text.find(text) != std::string::npos;
  }));
}

struct TCountCase {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> data;
};

// A count of another type or beyond what a list holds is a list that cannot be read: the start
// says so, and a start and a close (with a request and a change in between) leave every stored
// byte as it was.
TEST(StoredCount, OfAnotherTypeOrOutOfRangeLeavesEveryRecordAsStored) {
  const TCountCase cases[] = {
      {"text \"7\"", kRegSz, Bytes("7")},
      {"binary", kRegBinary, {4, 0, 0, 0}},
      {"64-bit", kRegQword, {4, 0, 0, 0, 0, 0, 0, 0}},
      {"0xFFFFFFFF", kRegDword, DwordBytes(0xFFFFFFFFu)},
      {"65,537", kRegDword, DwordBytes(65537)},
  };
  for (const std::string& backendName : BackendNames()) {
    for (const TCountCase& c : cases) {
      const std::string where = backendName + ", Count as " + c.name;
      std::unique_ptr<TBackend> backend = MakeBackend(backendName);
      Store(*backend, {Waiting("A"), Waiting("B"), Waiting("C", dsFinished), Waiting("D")});
      PutRaw(backend->Store(), backend->Root, ListPath(*backend), "Count", c.type, c.data);
      const TDump before = Dump(*backend);
      {
        TRun run(*backend);
        run.h.Pump();
        EXPECT_EQ(Notices(run.h, kQueueUnreadableText), 1u) << where;
        EXPECT_TRUE(!run.h.dialogs.calls.empty() && run.h.dialogs.calls[0].text.find("\"Count\"") != std::string::npos)
            << where;
        EXPECT_FALSE(run.Logic().SavesQueue()) << where;
        run.Request("Z");
        run.Ticks(5000);
        run.Logic().Destroy();
      }
      EXPECT_EQ(Dump(*backend), before) << where;
    }
  }
}

// Count 65,536 with three records: the start opens the three, not 65,536 absent subkeys.
TEST(StoredCount, AStartOpensTheRecordsThatExistOnly) {
  for (const std::string& backendName : BackendNames()) {
    std::unique_ptr<TBackend> inner = MakeBackend(backendName);
    Store(*inner, {Waiting("A"), Waiting("B", dsFinished), Waiting("C")});
    PutDword(inner->Store(), inner->Root, ListPath(*inner), "Count", static_cast<uint32_t>(kMaxStoredRecords));
    TFailingReadBackend watched(*inner);
    TStoredQueue reader(watched.Store(), watched.Root, ListPath(watched));
    const std::vector<TQueueRecord> records = reader.Read();
    EXPECT_EQ(records.size(), 3u) << backendName;
    EXPECT_TRUE(reader.Unreadable().empty()) << backendName << ": " << reader.Unreadable();
    const auto opens = std::count_if(watched.store.Points.begin(), watched.store.Points.end(),
                                     [](const std::string& p) { return p.rfind("open ", 0) == 0; });
    EXPECT_LE(opens, 4) << backendName << ": the list's key and its three records";
  }
}

// Two stores of the program on one list: the one that read first writes; the other writes nothing,
// even after the first has gone (its view may be stale), until a new one reads.
TEST(OneWriter, ASecondStoreOnTheSameListWritesNothing) {
  for (const std::string& backendName : BackendNames()) {
    std::unique_ptr<TBackend> backend = MakeBackend(backendName);
    Store(*backend, {Waiting("A"), Waiting("B")});
    TMySettings firstSettings(backend->Store(), backend->Root, backend->Key);
    TMySettings secondSettings(backend->Store(), backend->Root, backend->Key);
    auto first = std::make_unique<TQueueStore>(firstSettings, false);
    TQueueStore second(secondSettings, false);
    first->Read();
    second.Read();
    EXPECT_TRUE(first->WriteRefusal().empty()) << backendName;
    EXPECT_FALSE(second.WriteRefusal().empty()) << backendName;
    const std::vector<TQueueRecord> x{{"http://127.0.0.1/X", DestinationFor("X"), InfoFor("X", 100), "", 0, 0, "", "", 0}};
    const TDump before = Dump(*backend);
    EXPECT_THROW(second.WriteNow(x), ESettingsError) << backendName;
    EXPECT_EQ(Dump(*backend), before) << backendName << ": the refused store wrote";
    const std::vector<TQueueRecord> y{{"http://127.0.0.1/Y", DestinationFor("Y"), InfoFor("Y", 100), "", 0, 0, "", "", 0}};
    EXPECT_NO_THROW(first->WriteNow(y)) << backendName;
    first.reset();
    EXPECT_THROW(second.WriteNow(x), ESettingsError) << backendName << ": refused once, refused for good";
    TMySettings thirdSettings(backend->Store(), backend->Root, backend->Key);
    TQueueStore third(thirdSettings, false);
    EXPECT_EQ(third.Read(), y) << backendName;
    EXPECT_TRUE(third.WriteRefusal().empty()) << backendName << ": the first one's lock went with it";
  }
}

// Two managers' logic on one list: the second says so once, offers no restart next time, and
// leaves the first one's saves alone.
TEST(OneWriter, TheSecondControllerSavesNothingOfTheList) {
  std::unique_ptr<TBackend> backend = MakeBackend("Memory");
  Store(*backend, {Waiting("A"), Waiting("B"), Waiting("C")});
  TRun first(*backend);
  TRun second(*backend);
  second.h.Pump();
  EXPECT_EQ(Notices(second.h, kQueueRefusedText), 1u);
  EXPECT_TRUE(first.Logic().SavesQueue());
  EXPECT_FALSE(second.Logic().SavesQueue());
  first.Request("Y");
  first.Ticks(5000);
  second.Request("X");
  second.Ticks(5000);
  ASSERT_NE(second.Logic().Current(), nullptr);
  second.h.dialogs.calls.clear();
  second.h.dialogs.answers.push_back(mrNo);
  EXPECT_FALSE(second.Logic().CloseQuery()) << "No keeps the window open";
  ASSERT_EQ(second.h.dialogs.calls.size(), 1u);
  EXPECT_EQ(second.h.dialogs.calls[0].text, kCloseUnsavedQueryText);
  EXPECT_EQ(second.h.dialogs.calls[0].buttons, TMsgDlgButtons::YesNo);
  second.Logic().Destroy();
  // The first one's running A goes with its window (no close question here).
  const std::vector<TKept> firstQueue = Kept(first.Logic().Queue());
  first.Logic().Destroy();
  EXPECT_EQ(Stored(*backend), firstQueue);
}

// A store whose list stays closed until the test opens it: a start that reads a long list.
class TGateStore final : public TSettingsStore {
public:
  TGateStore(TSettingsStore& inner, std::string listPath) : inner_(inner), listPath_(std::move(listPath)) {}
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }
  std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) override {
    if (path == listPath_) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return open_; });
    }
    return inner_.OpenKey(root, path, result);
  }
  std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++writes;
    return inner_.CreateKey(root, path);
  }
  int writes = 0;

private:
  TSettingsStore& inner_;
  std::string listPath_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

// A start over a gated list with the program's background store, and a request during the read.
class StartedList : public ::testing::Test {
protected:
  // A test that failed before it opened the list must not leave the worker waiting forever.
  ~StartedList() override { gate.Open(); }
  void Start(const std::vector<TKept>& stored) {
    Store(*backend, stored);
    TMainWindowServices services{h.engines, h.links,  h.clock,  h.dialogs, h.files,  h.clipboard, h.shell,
                                 settings,  h.window, h.window, h.window,  h.window, h.window,    &queueStore};
    h.logic = std::make_unique<TDownloadController>(services, THarness::kProgram);
    h.logic->Create();
    h.Request("X");
  }
  std::unique_ptr<TBackend> backend = MakeBackend("Memory");
  TGateStore gate{backend->Store(), ListPath(*backend)};
  TMySettings settings{gate, backend->Root, backend->Key};
  TQueueStore queueStore{settings, true};
  THarness h;
};

// The list is read on the store's worker: the window answers meanwhile, nothing is saved over the
// list, and the requests that come go behind it when it shows, whole.
TEST_F(StartedList, RequestsDuringTheReadGoBehindTheStoredList) {
  Start({Waiting("A"), Waiting("B"), Waiting("C", dsFinished)});
  EXPECT_TRUE(h.logic->HasLink()) << "the window answers clients before the list is read";
  EXPECT_FALSE(h.logic->QueueLoaded());
  for (int i = 0; i < 20; ++i) {
    h.clock.now += 250;
    h.logic->TimerTick();
  }
  EXPECT_EQ(h.logic->Queue().Count(), 0) << "nothing shows before the list is read";
  EXPECT_EQ(h.logic->Current(), nullptr) << "nothing starts before the list is read";
  EXPECT_EQ(gate.writes, 0) << "nothing is saved before the list is read";
  gate.Open();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!queueStore.ReadDone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(queueStore.ReadDone()) << "the read did not end within 30 s";
  h.clock.now += 250;
  h.logic->TimerTick();
  ASSERT_TRUE(h.logic->QueueLoaded());
  // A starts (the request's start), X waits behind B, C stays ended.
  ASSERT_NE(h.logic->Current(), nullptr);
  EXPECT_EQ(h.logic->Current()->URL, "http://127.0.0.1/A");
  std::vector<std::string> urls;
  for (int32_t i = 0; i < h.logic->Queue().Count(); ++i) urls.push_back(h.logic->Queue().At(i).URL);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1/B", "http://127.0.0.1/X", "http://127.0.0.1/C"}));
  h.logic->Destroy();
  const std::vector<TKept> stored = Stored(*backend);
  ASSERT_EQ(stored.size(), 3u) << "the running A goes with the window";
  EXPECT_EQ(stored[1].url, "http://127.0.0.1/X");
}

// A close while the list is still being read waits for it and saves it whole.
TEST_F(StartedList, ACloseDuringTheReadSavesTheWholeList) {
  Start({Waiting("A"), Waiting("B")});
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.Open();
  });
  h.logic->Destroy();
  opener.join();
  const std::vector<TKept> stored = Stored(*backend);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2].url, "http://127.0.0.1/X");
  EXPECT_EQ(stored[2].status, dsQueued);
}

struct TSettingCase {
  const char* setting;  // as declared
  const char* key;      // below the program's key
  const char* value;
  std::function<void(TRun&)> change;
  uint32_t stored;     // what the change stores
  uint32_t unchanged;  // what stays stored without it
};

// A setting that cannot be read is named in the start's box and kept as stored, unless the user
// changes it in that run: then the change is saved.
TEST(UnreadSettings, AreNamedAndAChangeToThemIsSaved) {
  const TSettingCase cases[] = {
      {"Add completed", "", "Add completed", [](TRun& r) { r.Logic().AddCompletedClick(true); }, 1, 5},
      {"Auto close", "", "Auto close", [](TRun& r) { r.Logic().AutoCloseClick(true); }, 1, 5},
      // The placement the window has at its close is where the user left it: it is stored at
      // every close (unmoved, the window has the default left edge 100).
      {"Window\\Left", "\\Window", "Left", [](TRun& r) { r.h.window.bounds = {77, 100, 340, 375}; }, 77, 100},
  };
  for (const TSettingCase& c : cases) {
    for (const bool change : {false, true}) {
      const std::string where = std::string(c.setting) + (change ? ", changed" : ", left alone");
      std::unique_ptr<TBackend> inner = MakeBackend("Memory");
      Store(*inner, {Waiting("A")});
      const std::string key = inner->Key + c.key;
      PutDword(inner->Store(), inner->Root, key, c.value, 5);
      TFailingReadBackend failing(*inner);
      failing.store.FailAt("read " + RootName(inner->Root) + "\\" + key + "|" + c.value, false);
      {
        TRun run(failing);
        run.h.Pump();
        ASSERT_EQ(run.h.dialogs.calls.size(), 1u) << where;
        EXPECT_NE(run.h.dialogs.calls[0].text.find(kSettingsUnreadableText), std::string::npos) << where;
        EXPECT_NE(run.h.dialogs.calls[0].text.find(std::string("\"") + c.setting + "\""), std::string::npos)
            << where << ": " << run.h.dialogs.calls[0].text;
        EXPECT_TRUE(run.Logic().SavesQueue()) << where << ": the list itself was read";
        if (change) c.change(run);
        run.Logic().Destroy();
      }
      const TRawValue v = GetRaw(inner->Store(), inner->Root, key, c.value);
      EXPECT_EQ(v.Data, DwordBytes(change ? c.stored : c.unchanged)) << where;
    }
  }
}

}  // namespace
