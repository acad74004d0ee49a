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
  // Handles every message waiting now and returns; a quit message sets Terminated.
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
  // after each message they dispatch: never inside the handling of a message (other than in a
  // loop the handler runs itself, as WM_TIMER would), so a tick never runs while the sender of a
  // message being handled waits for its answer, and no answer is ever given early.
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  void RunOverdueTimers();

  // A loop's next message of the thread's queue (WM_QUIT included); messages that other threads
  // send meanwhile are handled first. With wait it blocks until a message comes; without, false
  // says that none is there. Each call starts a new turn of the loop (RunOverdueTimers).
  bool NextMessage(MSG& msg, bool wait);
  uint32_t LoopTurn() const { return loopTurn_; }

  // Shows an error caught where no exception may pass (window procedures, callbacks). When
  // OnException is set it receives the message instead (tests use it).
  void HandleException(const std::string& message);
  std::function<void(const std::string&)> OnException;

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool DispatchOne(MSG& msg);

  UniqueWindow handle_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool terminating_ = false;
  bool showingException_ = false;
  std::vector<TTimer*> timers_;
  // Counts the loops' calls of NextMessage.
  uint32_t loopTurn_ = 0;
};
