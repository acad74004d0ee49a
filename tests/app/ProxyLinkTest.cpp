// The proxy command end to end under Wine: the main window with its real link and the recording
// stand-in of the engine library, the real dialog, and link clients in processes of their own.
// Each client must find in slot 0 exactly the notice of the proxy the engine keeps.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakeEngine.h"
#include "Fakes.h"
#include "UiTestSupport.h"
#include "app/ConfigureProxyWnd.h"
#include "app/EngineAdapter.h"
#include "app/LinkAdapter.h"
#include "app/MainForm.h"
#include "engine/EngineLibrary.h"
#include "link/DownloadSlot.h"
#include "link/LinkMessages.h"

namespace {

const std::string kClientExe = WindowsPath(VESK_LINK_TEST_CLIENT);
const std::string kFakeEngineDll = WindowsPath(VESK_FAKE_DLL);
// "Configure proxy server..." in the options menu.
constexpr UINT kConfigureProxyItem = 7;

// The engine library binding with the recording stand-in in place of the program folder's library.
class TRecordingEngineLibrary : public IEngineLibrary {
public:
  explicit TRecordingEngineLibrary(TApplication& app) : adapter_(app) {}
  bool Load(const std::string&) override { return adapter_.Load(kFakeEngineDll); }
  void Unload() override { adapter_.Unload(); }
  std::unique_ptr<ITransferEngine> CreateEngine(ITransferEvents& events) override {
    return adapter_.CreateEngine(events);
  }
  // What the library was asked to do since its engine object was made.
  const TFakeRecord& Record() const {
    auto proc = reinterpret_cast<TFakeRecordProc>(
        reinterpret_cast<void*>(GetProcAddress(EngineLibrary.Get(), "FakeEngineRecord")));
    return *proc();
  }

private:
  TEngineLibraryAdapter adapter_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Slot 0 as a notice of host and port must hold it: zeros but for the port at 0 and at most
// 1024 host characters at 16.
std::string ExpectedNotice(int32_t port, const std::string& host) {
  std::string slot(kSlotSize, '\0');
  for (int i = 0; i < 4; ++i) slot[i] = static_cast<char>((static_cast<uint32_t>(port) >> (8 * i)) & 0xFF);
  slot.replace(16, std::min<size_t>(host.size(), 1024), host.substr(0, 1024));
  return slot;
}

// Handles messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    PumpFor(10);
  }
  return true;
}

class ProxyLink : public ::testing::Test {
protected:
  void SetUp() override {
    LinkStartUp();
    stampKey_ = "Software\\Tarvenic\\Shared\\VeskAppProxyTests\\" + std::to_string(GetCurrentProcessId());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    tempPrefix_ = std::string(temp) + "veskproxy_" + std::to_string(GetCurrentProcessId()) + "_";

    app.Initialize();
    engines = std::make_unique<TRecordingEngineLibrary>(app);
    links = std::make_unique<TLinkFactory>([this] { return form ? form->Handle() : nullptr; },
                                           TStampPlace{stampKey_});
    TMainFormServices services{*engines,  *links,    *links,       h.clock, h.dialogs, h.files,
                               h.clipboard, h.shell, h.settings, THarness::kProgram};
    form = std::make_unique<TVeskDownloadManagerMainForm>(app, services);
    app.SetMainForm(form.get());
    form->Create();
    ASSERT_TRUE(form->Logic().HasEngine());
    ASSERT_TRUE(form->Logic().HasLink());
    dialog = std::make_unique<TConfigureProxyDlg>(app);
    dialog->Create(form->Handle());
    ConfigureProxyDlg = dialog.get();
    form->ShowCentred();
    managerWnd_ = std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(form->Handle())));
  }

  void TearDown() override {
    // The link says goodbye to the clients while they still run; then the job ends them.
    dialog.reset();
    form.reset();
    app.SetMainForm(nullptr);
    clients_.clear();
    TakeQuitMessage(nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, stampKey_.c_str());
    for (const std::string& file : files_) DeleteFileA(file.c_str());
  }

  // A link client, connected to the main window, that dumps slot 0 at every proxy notice.
  TChild& StartClient(const std::string& name) {
    files_.push_back(tempPrefix_ + name + ".slot");
    DeleteFileA(files_.back().c_str());
    clients_.push_back(std::make_unique<TChild>(job_, kClientExe, "--name " + name + " --dump " + files_.back()));
    TChild& client = *clients_.back();
    client.Expect("ready");
    client.Send("connect " + managerWnd_);
    // The connect is sent to this thread's window: handle it while waiting.
    EXPECT_TRUE(PumpUntil([&] { return client.Count("done connect") > 0; })) << client.Output();
    EXPECT_NE(client.Expect("connected"), "");
    return client;
  }

  std::string DumpOf(size_t index) const { return ReadFile(files_.at(index)); }

  // Runs the proxy command; inside the dialog, types the port and then the host (so the port is
  // typed while the field is enabled), then presses OK or Cancel.
  void RunProxyCommand(const std::string& host, const std::string& port, bool ok) {
    RunSoon([=, this] {
      shownHost_ = dialog->ProxyEdit.Text();
      shownPort_ = dialog->ProxyPortSpin.Text();
      HWND portField = dialog->ProxyPortSpin.Handle();
      SendMessageA(portField, EM_SETSEL, 0, -1);
      SendMessageA(portField, WM_CLEAR, 0, 0);
      for (char c : port) SendMessageA(portField, WM_CHAR, static_cast<unsigned char>(c), 1);
      dialog->ProxyEdit.SetText(host);
      (ok ? dialog->OKBtn : dialog->CancelBtn).Click();
    }, 50);
    form->PopupMenu.Choose(kConfigureProxyItem);
  }

  std::vector<TFakeCall> ProxyCommands() const {
    std::vector<TFakeCall> found;
    for (const TFakeCall& call : engines->Record().Calls)
      if (call.Slot == 1 && call.Code == 11) found.push_back(call);
    return found;
  }

  THarness h;  // the fakes of clock, dialogs, files, clipboard, shell and settings
  TApplication app;
  std::unique_ptr<TRecordingEngineLibrary> engines;
  std::unique_ptr<TLinkFactory> links;
  std::unique_ptr<TVeskDownloadManagerMainForm> form;
  std::unique_ptr<TConfigureProxyDlg> dialog;
  std::string shownHost_, shownPort_;
  std::string managerWnd_;  // the main window as the clients write it

private:
  TJob job_;  // declared before the clients: it closes last and takes anything still running
  std::deque<std::unique_ptr<TChild>> clients_;
  std::vector<std::string> files_;
  std::string stampKey_;
  std::string tempPrefix_;
};

// The engine library makes the engine object for the main window.
TEST_F(ProxyLink, TheEngineIsMadeForTheMainWindow) {
  EXPECT_EQ(engines->Record().AddInstanceOwner, static_cast<void*>(form->Handle()));
}

TEST_F(ProxyLink, EveryClientReceivesTheProxyTheEngineKeeps) {
  ASSERT_EQ(form->PopupMenu.Item(kConfigureProxyItem - 1).Caption, "Configure proxy server...");
  TChild& a = StartClient("A");
  TChild& b = StartClient("B");
  a.Command("fill-slot0 170");  // old bytes the notice must clear
  b.Command("fill-slot0 85");

  // A host longer than a slot holds: the engine gets all of it, the clients the first 1024.
  std::string longHost;
  for (int i = 0; i < 1030; ++i) longHost += static_cast<char>('a' + i % 26);
  RunProxyCommand(longHost, "8080", true);
  // The dialog showed what the engine held at its creation.
  EXPECT_EQ(shownHost_, "proxy.example");
  EXPECT_EQ(shownPort_, "8080");
  std::vector<TFakeCall> commands = ProxyCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].A, 0);
  EXPECT_EQ(commands[0].B, 8080);
  EXPECT_EQ(commands[0].Text1, longHost);
  for (TChild* client : {&a, &b}) {
    std::string notice = client->Expect("proxy");
    EXPECT_EQ(Field(notice, "wparam"), managerWnd_);
    EXPECT_EQ(Field(notice, "lparam"), "0");
    EXPECT_EQ(Field(notice, "port"), "8080");
    EXPECT_EQ(Field(notice, "hostlen"), "1024");
  }
  EXPECT_TRUE(DumpOf(0) == ExpectedNotice(8080, longHost)) << "slot 0 of A";
  EXPECT_TRUE(DumpOf(1) == ExpectedNotice(8080, longHost)) << "slot 0 of B";
  EXPECT_FALSE(form->Logic().UrlDiagnosticMode());

  // Cancel: no command, no notice.
  RunProxyCommand("ignored.example", "1", false);
  EXPECT_EQ(shownHost_, longHost);
  EXPECT_EQ(ProxyCommands().size(), 1u);
  a.Command("ping");
  b.Command("ping");
  EXPECT_EQ(a.Count("proxy"), 1);
  EXPECT_EQ(b.Count("proxy"), 1);

  // The diagnostic word with blanks kept, then an empty host: the port as the field shows it.
  RunProxyCommand(" PLINKOR", "65535", true);
  EXPECT_EQ(ProxyCommands().back().Text1, " PLINKOR");
  a.Expect("proxy");
  b.Expect("proxy");
  EXPECT_TRUE(DumpOf(0) == ExpectedNotice(65535, " PLINKOR"));
  EXPECT_FALSE(form->Logic().UrlDiagnosticMode());  // the blank makes it another host
  RunProxyCommand("PlInKoR", "700000", true);  // five digits fit, and the field keeps its limits
  EXPECT_EQ(ProxyCommands().back().B, 65535);
  a.Expect("proxy");
  b.Expect("proxy");
  EXPECT_TRUE(form->Logic().UrlDiagnosticMode());
  RunProxyCommand("", "3128", true);
  EXPECT_EQ(ProxyCommands().back().Text1, "");
  EXPECT_EQ(ProxyCommands().back().B, 3128);
  a.Expect("proxy");
  b.Expect("proxy");
  EXPECT_TRUE(DumpOf(0) == ExpectedNotice(3128, ""));
  EXPECT_TRUE(DumpOf(1) == ExpectedNotice(3128, ""));
  EXPECT_FALSE(form->Logic().UrlDiagnosticMode());
}

TEST_F(ProxyLink, AClientThatLeftHearsNothingAndTheOthersStillDo) {
  TChild& a = StartClient("A");
  TChild& b = StartClient("B");
  a.Send("disconnect " + managerWnd_);
  EXPECT_TRUE(PumpUntil([&] { return a.Count("done disconnect") > 0; }));
  RunProxyCommand("p.local", "3128", true);
  b.Expect("proxy");
  EXPECT_TRUE(DumpOf(1) == ExpectedNotice(3128, "p.local"));
  a.Command("ping");
  EXPECT_EQ(a.Count("proxy"), 0);
}

}  // namespace
