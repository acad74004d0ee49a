// The manager as a process: killed while it runs, it leaves its stored queue in place, with the
// requests that arrived during the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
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
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof(temp), temp);
    folder_ = std::string(temp) + "VeskQueueProcess-" + std::to_string(GetCurrentProcessId()) + "\\";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(CopyFileA(WindowsPath(VESK_MANAGER_EXE).c_str(), (folder_ + "VeskDownloadManager.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WindowsPath(VESK_ENGINE_DLL).c_str(), (folder_ + "VeskDownload.dll").c_str(), FALSE));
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

  void StoreQueue(const std::vector<TRecord>& records) {
    TMySettings s(store_);
    s.Load();
    s.SetCount("Downloads", static_cast<int32_t>(records.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(records.size()); ++i) {
      const TRecord& r = records[static_cast<size_t>(i)];
      std::string name = r.info.substr(2, r.info.find('|', 2) - 2);
      s.SetStringItem("Downloads", "URL", i, Url(name));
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
    for (int i = 0; i < 200 && !IsManagerRunning(lastTime, window); ++i) Sleep(50);
    return window;
  }
  // Ends the manager as a crash or a kill would: no destruction runs.
  void KillManager() { manager_.reset(); }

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

}  // namespace
