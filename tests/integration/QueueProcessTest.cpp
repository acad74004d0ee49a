// The manager as a process: killed while it runs, it leaves its stored queue in place, with the
// requests that arrived during the run; killed while it saves, it loses no waiting item.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProgramFolderCopy.h"
#include "ManagerWindow.h"
#include "app/QueuePersistence.h"
#include "app/StoredQueue.h"
#include "app/WindowMessages.h"
#include "link/LivenessStamp.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

struct TRecord {
  std::string info;
  int32_t status;
  bool operator==(const TRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRecord& r) {
  return out << "{" << r.info << ", " << r.status << "}";
}

class QueueProcess : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderCopy("VeskQueueProcess", folder_));
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    WriteLivenessStamp(true, nullptr);
  }
  void TearDown() override {
    manager_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    WriteLivenessStamp(true, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Requests for files nobody serves: each one ends in an error at once.
  static std::string Url(const std::string& name) { return "http://127.0.0.1:1/" + name; }
  static std::string Info(const std::string& name) { return "||" + name + "|0|1|0"; }
  static std::string NameOf(const std::string& info) { return info.substr(2, info.find('|', 2) - 2); }

  // The records as the earlier versions' settings store writes them.
  void StoreQueue(const std::vector<TRecord>& records, const std::string& server = "http://127.0.0.1:1/") {
    TMySettings s(store_);
    s.Load();
    s.SetCount("Downloads", static_cast<int32_t>(records.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(records.size()); ++i) {
      const TRecord& r = records[static_cast<size_t>(i)];
      std::string name = NameOf(r.info);
      s.SetStringItem("Downloads", "URL", i, server + name);
      s.SetStringItem("Downloads", "Destination", i, folder_ + name + ".bin");
      s.SetStringItem("Downloads", "Info", i, r.info);
      s.SetIntItem("Downloads", "Status", i, r.status);
    }
    s.Save();
  }
  std::vector<TRecord> Stored() {
    TMySettings s(store_);
    s.Load();
    std::vector<TRecord> records;
    for (int32_t i = 0; i < s.GetCount("Downloads"); ++i)
      records.push_back({s.GetStringItem("Downloads", "Info", i), s.GetIntItem("Downloads", "Status", i)});
    return records;
  }
  // Starts the manager and waits until its liveness stamp names its window.
  HWND StartManager() {
    manager_ = std::make_unique<TChild>(job_, folder_ + "VeskDownloadManager.exe", "");
    int32_t lastTime = 0;
    HWND window = nullptr;
    for (int i = 0; i < 1000 && !IsManagerRunning(lastTime, window); ++i) Sleep(10);
    return window;
  }
  // Ends the manager as a crash or a kill would: no destruction runs.
  void KillManager() { manager_.reset(); }

  // The stored records as a start reads them, and how many record keys there are (copies above
  // the count included).
  // Whether a save left its journal: it was killed between the journal and the end of its writes.
  bool JournalLeft() {
    TReadResult opened = TReadResult::Missing;
    auto list = store_.OpenKey(kHkeyCurrentUser, std::string(kProgramSettingsKey) + "\\Downloads", opened);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    return list && list->ReadValue("Journal", type, data) == TReadResult::Found;
  }

  // What a start reads (it completes a journal first), and how many record keys are stored then.
  std::pair<std::vector<TQueueRecord>, uint32_t> RawStore() {
    TStoredQueue stored(store_, kHkeyCurrentUser, std::string(kProgramSettingsKey) + "\\Downloads");
    std::vector<TQueueRecord> records = stored.Read();
    uint32_t keys = 0;
    TReadResult opened = TReadResult::Missing;
    if (auto list = store_.OpenKey(kHkeyCurrentUser, std::string(kProgramSettingsKey) + "\\Downloads", opened))
      keys = list->SubKeyCount();
    return {records, keys};
  }

  TJob job_;
  TRegistryStore store_;
  std::string folder_;
  std::unique_ptr<TChild> manager_;
};

TEST_F(QueueProcess, AKilledManagerKeepsTheStoredQueue) {
  const std::vector<TRecord> queue{{Info("A"), 0}, {Info("B"), 0}, {Info("C"), 2}};
  StoreQueue(queue);
  ASSERT_NE(StartManager(), nullptr);
  // Running, the manager has read the queue and left it stored.
  Sleep(300);
  EXPECT_EQ(Stored(), queue);
  KillManager();
  EXPECT_EQ(Stored(), queue);
}

TEST_F(QueueProcess, ARequestDuringTheRunIsStoredBeforeTheManagerIsKilled) {
  StoreQueue({{Info("A"), 0}});
  ASSERT_NE(StartManager(), nullptr);
  // The request starts the waiting A; both fail at once, and the list keeps them as errors.
  TChild client(job_, WindowsPath(VESK_CLIENT_EXE),
                "--url " + Url("D") + " --dest \"" + folder_ + "D.bin\" --info \"" + Info("D") + "\" --timeout 2000");
  int exitCode = client.WaitExit(10000);
  EXPECT_TRUE(exitCode == 0 || exitCode == 3) << client.Output();  // done, or no finished notice
  std::vector<TRecord> expected{{Info("A"), 2}, {Info("D"), 2}};
  std::vector<TRecord> stored;
  for (int i = 0; i < 100 && (stored = Stored()) != expected; ++i) Sleep(100);
  EXPECT_EQ(stored, expected) << client.Output();
  KillManager();
  EXPECT_EQ(Stored(), expected);
}

// A server that takes connections and never answers: a transfer to it runs until it is stopped.
class TSilentServer {
public:
  TSilentServer() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(socket_, SOMAXCONN) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~TSilentServer() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  int Port() const { return port_; }

private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// The close asks whether the running item comes back next time: Yes puts it behind the waiting
// ones (every waiting record moves), No lets it go (every record moves up). The save after the
// answer is cut short by a kill at moments spread over it; each restart must find exactly the queue
// of the last whole save or of the cut one, every record whole, and show it.
TEST_F(QueueProcess, AKillAtAnyMomentOfASaveLosesNoWaitingItem) {
  TSilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string server = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  std::vector<TRecord> initial;
  std::vector<std::string> waiting;
  std::set<std::string> ended;
  // What the next start must show as waiting, and what it may show besides (an item let go).
  for (int i = 0; i < 180; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "W%03d", i);
    waiting.push_back(name);
    initial.push_back({Info(name), 0});
  }
  for (int i = 0; i < 20; ++i) {
    std::string name = "E" + std::to_string(i);
    ended.insert(name);
    initial.push_back({Info(name), 2});
  }
  StoreQueue(initial, server);
  std::set<std::string> required(waiting.begin(), waiting.end()), allowed = required;

  constexpr int kKillsInside = 50;
  constexpr int kMostRounds = 150;
  int inside = 0;
  int rounds = 0;
  double saveMs = 0;
  // Where the writing lies after the press, as the kills so far found it: a kill that changed
  // nothing came too early, one that found the save done too late.
  double earliest = 0, latest = 0;
  auto started = std::chrono::steady_clock::now();
  auto stored = RawStore();
  for (int round = 0; round < kMostRounds && inside < kKillsInside; ++round, ++rounds) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NE(StartManager(), nullptr);
    TManagerWindow manager;
    ASSERT_TRUE(FindManager(manager));
    // The queue as this start read it: each waiting item that may be there once, every ended one.
    std::vector<std::string> shown;
    std::vector<std::string> shownWaiting;
    std::multiset<std::string> shownEnded;
    for (const auto& item : ReadStoredQueue(stored.first)) {
      const std::string name = NameOf(item->Info);
      shown.push_back(name);
      if (item->Status == 0)
        shownWaiting.push_back(name);
      else
        shownEnded.insert(name);
    }
    // The window shows what a start reads from the store, which the checks below read directly;
    // its rows are compared now and then, as reading them all from outside takes a while.
    TWindowState state;
    std::string error;
    // The window answers before the list is read: the rows come when it is, all at once.
    for (int tries = 0; tries < 300; ++tries) {
      ASSERT_TRUE(ReadWindowState(manager, round % 25 == 0, state, error)) << error;
      if (state.RowCount != 0 || shown.empty()) break;
      Sleep(20);
    }
    EXPECT_EQ(state.RowCount, static_cast<int32_t>(shown.size()));
    for (size_t i = 0; i < state.Rows.size() && i < shown.size(); ++i) EXPECT_EQ(state.Rows[i].Name, shown[i]);
    std::set<std::string> unique(shownWaiting.begin(), shownWaiting.end());
    EXPECT_EQ(unique.size(), shownWaiting.size()) << "a waiting item shown twice";
    for (const std::string& name : required) EXPECT_TRUE(unique.count(name)) << name << " is lost";
    for (const std::string& name : unique) EXPECT_TRUE(allowed.count(name)) << name << " was never queued";
    // The ended items do not move in these saves: none is lost either.
    EXPECT_EQ(shownEnded, std::multiset<std::string>(ended.begin(), ended.end()));
    if (HasFailure()) return;
    waiting = shownWaiting;

    // Nothing is written between a start and the close: the running item was stored first already.
    const auto before = stored;
    // The first waiting item runs, against a server that never answers; then the window closes.
    bool keep = round % 2 == 0;
    ASSERT_TRUE(PostMessageA(manager.Main, kMsgResume, 0, 0));
    ASSERT_TRUE(PostMessageA(manager.Main, WM_CLOSE, 0, 0));
    HWND dialog = nullptr;
    for (int i = 0; i < 500 && !dialog; ++i) {
      dialog = FindDialog(manager.ProcessId, "interrupted");
      if (!dialog) Sleep(10);
    }
    ASSERT_NE(dialog, nullptr) << "no close question";
    std::vector<std::string> next(waiting.begin() + 1, waiting.end());
    if (keep) next.push_back(waiting.front());
    allowed = std::set<std::string>(waiting.begin(), waiting.end());
    required = std::set<std::string>(next.begin(), next.end());
    RegDeleteKeyValueA(HKEY_CURRENT_USER, (std::string(kProgramSettingsKey) + "\\Window").c_str(), "State");
    const auto pressed = std::chrono::steady_clock::now();
    double killMs = 0;
    ASSERT_TRUE(PressButton(dialog, keep ? "&Yes" : "&No"));
    if (round == 0) {
      // The first save runs to its end, which "Window\State" marks, to learn how long one takes.
      TRegistryStore registry;
      for (int i = 0; i < 3000; ++i) {
        TReadResult opened = TReadResult::Missing;
        auto key = registry.OpenKey(kHkeyCurrentUser, std::string(kProgramSettingsKey) + "\\Window", opened);
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (key && key->ReadValue("State", type, data) == TReadResult::Found) break;
        Sleep(1);
      }
      saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
      latest = saveMs;
    } else {
      // Spread over the writing, in an order that fills the gaps evenly.
      const double fraction = std::fmod(round * 0.6180339887, 1.0);
      killMs = earliest + fraction * (latest - earliest);
      Sleep(static_cast<DWORD>(killMs));
    }
    KillManager();
    WriteLivenessStamp(true, nullptr);
    // The kill fell inside the save when the save's journal is left. Either way a start finds the
    // old queue or the new one exactly, every record whole: the new one is the old records in the
    // order of the answer.
    const bool journalLeft = JournalLeft();
    if (journalLeft) ++inside;
    std::vector<TQueueRecord> nextRecords;
    for (const std::string& name : next)
      for (const TQueueRecord& r : before.first)
        if (r.Status == 0 && NameOf(r.Info) == name) nextRecords.push_back(r);
    for (const TQueueRecord& r : before.first)
      if (r.Status != 0) nextRecords.push_back(r);
    const auto after = RawStore();
    stored = after;
    EXPECT_TRUE(after.first == before.first || after.first == nextRecords)
        << "a start finds neither the old queue nor the new one, kill " << killMs << " ms after the answer";
    const bool whole = !journalLeft && after.first == nextRecords && after.second == nextRecords.size();
    // Narrowed with some room, as one save may start or end later than another.
    if (round > 0 && !journalLeft && after == before) earliest = std::max(earliest, 0.7 * killMs);
    if (round > 0 && whole) latest = std::max(earliest + 10, std::min(latest, 1.2 * killMs));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("a save of %zu records took %.0f ms; %d of %d kills fell inside a save, between %.0f and %.0f ms "
              "after the answer; %.1f s in all\n",
              waiting.size() + ended.size(), saveMs, inside, rounds - 1, earliest, latest, seconds);
  EXPECT_GE(inside, kKillsInside);
}

}  // namespace
