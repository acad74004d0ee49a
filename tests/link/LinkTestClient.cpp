// link_test_client: a client of the link that can also misbehave, driven by stdin commands.
//
// Options: --name NAME, --toplevel (a hidden top-level window, which sees broadcasts),
//          --log FILE (appends "NAME notice" per notice), --dump FILE (slot 0 at each proxy notice).
// Commands (MGR and WND are decimal window values, "self" is this client's window):
//   connect MGR | connect-as VALUE MGR | connect-second MGR | disconnect MGR [WND]
//   request MGR RELEASE_TO CLIENT FLAGS URL DEST INFO PATHS   (texts without blanks; "-" is empty)
//   request-unterminated MGR   (every text byte of slot 1 non-zero)
//   fill-slot0 BYTE | broadcast-probe | on EVENT ACTION [ARGS...] | ping | quit
//   squat KIND FIRST [COUNT]   (takes the block names of numbers FIRST.. and holds them; KIND:
//                               event, small (a 100-byte mapping), locked (a block-sized mapping
//                               that nobody may open), block (a block-sized mapping))
//   EVENT: finished, proxy, disconnect; ACTION: sleep MS, disconnect MGR WND, connect-second MGR
// Every command ends with "done <command>"; notices are printed as they arrive.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TestProgram.h"
#include "base/Exception.h"
#include "base/KernelHandles.h"
#include "link/DownloadSlot.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"
#include "link/SharedMemory.h"

namespace {

// Upper bound for each SendMessageTimeoutA call in Send, so a busy or hung target cannot hold this
// client's window thread for more than ten seconds per send.
constexpr uint32_t kSendTimeoutMs = 10000;

// Process-wide state kept in the single instance `self`, which the window procedure, the command
// runner and the notice handler all read and change.
struct Client {
  std::string name = "client";
  bool topLevel = false;
  std::string logFile;
  std::string dumpFile;
  HWND wnd = nullptr;
  // Made on first use by ConnectSecond and reused after that; it shares ClientProc, so its notices
  // are printed too, but notices arriving at it never map or read the shared block.
  HWND second = nullptr;
  // Stays unmapped until the first Connected notice at the main window; until then Slot returns
  // null, and request, request-unterminated and fill-slot0 write nothing.
  TSharedMemory block;
  std::map<std::string, std::vector<std::string>> reactions;  // event -> action words
  // Handles are held until the process exits so the names they squat stay taken.
  std::vector<UniqueKernelHandle> squatted;
};

Client self;

// The file is opened in append mode and closed for each notice, so it holds one complete line per
// notice; without --log, or when the open fails, nothing is written.
void Log(const std::string& notice) {
  if (self.logFile.empty()) return;
  FILE* file = std::fopen(self.logFile.c_str(), "ab");
  if (!file) return;
  std::string line = self.name + " " + notice + "\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

// "self" always means the main window, never the second one.
HWND WindowArg(const std::string& text) {
  return text == "self" ? self.wnd : ParseWindow(text);
}

// A failed or timed-out send is reported with the message name and last error, and the caller
// carries on either way.
LRESULT Send(HWND to, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(to, msg, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &answer))
    Out("send-failed msg=" + MessageName(msg) + " error=" + std::to_string(GetLastError()));
  return static_cast<LRESULT>(answer);
}

// No range check on index; callers pass only kNoticeSlot or kRequestSlot. The result is null while
// the block is unmapped.
TDownloadSlot* Slot(int32_t index) {
  auto* block = static_cast<TDownloadBlock*>(self.block.View());
  return block ? &block->Slots[index] : nullptr;
}

LRESULT CALLBACK ClientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The second window is never top-level; its value is printed before the manager is asked to
// connect it.
void ConnectSecond(HWND manager) {
  if (!self.second) self.second = MakeWindow("VeskLinkTestClientSecond", ClientProc, false, nullptr);
  Out("second wnd=" + WindowText(self.second));
  Send(manager, VeskD_CM_Connect, reinterpret_cast<WPARAM>(self.second), 0);
}

// Runs the one action stored by "on" for this event. An action that has too few words, or an
// unknown action name, does nothing but still prints "reacted".
void React(const std::string& event) {
  auto found = self.reactions.find(event);
  if (found == self.reactions.end()) return;
  const std::vector<std::string>& action = found->second;
  // Sleeping inside the window procedure stops this thread from handling the current message, or
  // anything queued behind it, until the delay ends.
  if (action[0] == "sleep" && action.size() >= 2) {
    Sleep(static_cast<DWORD>(std::strtoul(action[1].c_str(), nullptr, 10)));
  } else if (action[0] == "disconnect" && action.size() >= 3) {
    Send(ParseWindow(action[1]), VeskD_CM_Disconnect, reinterpret_cast<WPARAM>(WindowArg(action[2])), 0);
  } else if (action[0] == "connect-second" && action.size() >= 2) {
    ConnectSecond(ParseWindow(action[1]));
  }
  Out("reacted " + event + " " + action[0]);
}

// Prints one line per link message with its raw parameters and receiving window, logs its kind,
// and runs any reaction. A false result sends the message on to DefWindowProcA. A msg of 0 is
// never treated as a notice.
bool HandleNotice(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 0) return false;
  std::string params = " wparam=" + std::to_string(WindowValue(reinterpret_cast<HWND>(wParam))) +
                       " lparam=" + std::to_string(lParam) + " wnd=" + WindowText(wnd);
  std::string notice;
  if (msg == VeskD_MC_Connected) {
    notice = "connected" + params;
    // Only the first Connected notice at the main window maps the block, with size kBlockSize and
    // the name built from the number in lParam. Later Connected notices, and those at the second
    // window, leave the mapping alone.
    if (wnd == self.wnd && !self.block.View()) {
      self.block.SetSize(kBlockSize);
      self.block.SetHandle(BlockName(static_cast<uint32_t>(lParam)));
      notice += " block=" + self.block.Handle();
    }
  } else if (msg == VeskD_MC_SetProxy) {
    notice = "proxy" + params;
    // The proxy notice is decoded only for the main window and only once the block is mapped. With
    // --dump, the whole raw slot replaces the file's contents ("wb"), so the file keeps only the
    // latest notice.
    if (TDownloadSlot* slot = Slot(kNoticeSlot); slot && wnd == self.wnd) {
      TProxyNotice proxy = ReadProxyNotice(*slot);
      notice += " port=" + std::to_string(proxy.Port) + " hostlen=" + std::to_string(proxy.Host.size());
      if (!self.dumpFile.empty()) {
        if (FILE* file = std::fopen(self.dumpFile.c_str(), "wb")) {
          std::fwrite(slot, 1, sizeof *slot, file);
          std::fclose(file);
        }
      }
    }
  } else if (msg == VeskD_MC_DownloadFinished) {
    notice = "finished" + params;
  } else if (msg == VeskD_MC_CloseForUpdate) {
    notice = "close-for-update" + params;
  } else if (msg == VeskD_MC_Disconnect) {
    notice = "disconnect" + params;
  } else if (msg == VeskD_UM_DataReleased) {
    notice = "released" + params;
  } else if (msg == VeskD_CM_Connect || msg == VeskD_CM_Disconnect || msg == VeskD_CM_StartDownload) {
    notice = "stray-" + MessageName(msg) + params;  // only a broadcast would bring these here
  } else {
    return false;
  }
  Out(notice);
  // Only the kind is logged, meaning the text before the first blank, e.g. "proxy" from "proxy
  // wparam=...".
  Log(notice.substr(0, notice.find(' ')));
  // Reactions run after the notice is printed and logged, so their effects follow their trigger in
  // the output.
  if (msg == VeskD_MC_DownloadFinished) React("finished");
  if (msg == VeskD_MC_SetProxy) React("proxy");
  if (msg == VeskD_MC_Disconnect) React("disconnect");
  return true;
}

// An object under the block name of number, of the given kind; null when the kind is unknown or
// the object cannot be made.
HANDLE Squat(const std::string& kind, uint32_t number) {
  const std::string name = BlockName(number);
  // Cleared so that the caller's ERROR_ALREADY_EXISTS test reflects only this create call. The
  // create functions return the existing object and set that error when the name is already taken.
  SetLastError(ERROR_SUCCESS);
  if (kind == "event") return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (kind == "small")
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 100, name.c_str());
  if (kind == "block")
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, kBlockSize, name.c_str());
  if (kind == "locked") {
    // A present but empty access list: no access for anyone who opens it.
    SECURITY_DESCRIPTOR descriptor;
    ACL acl;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !InitializeAcl(&acl, sizeof acl, ACL_REVISION) || !SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE))
      return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    return CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE | SEC_COMMIT, 0, kBlockSize,
                              name.c_str());
  }
  // For an unknown kind the last error is still ERROR_SUCCESS, so the squat command reports
  // error=0.
  return nullptr;
}

// Splits the line on blanks and runs it. A command with too few words counts as unknown. Each path
// prints one "done" line, and the squat failure and unknown cases print their own form of it.
void RunCommand(const std::string& line) {
  std::vector<std::string> w = SplitWords(line);
  if (w.empty()) return;
  const std::string& name = w[0];
  // Words cannot be empty, so "-" is the way to give an empty text.
  auto text = [](const std::string& t) { return t == "-" ? std::string() : t; };
  if (name == "connect" && w.size() >= 2) {
    Send(ParseWindow(w[1]), VeskD_CM_Connect, reinterpret_cast<WPARAM>(self.wnd), 0);
  } else if (name == "connect-as" && w.size() >= 3) {
    // Base 0 parsing accepts hex such as 0x1A as well as decimal; the value is sent as given,
    // whether or not it names a window.
    Send(ParseWindow(w[2]), VeskD_CM_Connect, static_cast<WPARAM>(std::strtoull(w[1].c_str(), nullptr, 0)), 0);
  } else if (name == "connect-second" && w.size() >= 2) {
    ConnectSecond(ParseWindow(w[1]));
  } else if (name == "disconnect" && w.size() >= 2) {
    HWND which = w.size() >= 3 ? WindowArg(w[2]) : self.wnd;
    Send(ParseWindow(w[1]), VeskD_CM_Disconnect, reinterpret_cast<WPARAM>(which), 0);
  } else if (name == "request" && w.size() >= 9) {
    if (TDownloadSlot* slot = Slot(kRequestSlot)) {
      // The request is built in a zeroed local, with at most kSlotTextSize - 1 bytes copied per
      // text, then copied into the shared slot in one memcpy.
      TDownloadSlot fresh{};
      fresh.Client = static_cast<int32_t>(std::strtol(w[3].c_str(), nullptr, 0));
      fresh.Flags = static_cast<uint32_t>(std::strtoul(w[4].c_str(), nullptr, 0));
      std::strncpy(fresh.URL, text(w[5]).c_str(), kSlotTextSize - 1);
      std::strncpy(fresh.Destination, text(w[6]).c_str(), kSlotTextSize - 1);
      std::strncpy(fresh.Info, text(w[7]).c_str(), kSlotTextSize - 1);
      std::strncpy(fresh.Paths, text(w[8]).c_str(), kSlotTextSize - 1);
      std::memcpy(slot, &fresh, sizeof fresh);
    }
    // The StartDownload message is sent even when the block is unmapped and no slot was written.
    HWND releaseTo = w[2] == "self" ? self.wnd : ParseWindow(w[2]);
    Send(ParseWindow(w[1]), VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(self.wnd),
         static_cast<LPARAM>(reinterpret_cast<intptr_t>(releaseTo)));
  } else if (name == "request-unterminated" && w.size() >= 2) {
    if (TDownloadSlot* slot = Slot(kRequestSlot)) {
      // Every byte is set to 'U', then Paths is set to 'P', then Client (7) and Flags (1)
      // overwrite their own bytes, so no text field contains a zero.
      std::memset(slot, 'U', sizeof *slot);
      std::memset(slot->Paths, 'P', sizeof slot->Paths);
      slot->Client = 7;
      slot->Flags = 1;
    }
    Send(ParseWindow(w[1]), VeskD_CM_StartDownload, reinterpret_cast<WPARAM>(self.wnd),
         reinterpret_cast<LPARAM>(self.wnd));
  } else if (name == "fill-slot0" && w.size() >= 2) {
    // memset uses only the low byte of the atoi value, so 321 fills the slot with 65.
    if (TDownloadSlot* slot = Slot(kNoticeSlot)) std::memset(slot, std::atoi(w[1].c_str()), sizeof *slot);
  } else if (name == "broadcast-probe") {
    // HWND_BROADCAST reaches every top-level window, and the Send timeout applies to each window
    // in turn.
    Send(HWND_BROADCAST, VeskD_UM_DataReleased, reinterpret_cast<WPARAM>(self.wnd), 7);
  } else if (name == "squat" && w.size() >= 3) {
    const uint32_t first = static_cast<uint32_t>(std::strtoul(w[2].c_str(), nullptr, 10));
    const uint32_t count = w.size() >= 4 ? static_cast<uint32_t>(std::strtoul(w[3].c_str(), nullptr, 10)) : 1;
    // The loop stops at the first number that cannot be taken. Names squatted before that point
    // stay held, and only the failure line is printed, not the plain "done squat".
    for (uint32_t number = first; number < first + count; ++number) {
      UniqueKernelHandle object(Squat(w[1], number));
      // A name that already existed counts as failure; object closes this extra handle when it
      // leaves scope.
      if (!object || GetLastError() == ERROR_ALREADY_EXISTS) {
        Out("done " + name + " failed number=" + std::to_string(number) + " error=" + std::to_string(GetLastError()));
        return;
      }
      self.squatted.push_back(std::move(object));
    }
  } else if (name == "on" && w.size() >= 3) {
    // Replaces any earlier action for the event. Events other than finished, proxy and disconnect
    // are stored but never triggered.
    self.reactions[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
  } else if (name == "ping") {
  } else if (name == "quit" || name == "eof") {
    PostQuitMessage(0);
  } else {
    Out("done " + name + " unknown");
    return;
  }
  Out("done " + name);
}

// Command messages are answered with 0 and notices with 1. An exception from either is printed and
// answered with 0, so it never leaves the window procedure.
LRESULT CALLBACK ClientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (RunCommandMessage(msg, lParam, RunCommand)) return 0;
    if (HandleNotice(wnd, msg, wParam, lParam)) return 1;
  } catch (const std::exception& e) {
    OutError(e);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  // An option that needs a value but comes last counts as unknown, e.g. a trailing "--name" exits
  // with status 1.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--name" && hasValue) {
      self.name = argv[++i];
    } else if (arg == "--toplevel") {
      self.topLevel = true;
    } else if (arg == "--log" && hasValue) {
      self.logFile = argv[++i];
    } else if (arg == "--dump" && hasValue) {
      self.dumpFile = argv[++i];
    } else {
      Out("error unknown argument " + arg);
      return 1;
    }
  }
  try {
    LinkStartUp();
  } catch (const std::exception& e) {
    OutError(e);
    return 1;
  }
  // The window is made before the reader starts, so commands always have a target window.
  self.wnd = MakeWindow("VeskLinkTestClient", ClientProc, self.topLevel, nullptr);
  if (!self.wnd) {
    Out("error " + CallFailedMessage("CreateWindowEx", GetLastError()));
    return 1;
  }
  Out("ready wnd=" + WindowText(self.wnd));
  StartCommandReader(self.wnd);
  RunMessageLoop();
  Out("bye");
  ExitProcess(0);
}
