// TForm: a top-level window whose object receives every message through one virtual
// HandleMessage; it keeps a minimum size, moves its controls by their anchors, hands control
// notifications to them, and can run modally.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Handles.h"

class TControl;
class TTimer;

class TForm {
public:
  explicit TForm(TApplication& app);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // The form object of a window of the form class, or nullptr.
  static TForm* FromHandle(HWND hwnd);

  // Creates the hidden window with the given client size. A form without an owner is owned by
  // the application window, so only the application has a taskbar entry.
  void CreateHandle(const std::string& caption, int clientWidth, int clientHeight,
                    DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0, HWND owner = nullptr);
  // Destroys the window now. A derived form calls this in its own destructor, so that its
  // handlers still run for the window's last messages.
  void DestroyHandle();

  HWND Handle() const { return handle_.Get(); }
  TApplication& App() const { return app_; }
  HFONT Font() const { return font_.Get(); }
  RECT ClientRect() const;

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // Smallest outer size the window can be given, by the user or by the program.
  void SetMinSize(int width, int height);
  void SetBounds(int left, int top, int width, int height);
  void CenterOnScreen();

  void Show();
  void Hide();
  bool Visible() const;
  // Asks the window to close, the same road as its close box (WM_CLOSE).
  void Close();

  // Shows the form modally: the other windows of the thread are disabled until ModalResult
  // becomes non-zero. Closing the form, or Esc, gives cancelResult. A quit message that arrives
  // meanwhile ends the loop: it is posted again for the outer loop and the answer is cancelResult.
  int32_t ShowModal(int32_t cancelResult);
  int32_t ModalResult() const { return modalResult_; }
  void SetModalResult(int32_t result) { modalResult_ = result; }
  bool InModal() const { return inModal_; }

protected:
  // Every message of the window. Derived forms handle theirs and pass the rest to this one.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

private:
  friend class TControl;
  friend class TTimer;
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void AddControl(TControl* control);
  void RemoveControl(TControl* control);
  TControl* FindControl(HWND hwnd) const;
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  void Realign();
  void Detach();

  TApplication& app_;
  UniqueWindow handle_;
  UniqueFont font_;
  std::vector<TControl*> controls_;
  std::vector<TTimer*> timers_;
  int minWidth_ = 0;
  int minHeight_ = 0;
  int32_t modalResult_ = 0;
  int32_t cancelResult_ = 0;
  bool inModal_ = false;
};

// A window timer of a form: OnTimer runs from the message loop every Interval milliseconds
// while it is enabled, under load too (TApplication::RunTurn).
class TTimer {
public:
  TTimer() = default;
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void Create(TForm& form, UINT_PTR id);
  // Raised to USER_TIMER_MINIMUM (10 ms) and cut to USER_TIMER_MAXIMUM (about 24.8 days), as
  // SetTimer does; 0 keeps the timer off.
  void SetInterval(UINT milliseconds);
  UINT Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  std::function<void()> OnTimer;

private:
  friend class TForm;
  friend class TApplication;
  void Apply();
  // Runs OnTimer and starts the next interval.
  void Tick();
  // Enabled, and a whole interval has passed since the last tick (or the start) at now; the
  // millisecond count wraps after 49.7 days.
  bool Overdue(DWORD now) const;
  // The tick of a loop that found the timer overdue: the system timer starts its interval
  // again, so that its next WM_TIMER does not follow at once.
  void TickOverdue();

  TForm* form_ = nullptr;
  TApplication* app_ = nullptr;
  UINT_PTR id_ = 0;
  UINT interval_ = 1000;
  bool enabled_ = false;
  DWORD lastTick_ = 0;
  // The loop turn of the last tick (TApplication::LoopTurn).
  uint32_t tickTurn_ = 0;
};
