// link_test_host: stands in for the program: a window with the link object, driven by stdin commands.
//
// Options: --stamp-key KEY, --send-timeout MS, --finish-on-request, --no-stdin, -HANDLE N.
// Commands: ping, proxy PORT HOST, finished, close-for-update, connect WND, clients, destroy, quit.
// Every command ends with "done <command>"; link events are printed as they happen.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "TestProgram.h"
#include "base/Exception.h"
#include "link/DownloadManager.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

namespace {

// Posted by OnRequest under --finish-on-request, so the finished broadcast runs after the request
// handler has returned, not inside it.
constexpr UINT kFinishMessage = WM_APP + 2;
constexpr UINT_PTR kStampTimer = 1;
// Every 250 ms the stamp timer calls WriteStamp(false), for as long as the link exists.
constexpr UINT kStampIntervalMs = 250;

// link is null before MakeLink and after "destroy", and every use checks it first.
struct Host {
  HWND wnd = nullptr;
  std::unique_ptr<TDownloadManager> link;
  TStampPlace stamp;
  // Defaults to kClientSendTimeoutMs. --send-timeout replaces it, and it is applied only when
  // MakeLink builds the link.
  uint32_t sendTimeoutMs = kClientSendTimeoutMs;
  bool finishOnRequest = false;
};

Host host;

// Joins "WND:NUMBER" pairs with commas; with no link or no clients the list is "-".
std::string ClientList() {
  std::string list;
  for (int32_t i = 0; host.link && i < host.link->ClientCount(); ++i) {
    if (!list.empty()) list += ",";
    list += WindowText(host.link->Client(i).Wnd) + ":" + std::to_string(host.link->Client(i).Number);
  }
  return list.empty() ? "-" : list;
}

// The handlers capture nothing and reach the link through host.link, which is already assigned
// when they are installed.
void MakeLink() {
  host.link = std::make_unique<TDownloadManager>(host.wnd, host.stamp);
  TDownloadManager& link = *host.link;
  link.SetSendTimeout(host.sendTimeoutMs);
  link.OnConnect = [](TManagerBase&, HWND wnd) {
    Out("connect wnd=" + WindowText(wnd) + " clients=" + std::to_string(host.link->ClientCount()) +
        " next=" + std::to_string(host.link->NextId()));
  };
  link.OnDisconnect = [](TManagerBase&, HWND wnd) {
    Out("disconnect wnd=" + WindowText(wnd) + " clients=" + std::to_string(host.link->ClientCount()));
  };
  link.OnSendFailed = [](TManagerBase&, HWND wnd, UINT msg, DWORD error) {
    Out("send-failed wnd=" + WindowText(wnd) + " msg=" + MessageName(msg) + " error=" + std::to_string(error));
  };
  link.OnRequest = [](TDownloadManager&, HWND client, const TDownloadRequest& r) {
    // Fields are separated by tabs, so texts that contain blanks can still be split apart.
    Out("request\twnd=" + WindowText(client) + "\tclient=" + std::to_string(r.Client) +
        "\tflags=" + std::to_string(r.Flags) + "\turl=" + r.URL + "\tdest=" + r.Destination + "\tinfo=" + r.Info +
        "\tveskpath=" + r.VeskPath + "\tsubpath=" + r.SubPath);
    if (host.finishOnRequest) PostMessageA(host.wnd, kFinishMessage, 0, 0);
  };
}

void RunCommand(const std::string& line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  const std::string& name = words[0];
  std::string result;
  if (name == "ping") {
  } else if (name == "proxy" && words.size() >= 2 && host.link) {
    // The host text is everything after the port, so it may be long or empty.
    size_t portAt = line.find_first_not_of(' ', name.size());
    size_t portEnd = line.find(' ', portAt);
    std::string hostText = portEnd == std::string::npos ? "" : line.substr(portEnd + 1);
    host.link->BroadcastProxy(hostText, std::atoi(words[1].c_str()));
  } else if (name == "finished" && host.link) {
    host.link->BroadcastDownloadFinished();
  } else if (name == "close-for-update" && host.link) {
    host.link->BroadcastCloseForUpdate();
  } else if (name == "connect" && words.size() >= 2 && host.link) {
    // result=1 when AddClient returns true, otherwise result=0.
    result = host.link->AddClient(ParseWindow(words[1])) ? " result=1" : " result=0";
  } else if (name == "clients") {
    result = " count=" + std::to_string(host.link ? host.link->ClientCount() : 0) +
             " next=" + std::to_string(host.link ? host.link->NextId() : 0) + " list=" + ClientList();
  } else if (name == "destroy") {
    host.link.reset();  // the pointer is cleared before the goodbyes go out
  } else if (name == "quit" || name == "eof") {
    PostQuitMessage(0);
  } else {
    result = " unknown";
  }
  Out("done " + name + result);
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    // Link messages go to the link and then still to DefWindowProcA, so the sender receives
    // DefWindowProcA's answer, not one from HandleMessage.
    if (msg != 0 && (msg == VeskD_CM_StartDownload || msg == VeskD_CM_Connect || msg == VeskD_CM_Disconnect)) {
      if (host.link) host.link->HandleMessage(msg, wParam, lParam);
      return DefWindowProcA(wnd, msg, wParam, lParam);
    }
    if (RunCommandMessage(msg, lParam, RunCommand)) return 0;
    if (msg == kFinishMessage) {
      if (host.link) host.link->BroadcastDownloadFinished();
      Out("done auto-finished");
      return 0;
    }
    if (msg == WM_TIMER && wParam == kStampTimer) {
      // A failed stamp is only printed; the timer keeps running.
      if (host.link && !host.link->WriteStamp(false)) Out("stamp-failed");
      return 0;
    }
  } catch (const std::exception& e) {
    OutError(e);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  HWND clientWindow = nullptr;
  bool readStdin = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--stamp-key" && hasValue) {
      host.stamp.KeyPath = argv[++i];
    } else if (arg == "--send-timeout" && hasValue) {
      host.sendTimeoutMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--finish-on-request") {
      host.finishOnRequest = true;
    } else if (arg == "--no-stdin") {
      readStdin = false;
    } else if ((arg == "-HANDLE" || arg == "-handle") && hasValue) {
      // The -HANDLE value is parsed as decimal and turned into a window.
      clientWindow = WindowFromValue(static_cast<uint32_t>(std::strtol(argv[++i], nullptr, 10)));
    } else {
      Out("error unknown argument " + arg);
      return 1;
    }
  }
  try {
    LinkStartUp();
    host.wnd = MakeWindow("VeskLinkTestHost", HostProc, false, nullptr);
    if (!host.wnd) throw Exception(CallFailedMessage("CreateWindowEx", GetLastError()));
    MakeLink();
    SetTimer(host.wnd, kStampTimer, kStampIntervalMs, nullptr);
    if (clientWindow) {
      try {
        // A failure to add the start-up client is printed, but the host still starts.
        host.link->AddClient(clientWindow);
      } catch (const std::exception& e) {
        OutError(e);
      }
    }
  } catch (const std::exception& e) {
    OutError(e);
    return 1;
  }
  Out("ready wnd=" + WindowText(host.wnd));
  if (readStdin) StartCommandReader(host.wnd);

  RunMessageLoop();
  // Shutdown order: stop the timer, write a final stamp with true, destroy the link while its
  // window still exists, then destroy the window.
  KillTimer(host.wnd, kStampTimer);
  WriteLivenessStamp(true, nullptr, host.stamp);
  host.link.reset();
  DestroyWindow(host.wnd);
  Out("bye");
  // The reader thread may still be blocked on stdin.
  ExitProcess(0);
}
