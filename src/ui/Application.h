// TApplication: the application window (whose text is the taskbar entry), the message loop,
// and the report of errors caught at window procedure boundaries.
#pragma once

#include <windows.h>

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
  // nothing else, so a steady flow of posted and sent messages can hold a timer back for
  // seconds. The loops therefore also tick every enabled timer whose interval has passed since
  // its last tick, where WM_TIMER could have ticked it, and only between messages: after each
  // message a loop dispatches, and in a loop's wait once the messages that other threads sent
  // meanwhile have returned (NextMessage). Never inside the handling of a message, except in a
  // loop that the handler itself runs, as WM_TIMER would.
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  // Ticks the overdue timers once each; returns whether any ticked.
  bool RunOverdueTimers();

  // A loop's next message of the thread's queue (WM_QUIT included); messages that other threads
  // send meanwhile are handled first. With wait it blocks until a message comes or a timer has
  // ticked in the wait; false says that no message is there (without wait), or that a timer
  // ticked: the loop then looks at its own state before it waits again.
  bool NextMessage(MSG& msg, bool wait);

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
};
