// veskwatch: watches the running manager's window from outside: its texts as they change, its
// list rows, its dialogs; and closes it. The demo and the tests use it beside veskclient.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ManagerWindow.h"
#include "link/LinkWindow.h"

namespace {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitNoManager = 2,
  kExitTimeout = 3,
  kExitFailure = 5,
};

const char kUsage[] =
    "usage: veskwatch [options] command\n"
    "commands:\n"
    "  wait                   wait until a manager's window is up\n"
    "  follow                 print the window's texts each time they change, until the\n"
    "                         window is gone (or idle, with --until-idle)\n"
    "  rows                   print the list's rows: name, size, status\n"
    "  dismiss TEXT BUTTON    wait for a dialog holding TEXT and press its BUTTON\n"
    "  close                  close the window and wait for the manager to end\n"
    "  pointer-away           move the pointer to the screen's corner (before a screenshot)\n"
    "options:\n"
    "  --stamp-key KEY        registry key of the liveness stamp under HKEY_CURRENT_USER\n"
    "  --timeout MS           longest wait (default 30000)\n"
    "  --until-idle           follow ends once the window has worked and is idle again\n"
    "Exit codes: 0 done, 1 usage, 2 no manager, 3 timeout, 5 failure.\n";

struct Options {
  std::vector<std::string> command;
  TStampPlace stamp;
  DWORD timeoutMs = 30000;
  bool untilIdle = false;
};

constexpr DWORD kPollMs = 100;

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& line) {
  std::fputs(("veskwatch: " + line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--until-idle") {
      options.untilIdle = true;
    } else if (word == "--stamp-key" || word == "--timeout") {
      if (i + 1 >= argc) {
        error = "option " + word + " needs a value";
        return false;
      }
      std::string value = argv[++i];
      if (word == "--stamp-key") {
        options.stamp.KeyPath = value;
      } else {
        char* end = nullptr;
        long long ms = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || ms < 1 || ms > INT32_MAX) {
          error = "--timeout needs a positive number of milliseconds, not \"" + value + "\"";
          return false;
        }
        options.timeoutMs = static_cast<DWORD>(ms);
      }
    } else if (word == "--help" || word == "-h") {
      error.clear();
      return false;
    } else if (word.rfind("--", 0) == 0) {
      error = "unknown option " + word;
      return false;
    } else {
      options.command.push_back(word);
    }
  }
  if (options.command.empty()) {
    error = "no command";
    return false;
  }
  const std::string& name = options.command[0];
  size_t want = name == "dismiss" ? 3 : 1;
  if ((name != "wait" && name != "follow" && name != "rows" && name != "dismiss" && name != "close" &&
       name != "pointer-away") ||
      options.command.size() != want) {
    error = "unknown command or wrong number of words: " + name;
    return false;
  }
  return true;
}

class TWatch {
public:
  explicit TWatch(const Options& options) : options_(options), start_(GetTickCount()) {}

  int Run() {
    const std::string& name = options_.command[0];
    if (name == "pointer-away") {
      SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
      return kExitOk;
    }
    int rc = WaitForManager();
    if (rc != kExitOk) return rc;
    if (name == "wait") {
      Print("manager window=" + std::to_string(WindowValue(manager_.Main)) +
            " process=" + std::to_string(manager_.ProcessId));
      return kExitOk;
    }
    if (name == "follow") return Follow();
    if (name == "rows") return Rows();
    if (name == "dismiss") return Dismiss(options_.command[1], options_.command[2]);
    int32_t code = CloseManager(manager_, Remaining());
    if (code < 0) {
      PrintError("the manager did not end in time");
      return kExitTimeout;
    }
    Print("closed exit=" + std::to_string(code));
    return kExitOk;
  }

private:
  DWORD Remaining() const {
    DWORD elapsed = GetTickCount() - start_;
    return elapsed >= options_.timeoutMs ? 0 : options_.timeoutMs - elapsed;
  }

  int WaitForManager() {
    for (;;) {
      if (FindManager(manager_, options_.stamp) && IsWindowVisible(manager_.Main)) return kExitOk;
      if (Remaining() == 0) {
        PrintError("no manager is running");
        return kExitNoManager;
      }
      Sleep(kPollMs);
    }
  }

  int Follow() {
    std::string last;
    bool worked = false;
    int idlePolls = 0;
    for (;;) {
      TWindowState state;
      std::string error;
      if (!ReadWindowState(manager_, false, state, error)) {
        // The window went away: the manager ended.
        Print("window closed");
        return kExitOk;
      }
      // A line when a text or the number of rows changes; the bar moves far more often.
      std::string texts = "name=" + Quoted(state.Name) + " progress=" + Quoted(state.Progress) +
                          " title=" + Quoted(state.Title) + " rows=" + std::to_string(state.RowCount);
      if (texts != last)
        Print(texts + " bar=" + std::to_string(state.BarPosition) + "/" + std::to_string(state.BarMax));
      last = texts;
      if (state.BarVisible) {
        worked = true;
        idlePolls = 0;
      } else if (worked && ++idlePolls >= 3 && options_.untilIdle) {
        Print("idle");
        return kExitOk;
      }
      if (Remaining() == 0) {
        PrintError("timeout while following the window");
        return kExitTimeout;
      }
      Sleep(kPollMs);
    }
  }

  int Rows() {
    TWindowState state;
    std::string error;
    if (!ReadWindowState(manager_, true, state, error)) {
      PrintError(error);
      return kExitFailure;
    }
    Print("rows=" + std::to_string(state.Rows.size()));
    for (const TRowText& row : state.Rows)
      Print("row name=" + Quoted(row.Name) + " size=" + Quoted(row.Size) + " status=" + Quoted(row.Status));
    return kExitOk;
  }

  int Dismiss(const std::string& text, const std::string& button) {
    for (;;) {
      HWND dialog = FindDialog(manager_.ProcessId, text);
      if (dialog) {
        if (!PressButton(dialog, button)) {
          PrintError("the dialog has no button " + Quoted(button));
          return kExitFailure;
        }
        Print("dismissed " + Quoted(text));
        return kExitOk;
      }
      if (Remaining() == 0) {
        PrintError("no dialog holding " + Quoted(text));
        return kExitTimeout;
      }
      Sleep(kPollMs);
    }
  }

  const Options& options_;
  DWORD start_;
  TManagerWindow manager_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    if (!error.empty()) PrintError(error);
    std::fputs(kUsage, error.empty() ? stdout : stderr);
    return error.empty() ? kExitOk : kExitUsage;
  }
  try {
    return TWatch(options).Run();
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailure;
  }
}
