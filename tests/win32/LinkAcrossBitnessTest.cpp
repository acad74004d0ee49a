// The link between a 32-bit client (this process) and a 64-bit manager (link_test_host of the
// 64-bit build): window values in message parameters, the block name, and both slots' bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "link/DownloadSlot.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/SharedMemory.h"

namespace {

const std::string kHost64Exe = WindowsPath(VESK_LINK_TEST_HOST_64);
constexpr DWORD kWaitMs = 20000;

struct TNotice {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  TProxyNotice Proxy;  // slot 0 as it was when a proxy notice arrived
};

// A client of the link in this process: a message-only window that records the link's notices.
class TClient32 {
public:
  TClient32() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskWin32LinkClient";
    RegisterClassA(&wc);
    wnd_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
  }
  ~TClient32() { DestroyWindow(wnd_); }
  HWND Wnd() const { return wnd_; }
  TDownloadBlock* Block() const { return static_cast<TDownloadBlock*>(block_.View()); }

  LRESULT Send(HWND to, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The manager answers with its own sends, which give up on a thread that has not looked at
    // its queue for five seconds (SMTO_ABORTIFHUNG): look now, since waiting for the host's
    // start under emulation can take longer than that.
    MSG pending;
    PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(to, msg, wParam, lParam, SMTO_NORMAL, kWaitMs, &answer), 0)
        << "message " << msg << " not delivered";
    return static_cast<LRESULT>(answer);
  }

  // Dispatches this thread's messages until a notice of that id has arrived; it comes back.
  TNotice WaitFor(UINT msg) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kWaitMs) {
      for (const TNotice& n : notices_)
        if (n.Msg == msg) return n;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    ADD_FAILURE() << "no notice " << msg;
    return {};
  }

private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrA(wnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TClient32*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (!self || msg < 0xC000) return DefWindowProcA(wnd, msg, wParam, lParam);
    TNotice notice{msg, wParam, lParam, {}};
    if (msg == VeskD_MC_Connected && !self->block_.View()) {
      self->block_.SetSize(kBlockSize);
      self->block_.SetHandle(BlockName(static_cast<uint32_t>(lParam)));
    }
    if (msg == VeskD_MC_SetProxy && self->Block()) notice.Proxy = ReadProxyNotice(self->Block()->Slots[kNoticeSlot]);
    self->notices_.push_back(notice);
    return 1;
  }

  HWND wnd_ = nullptr;
  TSharedMemory block_;
  std::vector<TNotice> notices_;
};

void CopyText(char (&field)[kSlotTextSize], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), kSlotTextSize));
}

TEST(LinkAcrossBitness, ClientIn32BitsAndManagerIn64Bits) {
  LinkStartUp();
  const std::string stampKey = "Software\\Tarvenic\\Shared\\VeskWin32Tests\\" + std::to_string(GetCurrentProcessId());
  TJob job;
  TChild host(job, kHost64Exe, "--stamp-key \"" + stampKey + "\"");
  const HWND manager = WindowFromValue(static_cast<uint32_t>(std::stoul(Field(host.Expect("ready"), "wnd"))));
  ASSERT_TRUE(IsWindow(manager));

  TClient32 client;
  ASSERT_NE(client.Wnd(), nullptr);
  client.Send(manager, VeskD_CM_Connect, reinterpret_cast<WPARAM>(client.Wnd()), 0);
  TNotice connected = client.WaitFor(VeskD_MC_Connected);
  EXPECT_EQ(reinterpret_cast<HWND>(connected.WParam), manager);
  EXPECT_EQ(connected.LParam, 1) << "the first client is number 1";
  EXPECT_EQ(Field(host.Expect("connect"), "wnd"), std::to_string(WindowValue(client.Wnd())));
  ASSERT_NE(client.Block(), nullptr) << "the block " << BlockName(1) << " was not opened";

  // A request with every text field full up to its last byte before the zero.
  TDownloadSlot& request = client.Block()->Slots[kRequestSlot];
  std::memset(&request, 0x5A, sizeof request);
  request.Client = -123456789;
  request.Flags = 0x80000009u;
  const std::string url = "http://127.0.0.1/" + std::string(kSlotTextSize - 18, 'u');
  const std::string dest = "C:\\" + std::string(kSlotTextSize - 4, 'd');
  const std::string info = "Tools|Demo|" + std::string(100, 'i') + "|0|1|0";
  CopyText(request.URL, url);
  CopyText(request.Destination, dest);
  CopyText(request.Info, info);
  CopyText(request.Paths, "C:\\Host::Plugins\\Sub");
  client.Send(manager, VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(client.Wnd()),
              reinterpret_cast<LPARAM>(client.Wnd()));
  TNotice released = client.WaitFor(VeskD_UM_DataReleased);
  EXPECT_EQ(released.LParam, kRequestSlot);
  const std::string line = host.Expect("request");
  auto tabField = [&line](const std::string& key) {
    size_t at = line.find("\t" + key + "=");
    if (at == std::string::npos) return std::string("<none>");
    at += key.size() + 2;
    return line.substr(at, line.find('\t', at) - at);
  };
  EXPECT_EQ(tabField("client"), "-123456789");
  EXPECT_EQ(tabField("flags"), std::to_string(0x80000009u));
  EXPECT_EQ(tabField("url"), url);
  EXPECT_EQ(tabField("dest"), dest);
  EXPECT_EQ(tabField("info"), info);
  EXPECT_EQ(tabField("veskpath"), "C:\\Host");
  EXPECT_EQ(tabField("subpath"), "Plugins\\Sub");

  // A proxy notice from the 64-bit manager, read in slot 0 here, then released.
  const std::string proxyHost(kProxyHostMax, 'h');
  host.Send("proxy 3128 " + proxyHost);
  TNotice proxy = client.WaitFor(VeskD_MC_SetProxy);
  EXPECT_EQ(reinterpret_cast<HWND>(proxy.WParam), manager);
  EXPECT_EQ(proxy.Proxy.Port, 3128);
  EXPECT_EQ(proxy.Proxy.Host, proxyHost);
  client.Send(manager, VeskD_UM_DataReleased, reinterpret_cast<WPARAM>(client.Wnd()), kNoticeSlot);
  host.Expect("done proxy");

  client.Send(manager, VeskD_CM_Disconnect, reinterpret_cast<WPARAM>(client.Wnd()), 0);
  EXPECT_EQ(Field(host.Expect("disconnect"), "clients"), "0");
  host.Send("quit");
  EXPECT_EQ(host.WaitExit(kWaitMs), 0);
  RegDeleteTreeA(HKEY_CURRENT_USER, stampKey.c_str());
}

}  // namespace
