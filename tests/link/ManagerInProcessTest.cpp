// The link object inside one process: held-back messages, refused targets, taken block names.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/Exception.h"
#include "base/KernelHandles.h"
#include "base/Registry.h"
#include "link/DownloadManager.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

namespace {

// One registered message as the Recorder saw it.
struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A message-only window that records the link's messages it receives.
class Recorder {
public:
  // The Recorder passes itself as the creation parameter, which Proc stores at WM_NCCREATE and
  // reads back for every later message.
  Recorder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskLinkTestRecorder";
    // Fails for every Recorder after the first, but the class stays registered, so the window
    // below is still created.
    RegisterClassA(&wc);
    wnd_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
  }
  // Destroying the window makes its handle invalid, which SendsOnlyToExistingWindows relies on.
  ~Recorder() { DestroyWindow(wnd_); }
  HWND Wnd() const { return wnd_; }
  std::vector<Received> messages;

private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrA(wnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    // Messages that arrive before WM_NCCREATE find no pointer stored yet and go to DefWindowProcA.
    auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    // Ids from RegisterWindowMessage fall in 0xC000 to 0xFFFF, so system messages are not recorded
    // and still get default handling.
    if (self && msg >= 0xC000) {  // registered messages
      self->messages.push_back({msg, wParam, lParam});
      return 1;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
  }
  HWND wnd_ = nullptr;
};

class ManagerInProcess : public ::testing::Test {
protected:
  void SetUp() override {
    LinkStartUp();
    // The key is per process; TearDown deletes it, so each test starts without a stamp.
    place_.KeyPath = "Software\\Tarvenic\\Shared\\VeskLinkTests\\" + std::to_string(GetCurrentProcessId()) + "\\inproc";
  }
  void TearDown() override { RegDeleteKeyTree(HKEY_CURRENT_USER, place_.KeyPath); }
  TStampPlace place_;
};

TEST_F(ManagerInProcess, BusySlotHoldsMessagesUntilItsRelease) {
  Recorder manager, other;
  TDownloadManager link(manager.Wnd(), place_);
  // With slot 0 marked busy, sends on slot 0 are held back in Waiting rather than delivered; the
  // last argument of SendMsg is the slot.
  link.Busy[0] = true;
  EXPECT_EQ(link.SendMsg(other.Wnd(), VeskD_MC_SetProxy, 1, 0, 0), 0);
  EXPECT_EQ(link.SendMsg(other.Wnd(), VeskD_MC_SetProxy, 2, 0, 0), 1);
  EXPECT_EQ(link.SendMsg(other.Wnd(), VeskD_MC_DownloadFinished, 3, 0, -1), 1) << "slot -1 goes at once";
  ASSERT_EQ(other.messages.size(), 1u);
  ASSERT_EQ(link.Waiting().size(), 2u);

  // Calling the base class's handler directly tests release handling alone: a release naming slot
  // 2, which does not exist, or slot 1, which is not busy, leaves slot 0 busy and its queue
  // intact.
  link.TManagerBase::HandleMessage(VeskD_UM_DataReleased, 0, 2);  // no such slot
  link.TManagerBase::HandleMessage(VeskD_UM_DataReleased, 0, 1);  // the other slot
  EXPECT_EQ(link.Waiting().size(), 2u);
  EXPECT_TRUE(link.Busy[0]);

  // Releasing slot 0 clears Busy and sends only the oldest held message; the second waits for an
  // explicit SendWaiting.
  link.TManagerBase::HandleMessage(VeskD_UM_DataReleased, 0, 0);
  EXPECT_FALSE(link.Busy[0]);
  ASSERT_EQ(other.messages.size(), 2u);
  EXPECT_EQ(other.messages[1].wParam, 1u) << "oldest first";
  EXPECT_EQ(link.Waiting().size(), 1u);
  link.SendWaiting(0);
  ASSERT_EQ(other.messages.size(), 3u);
  EXPECT_EQ(other.messages[2].wParam, 2u);
  EXPECT_TRUE(link.Waiting().empty());
  link.SendWaiting(0);  // nothing left: nothing happens
  EXPECT_EQ(other.messages.size(), 3u);
}

TEST_F(ManagerInProcess, SendsOnlyToExistingWindows) {
  Recorder manager;
  TDownloadManager link(manager.Wnd(), place_);
  std::vector<std::pair<HWND, DWORD>> failed;
  // The handler records each refused target with the error the link reports for it.
  link.OnSendFailed = [&](TManagerBase&, HWND wnd, UINT, DWORD error) { failed.push_back({wnd, error}); };
  HWND gone;
  {
    Recorder closed;
    gone = closed.Wnd();
  }
  // A null handle, the broadcast handle, a value that names no window and a destroyed window: each
  // send is expected to return 0 and be reported with ERROR_INVALID_WINDOW_HANDLE, so
  // HWND_BROADCAST is refused like the rest.
  const HWND targets[] = {nullptr, HWND_BROADCAST, WindowFromValue(0x7654321), gone};
  for (HWND target : targets) EXPECT_EQ(link.SendMsg(target, VeskD_MC_DownloadFinished, 0, 0, -1), 0);
  ASSERT_EQ(failed.size(), 4u);
  for (size_t i = 0; i < failed.size(); ++i) {
    EXPECT_EQ(failed[i].first, targets[i]);
    EXPECT_EQ(failed[i].second, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
}

TEST_F(ManagerInProcess, FailedBlockLeavesNoClientAndKeepsTheNumber) {
  // Whatever holds the name of block 1 first, the client gets block 2, and the manager keeps no
  // handle to the squatter's object.
  struct Squatter {
    const char* what;
    HANDLE (*make)(const std::string& name);
  };
  // An event makes CreateFileMapping fail with ERROR_INVALID_HANDLE, a 100-byte mapping is too
  // small for a block's view, and even a mapping of exactly kBlockSize, which could be mapped,
  // must not be used.
  const Squatter squatters[] = {
      {"an event", [](const std::string& name) { return CreateEventA(nullptr, TRUE, FALSE, name.c_str()); }},
      {"a mapping too small for a block",
       [](const std::string& name) {
         return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 100, name.c_str());
       }},
      {"a mapping of a block's size",
       [](const std::string& name) {
         return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, kBlockSize,
                                   name.c_str());
       }},
  };
  for (const Squatter& squatter : squatters) {
    SCOPED_TRACE(squatter.what);
    // Fresh windows and a fresh link each round, so block numbering starts again at 1 and block 1
    // is the name taken.
    Recorder manager, client;
    TDownloadManager link(manager.Wnd(), place_);
    int connectEvents = 0;
    link.OnConnect = [&](TManagerBase&, HWND) { ++connectEvents; };
    UniqueKernelHandle taken(squatter.make(BlockName(1)));
    ASSERT_TRUE(taken);

    EXPECT_TRUE(link.AddClient(client.Wnd()));
    ASSERT_EQ(link.ClientCount(), 1);
    // Number 1 was tried and used up, so the client holds block 2 and the next number handed out
    // is 3.
    EXPECT_EQ(link.Client(0).Number, 2u);
    EXPECT_EQ(link.Client(0).SharedMemory.Handle(), BlockName(2));
    EXPECT_EQ(link.NextId(), 3u);
    // The Connected message carries the manager's window in wParam and the block number in lParam.
    ASSERT_EQ(client.messages.size(), 1u);
    EXPECT_EQ(client.messages[0].msg, VeskD_MC_Connected);
    EXPECT_EQ(client.messages[0].lParam, 2);
    EXPECT_EQ(client.messages[0].wParam, reinterpret_cast<WPARAM>(manager.Wnd()));
    EXPECT_EQ(connectEvents, 1);
    // The block is the manager's own, not the squatter's: writes through one view of block 2 are
    // seen through the link's slots.
    UniqueKernelHandle own(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, BlockName(2).c_str()));
    ASSERT_TRUE(own);
    // A second view of block 2, opened by name, maps the same memory the link reads through its
    // slots.
    UniqueMappedView view(MapViewOfFile(own.Get(), FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
    ASSERT_TRUE(view);
    static_cast<TDownloadBlock*>(view.Get())->Slots[1].Client = 77;
    EXPECT_EQ(link.GetSlotData(client.Wnd(), 1)->Client, 77);

    // Once the squatter's handle closes, the name could still resolve only if another handle
    // stayed open; none is expected.
    taken.Reset();
    UniqueKernelHandle left(OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(1).c_str()));
    EXPECT_EQ(left.Get(), nullptr) << "the manager holds no handle to block 1";
  }
}

TEST_F(ManagerInProcess, ConnectFailsOnlyWhenEveryNumberTriedIsTaken) {
  Recorder manager, client;
  TDownloadManager link(manager.Wnd(), place_);
  const uint32_t tries = TDownloadManager::kBlockNumberTries;
  std::vector<UniqueKernelHandle> taken;
  // Events hold the names of every number the link will try for one client, 1 to
  // kBlockNumberTries.
  for (uint32_t number = 1; number <= tries; ++number) {
    taken.emplace_back(CreateEventA(nullptr, TRUE, FALSE, BlockName(number).c_str()));
    ASSERT_TRUE(taken.back());
  }
  int connectEvents = 0;
  link.OnConnect = [&](TManagerBase&, HWND) { ++connectEvents; };
  // The expected error is the one CreateFileMapping gives when the name belongs to an object of
  // another kind.
  EXPECT_THAT([&] { link.AddClient(client.Wnd()); },
              ::testing::ThrowsMessage<Exception>(
                  ::testing::StrEq("CreateFileMapping failed with error code " + std::to_string(ERROR_INVALID_HANDLE))));
  EXPECT_EQ(link.ClientCount(), 0);
  EXPECT_TRUE(client.messages.empty()) << "no VeskD_MC_Connected";
  EXPECT_EQ(connectEvents, 0);
  EXPECT_EQ(link.NextId(), tries + 1) << "the numbers tried are used up";

  // The squatter still holds them all; the next connect goes on past them.
  EXPECT_TRUE(link.AddClient(client.Wnd()));
  ASSERT_EQ(client.messages.size(), 1u);
  EXPECT_EQ(client.messages[0].lParam, static_cast<LPARAM>(tries + 1));
  EXPECT_EQ(connectEvents, 1);
}

TEST_F(ManagerInProcess, RequestIsHandedOnBeforeTheRelease) {
  Recorder manager, client, releaseTo;
  TDownloadManager link(manager.Wnd(), place_);
  ASSERT_TRUE(link.AddClient(client.Wnd()));
  auto* slot = link.GetSlotData(client.Wnd(), 1);
  ASSERT_NE(slot, nullptr);
  // Slot 1 is expected 4120 bytes after slot 0 in the client's block; slot 2 and a window that is
  // not a client give null.
  EXPECT_EQ(reinterpret_cast<char*>(slot) - reinterpret_cast<char*>(link.GetSlotData(client.Wnd(), 0)), 4120);
  EXPECT_EQ(link.GetSlotData(client.Wnd(), 2), nullptr);
  EXPECT_EQ(link.GetSlotData(releaseTo.Wnd(), 0), nullptr);
  TDownloadRequest written;
  written.URL = "http://h/f";
  written.Destination = "C:\\f";
  written.Info = "i";
  written.VeskPath = "C:\\Host";
  written.SubPath = "Sub";
  std::string error;
  // The request is put into slot 1 of the client's block before the start message is handled.
  ASSERT_TRUE(WriteRequest(*slot, written, error));
  std::vector<TDownloadRequest> requests;
  link.OnRequest = [&](TDownloadManager&, HWND from, const TDownloadRequest& request) {
    EXPECT_EQ(from, client.Wnd());
    EXPECT_TRUE(releaseTo.messages.empty()) << "the slot is still the client's own until the release";
    requests.push_back(request);
  };
  // wParam names the client whose block holds the request, lParam the window that gets the
  // release; here they differ so the release can be told apart from the client's own messages.
  link.HandleMessage(VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(client.Wnd()),
                     reinterpret_cast<LPARAM>(releaseTo.Wnd()));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].URL, "http://h/f");
  EXPECT_EQ(requests[0].VeskPath, "C:\\Host");
  ASSERT_EQ(releaseTo.messages.size(), 1u);
  // The release names the manager's window in wParam and slot 1 in lParam.
  EXPECT_EQ(releaseTo.messages[0].msg, VeskD_UM_DataReleased);
  EXPECT_EQ(releaseTo.messages[0].wParam, reinterpret_cast<WPARAM>(manager.Wnd()));
  EXPECT_EQ(releaseTo.messages[0].lParam, 1);
}

TEST_F(ManagerInProcess, ReleaseIsSentWhenTheRequestHandlerRaises) {
  Recorder manager, client;
  TDownloadManager link(manager.Wnd(), place_);
  ASSERT_TRUE(link.AddClient(client.Wnd()));
  // The handler's exception passes out of HandleMessage, yet the release must still reach the
  // window in lParam, here the client.
  link.OnRequest = [](TDownloadManager&, HWND, const TDownloadRequest&) { throw std::runtime_error("queue full"); };
  // Drops the Connected message from AddClient so only the release is counted.
  client.messages.clear();
  EXPECT_THROW(link.HandleMessage(VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(client.Wnd()),
                                  reinterpret_cast<LPARAM>(client.Wnd())),
               std::runtime_error);
  ASSERT_EQ(client.messages.size(), 1u);
  EXPECT_EQ(client.messages[0].msg, VeskD_UM_DataReleased);
  EXPECT_EQ(client.messages[0].lParam, 1);
}

// A request that names the manager's own window for the release is served, but the manager
// sends no release to itself, whether the request handler returns or raises.
TEST_F(ManagerInProcess, NoReleaseToTheManagersOwnWindow) {
  for (bool raises : {false, true}) {
    Recorder manager, client;
    TDownloadManager link(manager.Wnd(), place_);
    ASSERT_TRUE(link.AddClient(client.Wnd()));
    int requests = 0;
    link.OnRequest = [&](TDownloadManager&, HWND, const TDownloadRequest&) {
      ++requests;
      if (raises) throw std::runtime_error("queue full");
    };
    // Clearing both after AddClient means any message seen below came from the request.
    manager.messages.clear();
    client.messages.clear();
    auto request = [&] {
      link.HandleMessage(VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(client.Wnd()),
                         reinterpret_cast<LPARAM>(manager.Wnd()));
    };
    if (raises)
      EXPECT_THROW(request(), std::runtime_error);
    else
      request();
    EXPECT_EQ(requests, 1) << raises;
    EXPECT_TRUE(manager.messages.empty()) << raises;
    EXPECT_TRUE(client.messages.empty()) << raises;
  }
}

TEST_F(ManagerInProcess, ManagerWindowCannotBeItsOwnClient) {
  Recorder manager;
  TDownloadManager link(manager.Wnd(), place_);
  // Refused before any block number is used, so NextId stays at 1 and no Connected message is
  // sent.
  EXPECT_FALSE(link.AddClient(manager.Wnd()));
  EXPECT_EQ(link.NextId(), 1u);
  EXPECT_TRUE(manager.messages.empty());
}

}  // namespace
