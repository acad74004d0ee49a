// Form timers and messages that other threads send: an overdue timer ticks after such a message
// and after its answer, never before it and never inside another message's handling, whatever
// window the message is for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "UiTestSupport.h"
#include "ui/Form.h"

namespace {

constexpr UINT kAskMessage = WM_USER + 31;
constexpr UINT kRelayMessage = WM_USER + 32;
constexpr LRESULT kAnswer = 42;
constexpr UINT kInterval = 40;

// Answers kAskMessage.
class TAnsweringForm : public TForm {
public:
  explicit TAnsweringForm(TApplication& app) : TForm(app) {}
  ~TAnsweringForm() override { DestroyHandle(); }

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAskMessage) return kAnswer;
    return TForm::HandleMessage(msg, wParam, lParam);
  }
};

// Another thread's SendMessageTimeout of kAskMessage or kRelayMessage to a window of this one;
// afterwards, answered or not, it runs the given action.
class TSender {
public:
  TSender(HWND target, UINT msg, UINT timeoutMs, std::function<void()> afterwards = nullptr)
      : thread_([this, target, msg, timeoutMs, afterwards] {
          DWORD_PTR answer = 0;
          answered_ = SendMessageTimeoutA(target, msg, 0, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
          answer_ = static_cast<LRESULT>(answer);
          if (afterwards) afterwards();
          done_ = true;
        }) {}
  ~TSender() { thread_.join(); }
  TSender(const TSender&) = delete;
  TSender& operator=(const TSender&) = delete;

  bool Done() const { return done_; }
  bool Answered() const { return answered_; }
  LRESULT Answer() const { return answer_; }

private:
  std::atomic<bool> done_{false};
  std::atomic<bool> answered_{false};
  std::atomic<LRESULT> answer_{0};
  std::thread thread_;
};

// Waits, handling nothing, until another thread's message waits for this thread, so that it
// arrives while a loop waits, with the timer overdue.
bool AwaitSentMessage() {
  const DWORD start = GetTickCount();
  while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
    if (GetTickCount() - start > 5000) return false;
    Sleep(1);
  }
  return true;
}

// Whether the code running now handles another thread's message whose sender has its answer.
bool InAnsweredSentMessage() {
  const DWORD sent = InSendMessageEx(nullptr);
  return (sent & ISMEX_SEND) && (sent & ISMEX_REPLIED);
}

TEST(TimerSentMessage, TheSenderHasItsAnswerWhileADialogOpenedByATickIsUp) {
  TApplication& app = TestApp();
  TAnsweringForm form(app);
  form.CreateHandle("answers", 100, 100);
  TForm dialog(app);
  dialog.CreateHandle("opened by a tick", 100, 100, WS_POPUP | WS_CAPTION, 0, form.Handle());
  TTimer timer;
  int ticks = 0;
  bool tickAfterAnswer = false;
  StartTimer(timer, form, kInterval, [&] {
    if (++ticks > 1) return;
    tickAfterAnswer = InAnsweredSentMessage();
    dialog.ShowModal(2);
  });
  Sleep(2 * kInterval);

  // The dialog stays up until the sender has its answer or gives up.
  const HWND dialogWindow = dialog.Handle();
  TSender sender(form.Handle(), kAskMessage, 500, [dialogWindow] { PostMessageA(dialogWindow, WM_CLOSE, 0, 0); });
  ASSERT_TRUE(AwaitSentMessage());
  PumpWhile(app, [&] { return !sender.Done() || dialog.InModal(); });
  EXPECT_TRUE(sender.Answered());
  EXPECT_EQ(sender.Answer(), kAnswer);
  EXPECT_GE(ticks, 1);
  EXPECT_TRUE(tickAfterAnswer);
}

// A form whose block is poisoned, not given back, when it is freed: any later use of the object
// reads garbage and faults.
class TPoisonedForm : public TAnsweringForm {
public:
  explicit TPoisonedForm(TApplication& app) : TAnsweringForm(app) {}
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* block, std::size_t size) { std::memset(block, 0xA5, size); }
};

std::atomic<bool> accessViolation{false};
DWORD watchedThread = 0;

LONG CALLBACK NoteAccessViolation(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && GetCurrentThreadId() == watchedThread)
    accessViolation = true;
  return EXCEPTION_CONTINUE_SEARCH;
}

// Notes access violations of this thread while it lives: Wine's window-procedure dispatcher
// swallows them, so a fault in a handler shows nowhere else.
class TAccessViolationWatch {
public:
  TAccessViolationWatch() : handler_(AddVectoredExceptionHandler(1, &NoteAccessViolation)) {
    accessViolation = false;
    watchedThread = GetCurrentThreadId();
  }
  ~TAccessViolationWatch() { RemoveVectoredExceptionHandler(handler_); }
  TAccessViolationWatch(const TAccessViolationWatch&) = delete;
  TAccessViolationWatch& operator=(const TAccessViolationWatch&) = delete;
  bool Seen() const { return accessViolation; }

private:
  void* handler_;
};

TEST(TimerSentMessage, ATickThatFreesTheMessagesFormComesAfterItsHandling) {
  TApplication& app = TestApp();
  TForm owner(app);
  owner.CreateHandle("owner", 100, 100);
  auto* target = new TPoisonedForm(app);
  target->CreateHandle("freed by a tick", 100, 100);
  TTimer timer;
  StartTimer(timer, owner, kInterval, [&] {
    delete target;
    target = nullptr;
    timer.SetEnabled(false);
  });
  Sleep(2 * kInterval);

  TAccessViolationWatch watch;
  {
    TSender sender(target->Handle(), kAskMessage, 2000);
    ASSERT_TRUE(AwaitSentMessage());
    PumpWhile(app, [&] { return !sender.Done(); });
    EXPECT_TRUE(sender.Answered());
    EXPECT_EQ(sender.Answer(), kAnswer);
  }
  EXPECT_EQ(target, nullptr);
  EXPECT_FALSE(watch.Seen());
}

// A window that is not a form: it passes kRelayMessage on to a form with SendMessage.
HWND relayTarget = nullptr;
bool relaying = false;

LRESULT CALLBACK RelayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kRelayMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
  relaying = true;
  const LRESULT answer = SendMessageA(relayTarget, kAskMessage, wParam, lParam);
  relaying = false;
  return answer;
}

TEST(TimerSentMessage, APlainWindowsRelayHasNoTickInsideAndOneAfterItsAnswer) {
  TApplication& app = TestApp();
  TAnsweringForm form(app);
  form.CreateHandle("relayed to", 100, 100);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &RelayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VeskTimerRelay";
  RegisterClassA(&wc);
  HWND relay = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(relay);
  relayTarget = form.Handle();

  TTimer timer;
  int ticks = 0, ticksInRelay = 0;
  bool firstTickAfterAnswer = false;
  StartTimer(timer, form, kInterval, [&] {
    if (++ticks == 1) firstTickAfterAnswer = InAnsweredSentMessage();
    if (relaying) ++ticksInRelay;
  });
  Sleep(2 * kInterval);
  {
    TSender sender(relay, kRelayMessage, 2000);
    ASSERT_TRUE(AwaitSentMessage());
    PumpWhile(app, [&] { return !sender.Done(); });
    EXPECT_EQ(sender.Answer(), kAnswer);
  }
  DestroyWindow(relay);
  EXPECT_EQ(ticksInRelay, 0);
  // The overdue timer ticked right after the relay's answer, before a WM_TIMER could.
  EXPECT_GE(ticks, 1);
  EXPECT_TRUE(firstTickAfterAnswer);
}

}  // namespace
