// veskclient: a command-line client of the manager's link: connect, send one request, report notices.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ToolOptions.h"
#include "base/Exception.h"
#include "base/GdiHandles.h"
#include "base/KernelHandles.h"
#include "link/DownloadSlot.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/LivenessStamp.h"
#include "link/SharedMemory.h"

namespace {

// main joins this text with kCommonOptionsUsage and kUsageTail into the full usage.
const char kUsageHead[] =
    "usage: veskclient [options]\n"
    "  --url TEXT             address to download\n"
    "  --dest FILE            local file to write (absolute path)\n"
    "  --info TEXT            download info string\n"
    "  --vesk-path DIR        host-product install path\n"
    "  --sub-path DIR         install sub-folder\n"
    "  --flags N              download flags (decimal or 0x hex)\n"
    "  --client N             value of the client's choosing, kept with the download\n"
    "  --manager EXE          start this manager with -HANDLE when none is running\n"
    "  --manager-args TEXT    further arguments for the started manager\n"
    "  --listen               after the request (or without one) print notices until the\n"
    "                         manager disconnects or closes for its update\n"
    "  --no-wait              end once the request slot is released, without waiting for\n"
    "                         the finished notice (the download goes on in the manager)\n"
    "  --repeat N             make N attempts one after another, each a new client that finds\n"
    "                         the manager, connects, sends the request and disconnects; \"{n}\"\n"
    "                         in --url, --dest and --info becomes the attempt's number (1 to N).\n"
    "                         An attempt that finds no manager counts as refused and the next\n"
    "                         one goes on; the last line sums up the attempts\n";
const char kUsageTail[] =
    "Sends the request given by --url, --dest and --info, waits for the release of the\n"
    "slot and for the finished notice, prints every notice and disconnects.\n"
    "Exit codes: 0 done, 1 usage, 2 no manager, 3 timeout, 4 manager went away, 5 failure.\n";

struct Options : TCommonOptions {
  TDownloadRequest request;
  bool haveRequest = false;
  std::string managerExe;
  std::string managerArgs;
  bool listen = false;
  // Set by default; --no-wait clears it, and SendRequest then returns after the slot is released.
  bool waitFinished = true;
  int64_t repeat = 0;  // 0: one attempt, without the summary line
};

constexpr int64_t kMaxRepeat = 1000000;

// Returning false with an empty error is how --help is told apart from a real parse error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool haveUrl = false, haveDest = false, haveInfo = false;
  TArguments args(argc, argv);
  while (!args.Done()) {
    std::string name = args.Next();
    // Switches without a value are matched first, then the common options; every other name must
    // be followed by a value.
    if (name == "--listen") {
      options.listen = true;
      continue;
    }
    if (name == "--no-wait") {
      options.waitFinished = false;
      continue;
    }
    if (name == "--help" || name == "-h") {
      error.clear();
      return false;
    }
    // Failed stops the parse with the error already set; Read means the common option consumed the
    // name and its value.
    TOptionRead common = ReadCommonOption(name, args, options, error);
    if (common == TOptionRead::Failed) return false;
    if (common == TOptionRead::Read) continue;
    std::string value;
    if (!args.Value(name, value, error)) return false;
    int64_t number = 0;
    if (name == "--url") {
      options.request.URL = value;
      haveUrl = true;
    } else if (name == "--dest") {
      options.request.Destination = value;
      haveDest = true;
    } else if (name == "--info") {
      options.request.Info = value;
      haveInfo = true;
    } else if (name == "--vesk-path") {
      options.request.VeskPath = value;
    } else if (name == "--sub-path") {
      options.request.SubPath = value;
    } else if (name == "--flags") {
      if (!ParseNumber(value, 0, UINT32_MAX, number)) {
        error = "--flags needs a number from 0 to 4294967295, not \"" + value + "\"";
        return false;
      }
      options.request.Flags = static_cast<uint32_t>(number);
    } else if (name == "--client") {
      // The range accepts both signed and unsigned spellings. The cast below keeps the 32 bits:
      // 4294967295 and -1 both become -1, and -5 goes to 4294967291 and back to -5.
      if (!ParseNumber(value, INT32_MIN, UINT32_MAX, number)) {
        error = "--client needs a 32-bit number, not \"" + value + "\"";
        return false;
      }
      options.request.Client = static_cast<int32_t>(static_cast<uint32_t>(number));
    } else if (name == "--repeat") {
      if (!ParseNumber(value, 1, kMaxRepeat, number)) {
        error = "--repeat needs a number from 1 to " + std::to_string(kMaxRepeat) + ", not \"" + value + "\"";
        return false;
      }
      options.repeat = number;
    } else if (name == "--manager") {
      options.managerExe = value;
    } else if (name == "--manager-args") {
      options.managerArgs = value;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  // A request is all three of --url, --dest and --info, or none of them.
  if (haveUrl || haveDest || haveInfo) {
    if (!haveUrl || !haveDest || !haveInfo) {
      error = "a request needs --url, --dest and --info";
      return false;
    }
    options.haveRequest = true;
  }
  if (!options.haveRequest && !options.listen) {
    error = "nothing to do: give a request (--url, --dest, --info) or --listen";
    return false;
  }
  // options.repeat stays 0 unless --repeat was given, so single runs pass this check.
  if (options.repeat > 0 && (!options.haveRequest || options.listen)) {
    error = "--repeat needs a request and does not go with --listen";
    return false;
  }
  return true;
}

std::string Number(HWND wnd) {
  return std::to_string(WindowValue(wnd));
}

// The client's end: one message-only window that receives the manager's notices.
class TLinkClient {
public:
  // Only a reference is kept, so the options must outlive the client; RunAttempts declares each
  // attempt's copy before its client.
  explicit TLinkClient(const Options& options) : options_(options) {}

  // The attempt found no manager and had none to start; or it started one.
  bool Refused() const { return refused_; }
  bool StartedManager() const { return startedManager_; }

  // Every path past CreateClientWindow goes through Finish, so a client the manager has listed is
  // disconnected whatever the outcome.
  int Run() {
    if (!CreateClientWindow()) return kExitFailure;
    int rc = Connect();
    if (rc != kExitOk) return Finish(rc);
    if (options_.haveRequest) {
      rc = SendRequest();
      if (rc != kExitOk) return Finish(rc);
    }
    if (options_.listen) {
      if (!PumpUntil([&] { return managerGone_ || closingForUpdate_; }, options_.timeoutMs)) {
        PrintError("timeout waiting for the manager to disconnect");
        return Finish(kExitTimeout);
      }
      return Finish(kExitOk);
    }
    return Finish(kExitOk);
  }

private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before CreateWindowExA returns and carries the `this` passed to it; once
    // it is stored, later messages find the object. Messages before it see null and go to
    // DefWindowProcA.
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TLinkClient*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (self && msg != 0) {
      // An exception must not leave the window procedure. It becomes failed_, which ends Connect's
      // wait and turns a success into kExitFailure in Finish.
      try {
        if (self->HandleNotice(msg, wParam, lParam)) return 1;
      } catch (const std::exception& e) {
        PrintError(std::string("error while handling a notice: ") + e.what());
        self->failed_ = true;
        return 0;
      }
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
  }

  // Returns true for the link's notices; false sends any other message to DefWindowProcA.
  bool HandleNotice(UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam of every notice carries the manager's window.
    HWND from = WindowFromParam(wParam);
    if (msg == VeskD_MC_Connected) {
      // A second Connected notice is only printed; the first manager, number and block stay.
      if (connected_) {
        Print("connected-again manager=" + Number(from) + " client=" + std::to_string(lParam));
        return true;
      }
      manager_ = from;  // from here on the manager has this client listed
      number_ = static_cast<uint32_t>(lParam);
      block_.SetSize(kBlockSize);
      block_.SetHandle(BlockName(number_));
      connected_ = true;
      Print("connected manager=" + Number(from) + " client=" + std::to_string(number_) + " block=" + block_.Handle());
      return true;
    }
    if (msg == VeskD_UM_DataReleased) {
      Print("released manager=" + Number(from) + " slot=" + std::to_string(lParam));
      // Only the release of the request slot ends SendRequest's wait; releases of other slots are
      // only printed.
      if (lParam == kRequestSlot) released_ = true;
      return true;
    }
    if (msg == VeskD_MC_SetProxy) {
      // The manager rewrites slot 0 for its next notice without waiting: read it now.
      TProxyNotice notice;
      // View is null until the Connected notice has set up the block; the notice then prints its
      // default host and port.
      if (block_.View()) {
        TDownloadSlot copy;
        // The slot is copied out first, so parsing works on a stable copy while the manager may
        // rewrite the shared slot.
        std::memcpy(&copy, &static_cast<const TDownloadBlock*>(block_.View())->Slots[kNoticeSlot], sizeof copy);
        notice = ReadProxyNotice(copy);
      }
      Print("proxy manager=" + Number(from) + " host=" + notice.Host + " port=" + std::to_string(notice.Port));
      return true;
    }
    if (msg == VeskD_MC_DownloadFinished) {
      Print("finished manager=" + Number(from));
      finished_ = true;
      return true;
    }
    if (msg == VeskD_MC_CloseForUpdate) {
      Print("close-for-update wparam=" + std::to_string(wParam));
      closingForUpdate_ = true;
      return true;
    }
    if (msg == VeskD_MC_Disconnect) {
      Print("disconnect manager=" + Number(from));
      managerGone_ = true;
      return true;
    }
    return false;
  }

  bool CreateClientWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskClientWindow";
    // Each attempt of --repeat makes its own window of the class registered by the first.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      PrintError(CallFailedMessage("RegisterClass", GetLastError()));
      return false;
    }
    // HWND_MESSAGE makes a message-only window: nothing is shown, but it still receives sent and
    // posted messages. `this` reaches WindowProc through WM_NCCREATE.
    wnd_.Reset(
        CreateWindowExA(0, wc.lpszClassName, "veskclient", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this));
    if (!wnd_) {
      PrintError(CallFailedMessage("CreateWindowEx", GetLastError()));
      return false;
    }
    return true;
  }

  // Handles messages (sent ones too) until done() holds or the time is up.
  bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    // Unsigned subtraction keeps elapsed correct even when GetTickCount wraps around between
    // readings.
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      // Drains every queued message. Messages sent from other threads or processes are also
      // delivered inside PeekMessageA.
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // done() is checked after each drain, so a condition that already holds returns before any
      // wait.
      if (done()) return true;
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= timeoutMs) return false;
      // Waits only for the time left, or until new input arrives. For example, with a 5000 ms
      // timeout and 1200 ms gone, it waits at most 3800 ms and then checks again.
      MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }

  int Connect() {
    int32_t lastTime = 0;
    HWND running = nullptr;
    if (IsManagerRunning(lastTime, running, options_.stamp)) {
      Print("manager running window=" + Number(running));
      // The client window goes in wParam; the answer comes back as VeskD_MC_Connected, handled in
      // HandleNotice.
      if (!PostMessageA(running, VeskD_CM_Connect, reinterpret_cast<WPARAM>(wnd_.Get()), 0)) {
        PrintError("cannot reach the manager's window " + Number(running) + " (error code " +
                   std::to_string(GetLastError()) + ")");
        return kExitNoManager;
      }
    } else if (!options_.managerExe.empty()) {
      // A started manager gets this window on its command line, so the same wait for Connected
      // follows; refused_ stays false.
      int rc = StartManager();
      if (rc != kExitOk) return rc;
    } else {
      PrintError("no manager is running (and no --manager to start)");
      // The only place refused_ is set; RunAttempts counts such attempts as refused instead of
      // failed.
      refused_ = true;
      return kExitNoManager;
    }
    // failed_ ends the wait early when a notice handler threw.
    if (!PumpUntil([&] { return connected_ || failed_; }, options_.timeoutMs)) {
      PrintError("timeout waiting for the manager to connect");
      return kExitTimeout;
    }
    return connected_ ? kExitOk : kExitFailure;
  }

  int StartManager() {
    // The window value is written as a signed 32-bit decimal after -HANDLE, and the path is quoted
    // so spaces survive.
    std::string commandLine = "\"" + options_.managerExe + "\" -HANDLE " +
                              std::to_string(static_cast<int32_t>(WindowValue(wnd_.Get())));
    if (!options_.managerArgs.empty()) commandLine += " " + options_.managerArgs;
    Print("starting manager: " + commandLine);
    startedManager_ = true;
    // The manager outlives this client: it gets none of this console or its standard handles,
    // or a pipe reading this client's output would stay open until the manager ends.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // With this flag the three standard handles stay zero, and bInheritHandles is FALSE;
    // DETACHED_PROCESS gives the manager no console.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    // CreateProcessA may write into its command line, so it gets a writable copy ending in a null
    // character.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process)) {
      PrintError("cannot start " + options_.managerExe + " (error code " + std::to_string(GetLastError()) + ")");
      return kExitNoManager;
    }
    // The handles close on return; the manager process keeps running.
    UniqueKernelHandle processHandle(process.hProcess);
    UniqueKernelHandle threadHandle(process.hThread);
    return kExitOk;
  }

  int SendRequest() {
    std::string error;
    // Run calls this only after Connect returned kExitOk, which needs the Connected notice that
    // set up block_.
    auto* block = static_cast<TDownloadBlock*>(block_.View());
    if (!WriteRequest(block->Slots[kRequestSlot], options_.request, error)) {
      PrintError(error);
      return kExitUsage;
    }
    Print("request sent");
    DWORD_PTR answer = 0;
    // The release usually arrives while this send waits.
    if (!SendMessageTimeoutA(manager_, VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(wnd_.Get()),
                             reinterpret_cast<LPARAM>(wnd_.Get()), SMTO_NORMAL | SMTO_ABORTIFHUNG, options_.timeoutMs,
                             &answer)) {
      PrintError("the manager did not take the request (error code " + std::to_string(GetLastError()) + ")");
      // A Disconnect notice handled during the send tells a departed manager apart from a plain
      // timeout.
      return managerGone_ ? kExitManagerGone : kExitTimeout;
    }
    if (!PumpUntil([&] { return released_ || managerGone_; }, options_.timeoutMs)) {
      PrintError("timeout waiting for the release of the request slot");
      return kExitTimeout;
    }
    // The wait ended because the manager left, not because the slot was released.
    if (!released_) return kExitManagerGone;
    if (!options_.waitFinished) return kExitOk;
    if (!PumpUntil([&] { return finished_ || managerGone_ || closingForUpdate_; }, options_.timeoutMs)) {
      PrintError("timeout waiting for the download to finish");
      return kExitTimeout;
    }
    // CloseForUpdate or Disconnect ended the wait without the finished notice.
    if (!finished_) {
      PrintError("the manager went away before the download finished");
      return kExitManagerGone;
    }
    return kExitOk;
  }

  // Disconnects when the manager has this client listed (unless it left), and passes rc on.
  int Finish(int rc) {
    // manager_ is set only by the Connected notice, so failures before it skip the disconnect, as
    // does a manager that already sent Disconnect.
    if (manager_ && !managerGone_) {
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutA(manager_, VeskD_CM_Disconnect, reinterpret_cast<WPARAM>(wnd_.Get()), 0,
                              SMTO_NORMAL | SMTO_ABORTIFHUNG, options_.timeoutMs, &answer))
        Print("disconnected");
      else
        PrintError("the manager did not take the disconnect (error code " + std::to_string(GetLastError()) + ")");
    }
    // A handler exception turns success into kExitFailure; any other code passes through
    // unchanged.
    if (failed_ && rc == kExitOk) rc = kExitFailure;
    return rc;
  }

  const Options& options_;
  HWND manager_ = nullptr;
  uint32_t number_ = 0;
  TSharedMemory block_;
  bool connected_ = false;
  bool released_ = false;
  bool finished_ = false;
  bool closingForUpdate_ = false;
  bool managerGone_ = false;
  bool failed_ = false;
  bool refused_ = false;
  bool startedManager_ = false;
  // Last, so the window goes first: messages it receives while destroyed still find every member.
  UniqueWindow wnd_;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a{n}{n}" with "7" gives "a77".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// --repeat: the attempts one after another, each a client of its own; the exit code is that of
// the last attempt that did not end with 0, or 0.
int RunAttempts(const Options& options) {
  int64_t done = 0, refused = 0, started = 0, failed = 0;
  int rc = kExitOk;
  for (int64_t n = 1; n <= options.repeat; ++n) {
    // Declared before the client, so it lives as long as the client's reference to it.
    Options attempt = options;
    const std::string number = std::to_string(n);
    attempt.request.URL = ReplaceAll(options.request.URL, "{n}", number);
    attempt.request.Destination = ReplaceAll(options.request.Destination, "{n}", number);
    attempt.request.Info = ReplaceAll(options.request.Info, "{n}", number);
    Print("attempt " + number);
    TLinkClient client(attempt);
    int attemptRc = client.Run();
    // Counted whatever the attempt's outcome.
    if (client.StartedManager()) ++started;
    if (attemptRc == kExitOk) {
      ++done;
    } else {
      rc = attemptRc;
      // Failures are split: an attempt that found no manager and had none to start counts as
      // refused, and every other non-zero code counts as failed.
      if (client.Refused())
        ++refused;
      else
        ++failed;
    }
  }
  Print("summary attempts=" + std::to_string(options.repeat) + " done=" + std::to_string(done) +
        " refused=" + std::to_string(refused) + " started=" + std::to_string(started) +
        " failed=" + std::to_string(failed));
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so the pointer from c_str() stays valid for as long as RunTool uses it.
  static const std::string usage = std::string(kUsageHead) + kCommonOptionsUsage + kUsageTail;
  Options options;
  return RunTool(
      "veskclient", usage.c_str(), [&](std::string& error) { return ParseOptions(argc, argv, options, error); },
      [&] {
        // Runs once, before the first client is made, whether there is one attempt or many.
        LinkStartUp();
        if (options.repeat > 0) return RunAttempts(options);
        TLinkClient client(options);
        return client.Run();
      });
}
