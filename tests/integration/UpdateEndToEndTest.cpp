// The update check and the self-update end to end under Wine: the real program in a program
// folder of its own, its engine library, the installer and the client, against the loopback
// service, with the program's dialogs found and answered as a user would.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FileTree.h"
#include "engine/EngineLibrary.h"
#include "link/LivenessStamp.h"
#include "link/StampRule.h"
#include "util/VersionFunc.h"

namespace {

const std::string kManagerExe = WindowsPath(VESK_MANAGER_EXE);
const std::string kManagerNextExe = WindowsPath(VESK_MANAGER_NEXT_EXE);
const std::string kEngineDll = WindowsPath(VESK_ENGINE_DLL);
const std::string kInstallerExe = WindowsPath(VESK_INSTALLER_EXE);
const std::string kClientExe = WindowsPath(VESK_CLIENT_EXE);
const std::string kPackageFile = WindowsPath(VESK_UPDATE_PACKAGE);

constexpr char kProgramKey[] = "Software\\Tarvenic\\Vesk Download Manager";
constexpr char kEngineKey[] = "Software\\Tarvenic\\Vesk Download Engine";
constexpr char kProgramFolder[] = "Tarvenic\\Vesk\\Download Manager\\";
constexpr char kUser[] = "vesk user";
constexpr char kPassword[] = "p&ss=w%rd+";
constexpr char kNewEngineMark[] = "NEW-ENGINE-LIBRARY-0002";
constexpr DWORD kWaitMs = 30000;

// The program's texts, as a user reads them.
constexpr char kOfferText[] =
    "There's a new version of Orbalune Download Manager available. Do you want to download it now?";
constexpr char kNoNewVersionText[] = "There is no new version of Orbalune Download Manager";
constexpr char kFailedText[] =
    "The check for a new version of Orbalune Download Manager failed: the version list could not be "
    "downloaded or read. Please try again later.";
constexpr char kCloseToUpdateText[] =
    "The application will now close to update. It is recommended to close Orbalune before you click OK.";
constexpr char kInstallerFailedText[] =
    "The update could not be started: the installer program did not run. The download manager stays open.";

// The requests the service must see, as the account and the file are encoded on the wire.
constexpr char kVersionListTarget[] =
    "/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
    "&usr=vesk+user&pwd=p%26ss%3Dw%25rd%2B&cd=&pc=0&size=0";
std::string PackageTarget(int64_t sizeKB) {
  return "/paid/?interface=simpleMachine&file=VeskInstallerFiles\\downloader%5Ffree.veskinstaller"
         "&usr=vesk+user&pwd=p%26ss%3Dw%25rd%2B&cd=&pc=0&size=" +
         std::to_string(sizeKB);
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(50);
  }
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CreateFolders(const std::string& path) {
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

// A value of the service's state file ({"port": 1234, ...}).
int64_t StateNumber(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return 0;
  at = json.find(':', at);
  return at == std::string::npos ? 0 : std::strtoll(json.c_str() + at + 1, nullptr, 10);
}

// One line of the service's request log (JSON lines written by json.dumps).
struct TLoggedRequest {
  std::string Target;
  int Status = 0;
};

std::string JsonString(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\": \"");
  if (at == std::string::npos) return {};
  std::string text;
  for (size_t i = at + key.size() + 5; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;  // the log's targets are ASCII: \\ and \" only
    text += line[i];
  }
  return text;
}

std::vector<TLoggedRequest> ReadRequestLog(const std::string& path, size_t skipLines) {
  std::vector<TLoggedRequest> requests;
  std::ifstream in(path);
  std::string line;
  for (size_t n = 0; std::getline(in, line); ++n) {
    if (n < skipLines || line.empty()) continue;
    requests.push_back({JsonString(line, "target"), static_cast<int>(StateNumber(line, "status"))});
  }
  return requests;
}

size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

// Only the service's own requests, not the client's plain files.
std::vector<TLoggedRequest> ServiceRequests(const std::vector<TLoggedRequest>& all) {
  std::vector<TLoggedRequest> service;
  for (const TLoggedRequest& r : all)
    if (r.Target.rfind("/free/", 0) == 0 || r.Target.rfind("/paid/", 0) == 0) service.push_back(r);
  return service;
}

std::string ClassOf(HWND wnd) {
  char name[64] = {};
  GetClassNameA(wnd, name, sizeof name);
  return name;
}

std::string TextOf(HWND wnd) {
  char text[1024] = {};
  GetWindowTextA(wnd, text, sizeof text);
  return text;
}

DWORD ProcessOf(HWND wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  return pid;
}

// The visible top-level windows of a process with a class name.
std::vector<HWND> WindowsOf(DWORD pid, const std::string& className) {
  struct TSearch {
    DWORD pid;
    std::string className;
    std::vector<HWND> found;
  } search{pid, className, {}};
  EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(param);
        if (ProcessOf(wnd) == s->pid && IsWindowVisible(wnd) && ClassOf(wnd) == s->className) s->found.push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND wnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

HWND ChildWithText(HWND parent, const std::string& className, const std::string& text) {
  for (HWND child : ChildrenOf(parent))
    if (ClassOf(child) == className && TextOf(child) == text) return child;
  return nullptr;
}

// A message dialog of the program: its caption ("Confirm", "Information", "Error") and text.
struct TDialog {
  HWND Wnd = nullptr;
  std::string Caption;
  std::string Text;
};

TDialog FindDialog(DWORD pid, HWND mainWindow) {
  for (HWND wnd : WindowsOf(pid, "VeskForm")) {
    if (wnd == mainWindow) continue;
    TDialog dialog{wnd, TextOf(wnd), ""};
    for (HWND child : ChildrenOf(wnd))
      if (ClassOf(child) == "Static" && !TextOf(child).empty()) dialog.Text = TextOf(child);
    return dialog;
  }
  return {};
}

// The live manager of the liveness stamp, when it is not the given one.
HWND LiveManager(HWND other = nullptr) {
  int32_t lastTime = 0;
  HWND wnd = nullptr;
  if (!IsManagerRunning(lastTime, wnd) || wnd == other || !IsWindow(wnd)) return nullptr;
  return wnd;
}

class UpdateEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    const char* state = std::getenv("VESK_SERVICE_STATE");
    const char* log = std::getenv("VESK_SERVICE_LOG");
    ASSERT_TRUE(state && log) << "VESK_SERVICE_STATE and VESK_SERVICE_LOG name the loopback service";
    port_ = StateNumber(ReadWhole(WindowsPath(state)), "port");
    ASSERT_GT(port_, 0) << "loopback service not running";
    log_ = WindowsPath(log);
    logStart_ = LineCount(log_);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "veskupdate_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    RemoveTree(root_);
    programDir_ = root_ + kProgramFolder;
    CreateFolders(programDir_);

    // The program's settings point it at the loopback service; nothing else is stored.
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramKey);
    SetProgramValue("Service free base URL", Url("/free/"));
    SetProgramValue("Service paid base URL", Url("/paid/"));
    WriteLivenessStamp(true, nullptr);
    SetEngineAccount(kUser, kPassword);
    job_ = std::make_unique<TJob>();
  }

  void TearDown() override {
    // Close every manager the test left running, as a user would; the job ends the rest.
    for (int i = 0; i < 3; ++i) {
      HWND manager = LiveManager();
      if (!manager) break;
      DWORD pid = ProcessOf(manager);
      TDialog dialog = FindDialog(pid, manager);
      if (dialog.Wnd) PostMessageA(dialog.Wnd, WM_CLOSE, 0, 0);
      PostMessageA(manager, WM_CLOSE, 0, 0);
      WaitUntil([&] { return !IsWindow(manager); }, 10000);
    }
    if (HasFailure())
      for (auto& child : children_) std::printf("process output:\n%s\n", child->Output().c_str());
    children_.clear();
    job_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, kProgramKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kEngineKey);
    WriteLivenessStamp(true, nullptr);
    RemoveTree(root_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  static void SetProgramValue(const char* name, const std::string& text) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kProgramKey, name, REG_SZ, text.c_str(),
                              static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }

  // The engine keeps its account in its own key; the engine itself writes it (commands 12, 13).
  static void SetEngineAccount(const std::string& user, const std::string& password) {
    ASSERT_TRUE(LoadEngine(kEngineDll));
    TDownloadEngine* engine = CreateEngine(nullptr);
    ASSERT_NE(engine, nullptr);
    EngineCommand(engine, kEngineSetUserName, 0, 0, reinterpret_cast<intptr_t>(user.c_str()));
    EngineCommand(engine, kEngineSetPassword, 0, 0, reinterpret_cast<intptr_t>(password.c_str()));
    EngineSetProxy(engine, "", 0);
    EngineRelease(engine);
    UnloadEngine();
  }

  // The program folder: the program (this build, or the next version), its engine library and,
  // unless left out, the installer.
  void InstallProgram(const std::string& program, bool withInstaller) {
    ASSERT_TRUE(CopyFileA(program.c_str(), (programDir_ + "VeskDownloadManager.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(kEngineDll.c_str(), (programDir_ + "VeskDownload.dll").c_str(), FALSE));
    if (withInstaller) {
      ASSERT_TRUE(CopyFileA(kInstallerExe.c_str(), (programDir_ + "veskinstaller.exe").c_str(), FALSE));
    }
  }

  // Starts the program and waits until its window has written the liveness stamp.
  TChild& StartManager() {
    children_.push_back(std::make_unique<TChild>(*job_, programDir_ + "VeskDownloadManager.exe", ""));
    EXPECT_TRUE(WaitUntil([&] { return (manager_ = LiveManager()) != nullptr; })) << "the manager did not start";
    pid_ = manager_ ? ProcessOf(manager_) : 0;
    return *children_.back();
  }

  TChild& StartClient(const std::string& args) {
    children_.push_back(std::make_unique<TChild>(*job_, kClientExe, args));
    return *children_.back();
  }

  // The options menu's last item, "Check for updates now", chosen with the keyboard.
  void ChooseCheckForUpdates() {
    HWND options = ChildWithText(manager_, "Button", "Options");
    ASSERT_NE(options, nullptr);
    // The pointer stays clear of the menu, or the item under it would be the selected one.
    SetCursorPos(0, 0);
    PostMessageA(options, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      std::vector<HWND> menus = WindowsOf(pid_, "#32768");
      menu = menus.empty() ? nullptr : menus[0];
      return menu != nullptr;
    })) << "the options menu did not open";
    PostMessageA(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowsOf(pid_, "#32768").empty(); })) << "the options menu stayed open";
  }

  TDialog WaitForDialog(DWORD timeoutMs = kWaitMs) {
    TDialog dialog;
    WaitUntil([&] { return (dialog = FindDialog(pid_, manager_)).Wnd != nullptr; }, timeoutMs);
    return dialog;
  }

  // Answers the dialog with the button of that caption and waits for it to close.
  void Answer(const TDialog& dialog, const std::string& button) {
    HWND wnd = ChildWithText(dialog.Wnd, "Button", button);
    ASSERT_NE(wnd, nullptr) << "no button " << button << " on \"" << dialog.Text << "\"";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(wnd, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog.Wnd) || !IsWindowVisible(dialog.Wnd); }));
  }

  // The service's requests since the test began. The service logs a request once it has sent
  // its reply, so the log may trail what the program has seen: it is waited for.
  std::vector<TLoggedRequest> Requests(size_t expected) const {
    std::vector<TLoggedRequest> requests;
    WaitUntil([&] { return (requests = ServiceRequests(ReadRequestLog(log_, logStart_))).size() >= expected; }, 5000);
    return requests;
  }

  int64_t PackageSize() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(kPackageFile.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  int64_t port_ = 0;
  std::string log_;
  size_t logStart_ = 0;
  std::string root_;
  std::string programDir_;
  std::unique_ptr<TJob> job_;
  std::vector<std::unique_ptr<TChild>> children_;
  HWND manager_ = nullptr;
  DWORD pid_ = 0;
};

TEST_F(UpdateEndToEnd, NoNewVersion) {
  InstallProgram(kManagerNextExe, true);  // as new as the service lists
  StartManager();
  ChooseCheckForUpdates();
  TDialog dialog = WaitForDialog();
  EXPECT_EQ(dialog.Caption, "Information");
  EXPECT_EQ(dialog.Text, kNoNewVersionText);
  Answer(dialog, "OK");
  std::vector<TLoggedRequest> requests = Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, kVersionListTarget);
  EXPECT_EQ(requests[0].Status, 200);
  // The list is gone from the temporary folder.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  EXPECT_FALSE(Exists(std::string(temp) + "veskdownloader_versions_free.zip"));
}

TEST_F(UpdateEndToEnd, AFailedCheckSaysSo) {
  SetEngineAccount(kUser, "wrong password");
  InstallProgram(kManagerExe, true);
  StartManager();
  ChooseCheckForUpdates();
  TDialog dialog = WaitForDialog();
  EXPECT_EQ(dialog.Caption, "Error");
  EXPECT_EQ(dialog.Text, kFailedText);
  Answer(dialog, "OK");
  std::vector<TLoggedRequest> requests = Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target,
            "/free/?interface=simpleMachine&file=VeskInstallerFiles\\versions%5Ffree.zip"
            "&usr=vesk+user&pwd=wrong+password&cd=&pc=0&size=0");
  EXPECT_EQ(requests[0].Status, 403);
  EXPECT_TRUE(IsWindowVisible(manager_));
}

TEST_F(UpdateEndToEnd, ADeclinedOfferQueuesNothing) {
  InstallProgram(kManagerExe, true);
  StartManager();
  ChooseCheckForUpdates();
  TDialog dialog = WaitForDialog();
  EXPECT_EQ(dialog.Caption, "Confirm");
  EXPECT_EQ(dialog.Text, kOfferText);
  Answer(dialog, "&No");
  // Nothing more is asked, fetched or listed.
  Sleep(1000);
  EXPECT_EQ(FindDialog(pid_, manager_).Wnd, nullptr);
  std::vector<TLoggedRequest> requests = Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, kVersionListTarget);
  HWND list = nullptr;
  for (HWND child : ChildrenOf(manager_))
    if (ClassOf(child) == "SysListView32") list = child;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(IsWindowVisible(manager_));
}

TEST_F(UpdateEndToEnd, TheNewVersionReplacesTheProgramAndStarts) {
  InstallProgram(kManagerExe, true);
  TChild& manager = StartManager();
  HWND oldWindow = manager_;
  // A client's request: queued, downloaded, and the first request starts a silent check.
  TChild& client = StartClient("--url \"" + Url("/file?size=5000") + "\" --dest \"" + root_ +
                               "client.bin\" --info \"||Client file|0|5|0\" --listen --timeout 60000");
  TDialog offer = WaitForDialog();
  EXPECT_EQ(offer.Text, kOfferText);
  Answer(offer, "&Yes");
  // The package arrives; the program asks before it closes.
  TDialog closing = WaitForDialog(60000);
  EXPECT_EQ(closing.Caption, "Confirm");
  EXPECT_EQ(closing.Text, kCloseToUpdateText);
  Answer(closing, "OK");

  // The client hears that the manager closes for its update; the manager ends.
  EXPECT_NE(client.Expect("close-for-update", kWaitMs), "");
  EXPECT_EQ(client.WaitExit(kWaitMs), 0);
  EXPECT_EQ(manager.WaitExit(kWaitMs), 0);

  // The installer replaces the program and the engine library and starts the new version.
  HWND newWindow = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (newWindow = LiveManager(oldWindow)) != nullptr; }, 60000))
      << "the new version did not start; installer log:\n"
      << ReadWhole(programDir_ + "Update\\veskinstaller.log");
  manager_ = newWindow;
  pid_ = ProcessOf(newWindow);
  EXPECT_EQ(GetVersionInfoString(programDir_ + "VeskDownloadManager.exe", kFileVersionItem), "1.1.0.0");
  std::string library = ReadWhole(programDir_ + "VeskDownload.dll");
  EXPECT_EQ(library.substr(library.size() - std::strlen(kNewEngineMark)), kNewEngineMark);
  {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid_);
    ASSERT_NE(process, nullptr);
    char image[MAX_PATH * 2] = {};
    DWORD size = sizeof image;
    EXPECT_TRUE(QueryFullProcessImageNameA(process, 0, image, &size));
    CloseHandle(process);
    EXPECT_EQ(lstrcmpiA(image, (programDir_ + "VeskDownloadManager.exe").c_str()), 0) << image;
  }
  // The new version cleaned up after the update: the moved-aside library and the package.
  EXPECT_FALSE(Exists(programDir_ + "VeskDownload.dll.RENAMED"));
  EXPECT_FALSE(Exists(programDir_ + "Update\\downloader.veskinstaller"));
  EXPECT_NE(ReadWhole(programDir_ + "Update\\veskinstaller.log").find("Exit code 0"), std::string::npos);

  std::vector<TLoggedRequest> requests = Requests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target, kVersionListTarget);
  EXPECT_EQ(requests[1].Target, PackageTarget(PackageSize() / 1024));
  EXPECT_EQ(requests[1].Status, 200);
}

TEST_F(UpdateEndToEnd, AnInstallerThatDoesNotStartLeavesTheProgramWorking) {
  InstallProgram(kManagerExe, false);
  StartManager();
  ChooseCheckForUpdates();
  TDialog offer = WaitForDialog();
  EXPECT_EQ(offer.Text, kOfferText);
  Answer(offer, "&Yes");
  TDialog closing = WaitForDialog(60000);
  EXPECT_EQ(closing.Text, kCloseToUpdateText);
  Answer(closing, "OK");
  // The program says so, puts its engine library back and stays open.
  TDialog failed = WaitForDialog();
  EXPECT_EQ(failed.Caption, "Error");
  EXPECT_EQ(failed.Text, kInstallerFailedText);
  EXPECT_TRUE(Exists(programDir_ + "VeskDownload.dll"));
  EXPECT_FALSE(Exists(programDir_ + "VeskDownload.dll.RENAMED"));
  Answer(failed, "OK");
  Sleep(500);
  EXPECT_TRUE(IsWindow(manager_));
  EXPECT_TRUE(IsWindowVisible(manager_));
  EXPECT_EQ(LiveManager(), manager_);
  EXPECT_EQ(ReadWhole(programDir_ + "VeskDownload.dll"), ReadWhole(kEngineDll));

  // The program still downloads: a manual check runs again.
  ChooseCheckForUpdates();
  TDialog again = WaitForDialog();
  EXPECT_EQ(again.Text, kOfferText);
  Answer(again, "&No");
  std::vector<TLoggedRequest> requests = Requests(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Target, kVersionListTarget);
  EXPECT_EQ(requests[1].Target, PackageTarget(PackageSize() / 1024));
  EXPECT_EQ(requests[2].Target, kVersionListTarget);
}

}  // namespace
