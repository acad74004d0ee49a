// Fakes of everything the main window's logic talks to, and a harness that runs the logic with
// them: posted messages wait in a list until the test pumps them, as the message loop would.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DownloadController.h"

// One log shared by the fakes, for the order of what they were asked to do.
using TCallLog = std::vector<std::string>;

class TFakeClock : public IClock {
public:
  uint32_t now = 100000;
  // Day 0 while "Last update check" reads 0: no update check is due unless a test moves it.
  double date = 0.0;
  uint32_t Now() override { return now; }
  double LocalDateTime() override { return date; }
};

struct TDialogCall {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

class TFakeDialogs : public IUserDialogs {
public:
  std::vector<TDialogCall> calls;
  std::deque<int32_t> answers;          // next answers; the escape answer when empty
  std::function<void()> whileOpen;      // runs inside the dialog, as the nested loop would
  int32_t MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
};

class TFakeFiles : public IFileSystem {
public:
  std::map<std::string, std::string> files;  // path -> content
  std::set<std::string> unreadable;
  std::vector<std::string> folders;
  std::map<std::string, std::string> versions;
  TCallLog* log = nullptr;
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool CreateFolders(const std::string& path) override {
    folders.push_back(path);
    return true;
  }
  bool ReadReplyLine(const std::string& path, std::string& line) override;
  std::string FileVersion(const std::string& path) override {
    auto it = versions.find(path);
    return it == versions.end() ? std::string() : it->second;
  }
  std::string tempDir = "C:\\Temp\\";
  std::string TempDir() override { return tempDir; }
  bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents) override {
    auto it = files.find(path);
    if (it == files.end() || unreadable.count(path) || it->second.size() > maxBytes) return false;
    contents = it->second;
    return true;
  }
};

class TFakeClipboard : public IClipboard {
public:
  std::string text;
  bool CopyText(const std::string& t) override {
    text = t;
    return true;
  }
};

class TFakeShell : public IProgramShell {
public:
  struct Start {
    std::string file, parameters;
  };
  std::vector<Start> started;
  bool startResult = true;
  TCallLog* log = nullptr;
  bool StartProgram(const std::string& file, const std::string& parameters) override {
    started.push_back({file, parameters});
    if (log) log->push_back("start " + file);
    return startResult;
  }
  void Sleep(uint32_t ms) override {
    if (log) log->push_back("sleep " + std::to_string(ms));
  }
};

// The settings the window reads, declared as the program declares them.
class TTestSettings : public TCustomSettings {
public:
  TTestSettings() {
    AddSetting("Add completed", kKindBool);
    AddSetting("Auto close", kKindBool);
    AddSetting("Last update check", kKindInt);
    for (const char* name : {"Window\\State", "Window\\Left", "Window\\Top", "Window\\Width", "Window\\Height"})
      AddSetting(name, kKindInt);
    ResetAll();
  }
};

// The window: what it shows, and the messages posted to it.
class TFakeWindow : public IProgressDisplay,
                    public IQueueList,
                    public IWindowControls,
                    public IWindowMessages,
                    public IWindowPlacement {
public:
  struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::string name, progressText, title, caption;
  TProgressModel bar;
  int32_t titleWrites = 0, progressTextWrites = 0;
  std::vector<TListRow> rows;
  int32_t selected = -1;
  TButtonStates buttons;
  bool closeWhenDone = false;
  std::map<int32_t, std::string> statusText;
  std::deque<Posted> posted;
  int32_t barWrites = 0;
  int32_t quitPosts = 0, closePosts = 0;
  bool quitting = false;
  bool stampTimer = false;
  int32_t windowState = wsNormal;
  TWindowRect bounds{500, 300, 330, 427};
  std::vector<TWindowRect> workAreas{{0, 0, 1280, 994}};
  TCallLog* log = nullptr;

  void ShowName(const std::string& text) override { name = text; }
  void ShowProgressText(const std::string& text) override {
    progressText = text;
    ++progressTextWrites;
  }
  void ShowProgress(const TProgressModel& model) override {
    bar = model;
    ++barWrites;
  }
  void ShowTitle(const std::string& text) override {
    title = text;
    ++titleWrites;
  }
  void InsertRow(int32_t index, const TListRow& row) override { rows.insert(rows.begin() + index, row); }
  // Row changes held from drawing and not yet released.
  int32_t heldRowChanges = 0;
  void BeginRowChanges() override { ++heldRowChanges; }
  void EndRowChanges() override { --heldRowChanges; }
  void DeleteRow(int32_t index) override {
    rows.erase(rows.begin() + index);
    if (selected == index)
      selected = -1;
    else if (selected > index)
      --selected;
  }
  void ClearSelection() override { selected = -1; }
  void SelectRow(int32_t index) override { selected = index; }
  int32_t SelectedRow() const override { return selected; }
  void ShowCaption(const std::string& text) override { caption = text; }
  void ShowButtons(const TButtonStates& states) override { buttons = states; }
  void ShowCloseWhenDone(bool ticked) override { closeWhenDone = ticked; }
  void ShowStatusText(int32_t panel, const std::string& text) override { statusText[panel] = text; }
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override { posted.push_back({message, wParam, lParam}); }
  void PostQuit() override {
    ++quitPosts;
    quitting = true;
  }
  void PostClose() override { ++closePosts; }
  bool Quitting() const override { return quitting; }
  void SetStampTimer(bool on) override {
    stampTimer = on;
    if (log) log->push_back(on ? "timer on" : "timer off");
  }
  int32_t WindowState() const override { return windowState; }
  void SetWindowState(int32_t state) override { windowState = state; }
  TWindowRect WindowBounds() const override { return bounds; }
  void SetWindowBounds(const TWindowRect& r) override { bounds = r; }
  std::vector<TWindowRect> WorkAreas() const override { return workAreas; }
};

// One engine object: what it was asked to do, and the ids it gives.
class TFakeEngine : public ITransferEngine {
public:
  struct Install {
    std::string veskPath, target, file;
  };
  std::vector<std::pair<std::string, std::string>> starts;  // url, destination
  std::vector<int32_t> stops;
  std::vector<Install> installs;
  int32_t nextId = 1;
  bool refuseStarts = false;
  int32_t installResult = 100;
  std::string installError;  // what InstallError reports
  std::string proxyHost;
  int32_t proxyPort = 0;
  std::vector<std::pair<std::string, int32_t>> proxyCommands;  // host, port
  // What the engine keeps of a proxy it is given; without it, the proxy as given.
  std::function<void(TFakeEngine&, const std::string&, int32_t)> keepProxy;
  std::string userName = "user", password = "secret";
  TCallLog* log = nullptr;

  ~TFakeEngine() override {
    if (log) log->push_back("engine released");
  }
  int32_t Start(const std::string& url, const std::string& destination) override {
    starts.push_back({url, destination});
    return refuseStarts ? 0 : nextId++;
  }
  void Stop(int32_t transferId) override { stops.push_back(transferId); }
  int32_t Install(const std::string& veskPath, const std::string& target, const std::string& file) override {
    installs.push_back({veskPath, target, file});
    return installResult;
  }
  std::string InstallError() override { return installError; }
  std::string UserName() override { return userName; }
  std::string Password() override { return password; }
  std::string ProxyHost() override { return proxyHost; }
  int32_t ProxyPort() override { return proxyPort; }
  void SetProxy(const std::string& host, int32_t port) override {
    proxyCommands.push_back({host, port});
    if (log) log->push_back("proxy command");
    if (keepProxy) {
      keepProxy(*this, host, port);
    } else {
      proxyHost = host;
      proxyPort = port;
    }
  }
};

class TFakeEngineLibrary : public IEngineLibrary {
public:
  bool loadResult = true;
  bool createResult = true;
  std::string loadedPath;
  // The engine of the downloads (the first receiver of events) and the last one made for
  // another receiver (the update check's); both owned by the logic.
  TFakeEngine* engine = nullptr;
  ITransferEvents* events = nullptr;
  TFakeEngine* updateEngine = nullptr;
  ITransferEvents* updateEvents = nullptr;
  int32_t made = 0;
  bool createOthers = true;  // false: only the first receiver gets an engine
  TCallLog* log = nullptr;
  std::function<void(TFakeEngine&)> prepare;  // sets up each new engine
  bool Load(const std::string& path) override {
    loadedPath = path;
    if (log) log->push_back("library loaded");
    return loadResult;
  }
  void Unload() override {
    if (log) log->push_back("library unloaded");
  }
  std::unique_ptr<ITransferEngine> CreateEngine(ITransferEvents& sink) override {
    bool first = events == nullptr || events == &sink;
    if (!createResult || (!first && !createOthers)) return nullptr;
    auto object = std::make_unique<TFakeEngine>();
    object->log = log;
    if (prepare) prepare(*object);
    ++made;
    (first ? engine : updateEngine) = object.get();
    (first ? events : updateEvents) = &sink;
    return object;
  }
};

class TFakeLink : public IClientLink {
public:
  int32_t stamps = 0;
  std::vector<uint32_t> addedClients;
  std::vector<std::string> broadcasts;
  std::function<void(const std::string&)> duringSend;  // runs inside a broadcast's sends
  TCallLog* log = nullptr;
  ~TFakeLink() override {
    if (log) log->push_back("link released");
  }
  void WriteStamp() override { ++stamps; }
  void AddClient(uint32_t window) override { addedClients.push_back(window); }
  void BroadcastDownloadFinished() override { Broadcast("finished"); }
  void BroadcastCloseForUpdate() override { Broadcast("close for update"); }
  void BroadcastProxy(const std::string& host, int32_t port) override {
    Broadcast("proxy " + host + ":" + std::to_string(port));
  }

private:
  void Broadcast(const std::string& what) {
    broadcasts.push_back(what);
    if (log) log->push_back("broadcast " + what);
    if (duringSend) duringSend(what);
  }
};

class TFakeLinkFactory : public IClientLinkFactory {
public:
  TFakeLink* link = nullptr;
  IClientRequests* requests = nullptr;
  int32_t closedStamps = 0;
  TCallLog* log = nullptr;
  std::unique_ptr<IClientLink> CreateLink(IClientRequests& sink) override {
    auto made = std::make_unique<TFakeLink>();
    made->log = log;
    link = made.get();
    requests = &sink;
    return made;
  }
  void WriteClosedStamp() override {
    ++closedStamps;
    if (log) log->push_back("closed stamp");
  }
};

// The logic with all fakes, created as the window creates it.
struct THarness {
  static constexpr char kProgram[] = "C:\\Program Files\\Vesk\\Download\\VeskDownloadManager.exe";
  static constexpr char kAppDir[] = "C:\\Program Files\\Vesk\\Download\\";

  TCallLog log;
  TFakeClock clock;
  TFakeDialogs dialogs;
  TFakeFiles files;
  TFakeClipboard clipboard;
  TFakeShell shell;
  TTestSettings settings;
  TFakeWindow window;
  TFakeEngineLibrary engines;
  TFakeLinkFactory links;
  std::unique_ptr<TDownloadController> logic;

  THarness();
  // Makes the logic and runs its creation.
  void Create();
  TFakeEngine& Engine() { return *engines.engine; }
  TFakeLink& Link() { return *links.link; }
  // Handles the posted private messages in order, as the message loop would, until none is left.
  void Pump();
  // A client request for a file of the given size in kilobytes.
  void Request(const std::string& name, int32_t sizeKB = 1024, uint32_t flags = 0, const std::string& subPath = "");
  // The engine reports an event for a transfer or install.
  void Event(int32_t id, int32_t event, int32_t value) { engines.events->EngineEvent(id, event, value); }
  int32_t RunningId() const { return logic->Current() ? logic->Current()->TransferId : -1; }
  // Queue entries as "name:status" in order.
  std::vector<std::string> QueueText() const;
  // Whether the list's rows show the queue, row for row.
  bool RowsMatchQueue() const;
};

std::string InfoFor(const std::string& name, int32_t sizeKB);
std::string DestinationFor(const std::string& name);
