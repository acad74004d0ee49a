// One manager per user, as processes: a manager that is still reading a long stored list is
// started again with a client window, at moments spread over its start; every later start hands
// its client over and ends, also while the liveness stamp cannot be read, and the list is whole
// after the close.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProgramFolderCopy.h"
#include "base/KernelHandles.h"
#include "app/StoredQueue.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"
#include "settings/MySettings.h"
#include "settings/RegistryStore.h"

namespace {

constexpr int kStoredDownloads = 3000;
// The program is started four times, each with a client window of its own.
constexpr int kStarts = 4;
const std::string kListPath = std::string(kProgramSettingsKey) + "\\Downloads";

// A client's window: it counts the connect replies and keeps the manager that sent the last.
struct TClientWindow {
  HWND hwnd = nullptr;
  std::atomic<int> connected{0};
  std::atomic<HWND> manager{nullptr};
};

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* client = reinterpret_cast<TClientWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (client && msg == VeskD_MC_Connected) {
    ++client->connected;
    client->manager = WindowFromParam(wParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The clients' windows live on a thread that does nothing but handle their messages, so that a
// manager's reply never finds them busy: a manager gives up on a client that has not looked at
// its queue for five seconds, and starting a program can take that long on a loaded machine.
class TClientThread {
public:
  explicit TClientThread(std::vector<std::unique_ptr<TClientWindow>>& clients) : clients_(clients) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
      for (auto& c : clients_) {
        c->hwnd = CreateWindowA("VeskSingleManagerClient", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(c->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c.get()));
      }
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      id_ = GetCurrentThreadId();
      ready.set_value();
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      for (auto& c : clients_)
        if (c->hwnd) DestroyWindow(c->hwnd);
    });
    ready.get_future().wait();
  }
  ~TClientThread() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    thread_.join();
  }

private:
  std::vector<std::unique_ptr<TClientWindow>>& clients_;
  std::thread thread_;
  DWORD id_ = 0;
};

class SingleManager : public ::testing::Test {
protected:
  void SetUp() override {
    LinkStartUp();
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderCopy("VeskSingleManager", folder_));
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    WriteLivenessStamp(true, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskSingleManagerClient";
    RegisterClassA(&wc);
    for (int i = 0; i < kStarts; ++i) clients_.push_back(std::make_unique<TClientWindow>());
    clientThread_ = std::make_unique<TClientThread>(clients_);
    for (auto& c : clients_) ASSERT_NE(c->hwnd, nullptr);
    // The list: finished downloads, as a user who keeps them in the list has it.
    std::vector<TQueueRecord> records;
    for (int i = 0; i < kStoredDownloads; ++i) {
      const std::string name = "F" + std::to_string(i);
      records.push_back({"http://127.0.0.1:1/" + name, folder_ + name + ".bin", "||" + name + "|0|1|0", "", 0, 4, "",
                         "", 0});
    }
    TStoredQueue writer(store_, kHkeyCurrentUser, kListPath);
    writer.Read();
    ASSERT_TRUE(writer.Write(records));
    stored_ = TStoredQueue(store_, kHkeyCurrentUser, kListPath).Read();
    ASSERT_EQ(stored_.size(), static_cast<size_t>(kStoredDownloads));
  }
  void TearDown() override {
    starts_.clear();
    clientThread_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramSettingsKey);
    WriteLivenessStamp(true, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Starts the program with the next client window.
  void StartWithClient() {
    const std::string args = "-HANDLE " + std::to_string(WindowValue(clients_[starts_.size()]->hwnd));
    starts_.push_back(std::make_unique<TChild>(job_, folder_ + "VeskDownloadManager.exe", args));
  }
  // Handles this thread's messages for Ms.
  static void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
  }
  bool Running(size_t i) { return WaitForSingleObject(OpenedProcess(i), 0) == WAIT_TIMEOUT; }
  HANDLE OpenedProcess(size_t i) {
    handles_.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, starts_[i]->ProcessId()));
    return handles_.back().Get();
  }
  // Starts the program four times (at 0, 0.2, 1 and 3 s) and checks that one manager serves all
  // four clients and keeps the whole list. During is called between the starts.
  void StartFourTimes(const std::function<void()>& whileStarting) {
    const DWORD at[kStarts] = {0, 200, 1000, 3000};
    const DWORD begin = GetTickCount();
    for (DWORD when : at) {
      while (GetTickCount() - begin < when) Pump(10);
      StartWithClient();
      if (whileStarting) whileStarting();
    }
    // The later starts end once they have handed over (each waits at most a minute).
    for (size_t i = 1; i < starts_.size(); ++i) {
      const DWORD until = GetTickCount() + 90000;
      while (Running(i) && GetTickCount() < until) Pump(50);
      EXPECT_FALSE(Running(i)) << "start " << i << " still runs: two managers";
    }
    ASSERT_TRUE(Running(0)) << "the first manager ended";
    // Each client hears from the one manager.
    const DWORD until = GetTickCount() + 60000;
    auto allConnected = [&] {
      for (auto& c : clients_)
        if (c->connected == 0) return false;
      return true;
    };
    while (!allConnected() && GetTickCount() < until) Pump(50);
    HWND manager = clients_[0]->manager.load();
    ASSERT_NE(manager, nullptr) << "the first client was never connected";
    DWORD managerProcess = 0;
    GetWindowThreadProcessId(manager, &managerProcess);
    EXPECT_EQ(managerProcess, starts_[0]->ProcessId());
    for (size_t i = 0; i < clients_.size(); ++i) {
      EXPECT_EQ(clients_[i]->connected.load(), 1) << "client " << i;
      EXPECT_EQ(clients_[i]->manager.load(), manager) << "client " << i;
    }
    // The close saves the list: it is whole.
    PostMessageA(manager, WM_CLOSE, 0, 0);
    const DWORD closeUntil = GetTickCount() + 60000;
    while (Running(0) && GetTickCount() < closeUntil) Pump(50);
    ASSERT_FALSE(Running(0)) << "the manager did not end within 60 s of its close";
    EXPECT_EQ(TStoredQueue(store_, kHkeyCurrentUser, kListPath).Read(), stored_);
  }

  TJob job_;
  TRegistryStore store_;
  std::string folder_;
  std::vector<TQueueRecord> stored_;
  std::vector<std::unique_ptr<TClientWindow>> clients_;
  std::unique_ptr<TClientThread> clientThread_;
  std::vector<std::unique_ptr<TChild>> starts_;
  std::vector<UniqueKernelHandle> handles_;
};

TEST_F(SingleManager, EveryLaterStartHandsItsClientOver) { StartFourTimes({}); }

// The stamp's values are replaced by texts over and over while the later starts run, so that
// their reads of it fail: a read that fails is no verdict that no manager runs.
TEST_F(SingleManager, AStampThatCannotBeReadMakesNoSecondManager) {
  std::atomic<bool> stop{false};
  std::thread spoiler;
  StartFourTimes([&] {
    if (spoiler.joinable()) return;
    spoiler = std::thread([&] {
      const DWORD until = GetTickCount() + 4500;
      while (!stop && GetTickCount() < until) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kStampKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
          RegSetValueExA(key, kStampTimeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
          RegSetValueExA(key, kStampHandleValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
          RegCloseKey(key);
        }
        Sleep(5);
      }
    });
  });
  stop = true;
  spoiler.join();
}

}  // namespace
