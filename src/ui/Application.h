// TApplication: the application window (whose text is the taskbar entry), the message loop,
// and the report of errors caught at window procedure boundaries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/Handles.h"

class TForm;
class TTimer;

class TApplication {
public:
  TApplication() = default;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Loads the common controls and creates the application window (hidden until the main form shows).
  void Initialize();

  HWND Handle() const { return handle_.Get(); }
  HINSTANCE Instance() const;

  // The title is the application window's text: the program's entry on the taskbar. It is
  // separate from the main form's caption.
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // The first form made the main form: its window is owned by the application window, showing
  // it shows the taskbar entry, and destroying it ends the message loop.
  void SetMainForm(TForm* form) { mainForm_ = form; }
  TForm* MainForm() const { return mainForm_; }
  void ShowMainForm();

  // Runs the message loop until a quit message arrives; returns the quit message's exit code.
  int Run();
  // Turns of a loop without waiting (RunTurn) until no posted or input message waits: handles
  // the messages waiting now, and those they post, ticking the overdue timers after each turn. A quit message
  // sets Terminated, is posted again for the loop that owns it, as the system's own loops do, and
  // ends the call.
  void ProcessMessages();
  bool Terminated() const { return terminated_; }
  // Posts the quit message that ends the loop.
  void Terminate();
  // Whether the program is ending: Terminate was called, or a quit message was seen by a loop
  // (a modal loop posts it again for the outer one).
  bool Terminating() const { return terminating_; }
  void NoteQuitMessage() { terminating_ = true; }

  void Minimize();
  void Restore();

  // The form timers of this thread. Windows makes WM_TIMER only when the thread's queue holds
  // nothing else, so a steady flow of posted messages can hold a timer back for seconds. The
  // loops therefore also tick every enabled timer whose interval has passed since its last tick,
  // at the end of each turn (RunTurn): never inside the handling of a message (other than in a
  // loop the handler runs itself, as WM_TIMER would), so a tick never runs while the sender of a
  // message being handled waits for its answer, and no answer is ever given early.
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);

  // How a turn of a loop ended.
  enum class TTurnEnd { Turned, Empty, Done, Quit };
  // One turn of a loop. It takes the next message of the thread's queue (with wait it waits for
  // one; without, a turn that finds none only ticks, and ends Empty), handles it and every message that was
  // already waiting when it came, then ticks each overdue timer once. So a tick slower than its
  // interval holds back no message for longer than one tick, and a quit is seen within one.
  // Messages that other threads send are handled inside the waits, each sender answered with its
  // own handler's result when that handler returns. After each message the turn asks done()
  // (the loop's own end, such as a modal result) and, when it holds, ends at once (Done) without
  // ticking. A quit message ends the turn as well (Quit, the message in quit) and is left to the
  // caller, which owns it: it ends, or posts it again for the loop that does.
  TTurnEnd RunTurn(bool wait, HWND dialog, const std::function<bool()>& done, MSG& quit);
  // Counts the turns begun, including those of nested loops; a timer ticks at most once in one.
  uint32_t LoopTurn() const { return loopTurn_; }

  // Shows an error caught where no exception may pass (window procedures, callbacks). When
  // OnException is set it receives the message instead (tests use it).
  void HandleException(const std::string& message);
  std::function<void(const std::string&)> OnException;

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void DispatchOne(MSG& msg, HWND dialog);
  void RunOverdueTimers();
  // Posted to the application window behind the messages of a turn, with the turn's number.
  static constexpr UINT kTurnMark = WM_APP + 1;
  // Whether msg is such a mark; the awaited one is no longer awaited.
  bool TakeTurnMark(const MSG& msg);

  UniqueWindow handle_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool terminating_ = false;
  bool showingException_ = false;
  std::vector<TTimer*> timers_;
  uint32_t loopTurn_ = 0;
  // The turn whose mark is on its way; 0 when none is.
  uint32_t turnMark_ = 0;
};
