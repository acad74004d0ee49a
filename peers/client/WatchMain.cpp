// veskwatch: watches the running manager's window from outside: its texts as they change, its
// list rows, its dialogs; and closes it. The demo and the tests use it beside veskclient.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ManagerWindow.h"
#include "ToolOptions.h"
#include "link/LinkWindow.h"

namespace {

const char kUsageHead[] =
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
    "  --until-idle           follow ends once the window has worked and is idle again\n";
const char kUsageTail[] = "Exit codes: 0 done, 1 usage, 2 no manager, 3 timeout, 5 failure.\n";

// command holds the command word followed by its arguments.
struct Options : TCommonOptions {
  std::vector<std::string> command;
  bool untilIdle = false;
};

// The interval of every polling loop here.
constexpr DWORD kPollMs = 100;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Options and command words may be mixed in any order; an unknown word starting with "--" is an
// error, and any other word, including "-x", is taken as a command word.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  TArguments args(argc, argv);
  while (!args.Done()) {
    std::string word = args.Next();
    TOptionRead common = ReadCommonOption(word, args, options, error);
    if (common == TOptionRead::Failed) return false;
    if (common == TOptionRead::Read) continue;
    if (word == "--until-idle") {
      options.untilIdle = true;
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
  // "dismiss Saved OK" gives three words; every other command must stand alone.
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
  // Remaining counts from here, so waiting for the manager and the command itself share one
  // timeout.
  explicit TWatch(const Options& options) : options_(options), start_(GetTickCount()) {}

  int Run() {
    const std::string& name = options_.command[0];
    // pointer-away needs no manager, so it runs before the wait.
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
    // Only "close" gets here, since parsing accepts no other name.
    int32_t code = CloseManager(manager_, Remaining());
    if (code < 0) {
      PrintError("the manager did not end in time");
      return kExitTimeout;
    }
    Print("closed exit=" + std::to_string(code));
    return kExitOk;
  }

private:
  // Unsigned subtraction keeps elapsed right across a GetTickCount wrap; the result is 0 once the
  // timeout is used up.
  DWORD Remaining() const {
    DWORD elapsed = GetTickCount() - start_;
    return elapsed >= options_.timeoutMs ? 0 : options_.timeoutMs - elapsed;
  }

  int WaitForManager() {
    for (;;) {
      // A search is made before the time is checked, so even an expired timeout gets one try.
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
      // Any failure, including missing labels, ends following with exit 0.
      if (!ReadWindowState(manager_, false, state, error)) {
        // The window went away: the manager ended.
        Print("window closed");
        return kExitOk;
      }
      // A line when a text or the number of rows changes; the bar moves far more often.
      std::string texts = "name=" + Quoted(state.Name) + " progress=" + Quoted(state.Progress) +
                          " title=" + Quoted(state.Title) + " rows=" + std::to_string(state.RowCount);
      // Only text and row-count changes print a line; the bar values ride along on it.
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
    // Reading rows fails when the manager's bitness differs from this program's.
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
      // Polls until a matching dialog appears; one without the button fails at once instead of
      // waiting.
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
  static const std::string usage = std::string(kUsageHead) + kCommonOptionsUsage + kUsageTail;
  Options options;
  return RunTool(
      "veskwatch", usage.c_str(), [&](std::string& error) { return ParseOptions(argc, argv, options, error); },
      [&] { return TWatch(options).Run(); });
}
