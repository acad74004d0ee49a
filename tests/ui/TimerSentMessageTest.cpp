// Form timers and messages that other threads send: an overdue timer ticks after such a message
// and after its answer, never before it and never inside another message's handling, whatever
// window the message is for; a sender gets its own handler's answer, whatever the handler waits
// for; and a steady sender with a slow tick does not hold a loop past its end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "UiTestSupport.h"
#include "ui/Form.h"

namespace {

constexpr UINT kAskMessage = WM_USER + 31;
constexpr UINT kRelayMessage = WM_USER + 32;
constexpr UINT kPokeMessage = WM_USER + 33;
constexpr UINT kInnerMessage = WM_USER + 34;
constexpr LRESULT kAnswer = 42;
constexpr UINT kInterval = 40;

// Answers kAskMessage, counting the times.
class TAnsweringForm : public TForm {
public:
  explicit TAnsweringForm(TApplication& app) : TForm(app) {}
  ~TAnsweringForm() override { DestroyHandle(); }
  int asked = 0;

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAskMessage) {
      ++asked;
      return kAnswer;
    }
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

// Whether no other thread waits for this one's answer: no message of another thread is being
// handled, or its sender has its answer already.
bool NoSenderWaits() {
  const DWORD sent = InSendMessageEx(nullptr);
  return !(sent & ISMEX_SEND) || (sent & ISMEX_REPLIED);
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
    tickAfterAnswer = form.asked == 1 && NoSenderWaits();
    dialog.ShowModal(2);
  });
  Sleep(2 * kInterval);

  // The dialog stays up until the sender has its answer or gives up.
  const HWND dialogWindow = dialog.Handle();
  TSender sender(form.Handle(), kAskMessage, 3000, [dialogWindow] { PostMessageA(dialogWindow, WM_CLOSE, 0, 0); });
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
    if (++ticks == 1) firstTickAfterAnswer = form.asked == 1 && NoSenderWaits();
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
  // The overdue timer ticked once the relay had its answer, not before.
  EXPECT_GE(ticks, 1);
  EXPECT_TRUE(firstTickAfterAnswer);
}

// How the handler of another thread's message waits for more messages of its own thread.
enum class TNestedWait { ModalForm, ProcessMessages, SendToAnotherWindow };

// What the system does from inside a wait when the mouse moves over a window: it sends the
// window WM_NCHITTEST from the waiting thread itself. Here a message hook does it when the wait
// takes kPokeMessage from the queue.
HWND hitTestTarget = nullptr;
bool hitTestSent = false;
DWORD hitTestSentAt = 0;

LRESULT CALLBACK SendHitTestOnPoke(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == kPokeMessage && hitTestTarget && !hitTestSent) {
    RECT bounds{};
    GetWindowRect(hitTestTarget, &bounds);
    SendMessageA(hitTestTarget, WM_NCHITTEST, 0, MAKELPARAM((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
    hitTestSent = true;
    hitTestSentAt = GetTickCount();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Answers kAskMessage with kAnswer only after waiting in a loop of its own (as a close query's
// dialog or an error dialog does) for a good while after the system's WM_NCHITTEST reached it.
class TWaitingForm : public TForm {
public:
  TWaitingForm(TApplication& app, TNestedWait how) : TForm(app), how_(how), inner_(app), dialog_(app) {
    CreateHandle("asked", 100, 100);
    inner_.CreateHandle("inner", 100, 100);
    dialog_.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION, 0, Handle());
    timer_.OnTimer = [this] {
      ++ticks;
      if (WaitedLongEnough()) dialog_.SetModalResult(1);
    };
    timer_.Create(*this, 1);
    timer_.SetInterval(10);
    timer_.SetEnabled(true);
    inner_.onInner = [this] { WaitInLoop(); };
  }
  ~TWaitingForm() override { DestroyHandle(); }

  // Set just before the handler returns its answer.
  std::atomic<bool> returning{false};
  int ticks = 0;

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAskMessage) {
      if (how_ == TNestedWait::SendToAnotherWindow) SendMessageA(inner_.Handle(), kInnerMessage, 0, 0);
      else WaitInLoop();
      returning = true;
      return kAnswer;
    }
    return TForm::HandleMessage(msg, wParam, lParam);
  }

private:
  // A second window of the thread, which the handler may send to.
  class TInnerForm : public TForm {
  public:
    explicit TInnerForm(TApplication& app) : TForm(app) {}
    ~TInnerForm() override { DestroyHandle(); }
    std::function<void()> onInner;

  protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == kInnerMessage) {
        onInner();
        return 0;
      }
      return TForm::HandleMessage(msg, wParam, lParam);
    }
  };

  // An early answer has long reached the sender by then.
  static bool WaitedLongEnough() { return hitTestSent && GetTickCount() - hitTestSentAt >= 300; }

  void WaitInLoop() {
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &SendHitTestOnPoke, nullptr, GetCurrentThreadId());
    PostMessageA(Handle(), kPokeMessage, 0, 0);
    const DWORD start = GetTickCount();
    if (how_ == TNestedWait::ProcessMessages) {
      while (!WaitedLongEnough() && GetTickCount() - start < 5000) {
        App().ProcessMessages();
        Sleep(1);
      }
    } else {
      dialog_.ShowModal(2);
    }
    if (hook) UnhookWindowsHookEx(hook);
  }

  TNestedWait how_;
  TInnerForm inner_;
  TForm dialog_;
  TTimer timer_;
};

TEST(TimerSentMessage, TheSenderGetsItsOwnHandlersAnswerWhateverTheHandlerWaitsFor) {
  TApplication& app = TestApp();
  const struct {
    TNestedWait how;
    const char* what;
  } cases[] = {
      {TNestedWait::ModalForm, "a modal form in the handler"},
      {TNestedWait::ProcessMessages, "ProcessMessages in the handler"},
      {TNestedWait::SendToAnotherWindow, "a modal form in the handler of a send to another window of the thread"},
  };
  for (const auto& c : cases) {
    hitTestSent = false;
    TWaitingForm form(app, c.how);
    hitTestTarget = form.Handle();
    std::atomic<bool> answeredAfterReturn{false};
    {
      TSender sender(form.Handle(), kAskMessage, 10000, [&] { answeredAfterReturn = form.returning.load(); });
      ASSERT_TRUE(AwaitSentMessage()) << c.what;
      PumpWhile(app, [&] { return !sender.Done(); });
      EXPECT_TRUE(hitTestSent) << c.what << ": the hit test never reached the window";
      EXPECT_TRUE(sender.Answered()) << c.what;
      EXPECT_EQ(sender.Answer(), kAnswer) << c.what;
      EXPECT_TRUE(answeredAfterReturn) << c.what << ": answered before the handler returned";
    }
    hitTestTarget = nullptr;
  }
}

TEST(TimerSentMessage, ASlowTickAndASteadySenderDoNotHoldAModalLoopPastItsEnd) {
  TApplication& app = TestApp();
  TAnsweringForm form(app);
  form.CreateHandle("asked every 5 ms", 100, 100);
  TForm dialog(app);
  dialog.CreateHandle("ends on time", 100, 100, WS_POPUP | WS_CAPTION, 0, form.Handle());
  // A tick slower than its interval: the timer is overdue again as soon as a tick ends, and a
  // sender's next message is already waiting by then.
  constexpr UINT kTickInterval = 50;
  constexpr DWORD kTickMs = 80;
  constexpr DWORD kDueMs = 1000;
  DWORD start = 0;
  int ticksAfterEnd = 0;
  TTimer timer;
  StartTimer(timer, form, kTickInterval, [&] {
    Sleep(kTickMs);
    if (!start) return;
    if (dialog.ModalResult() != 0) ++ticksAfterEnd;
    else if (GetTickCount() - start >= kDueMs) dialog.SetModalResult(1);
  });

  // The client sends for four times the loop's due time, or until the loop has ended.
  std::atomic<bool> loopEnded{false};
  std::atomic<bool> clientDone{false};
  std::atomic<int> answered{0};
  HWND target = form.Handle();
  std::thread client([&] {
    const DWORD clientStart = GetTickCount();
    while (!loopEnded && GetTickCount() - clientStart < 4 * kDueMs) {
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutA(target, kAskMessage, 0, 0, SMTO_NORMAL, 5000, &answer) && answer == kAnswer) ++answered;
      Sleep(5);
    }
    clientDone = true;
  });
  PumpWhile(app, [&] { return answered == 0; });
  EXPECT_GT(answered, 0) << "the client's first message got no answer";
  start = GetTickCount();
  const int32_t result = dialog.ShowModal(2);
  const DWORD took = GetTickCount() - start;
  const int answeredInLoop = answered;
  const int ticksBeforeItLooked = ticksAfterEnd;
  loopEnded = true;
  timer.SetEnabled(false);
  PumpWhile(app, [&] { return !clientDone; });
  client.join();
  EXPECT_EQ(result, 1);
  // The loop looked at its state right after the tick that ended it, before any other tick: it
  // ended within that tick's time, however long the machine made the ticks take.
  EXPECT_EQ(ticksBeforeItLooked, 0) << "the loop took " << took << " ms; its end was due after " << kDueMs << " ms";
  // The client was answered all along the loop, about one message per tick.
  EXPECT_GE(answeredInLoop, static_cast<int>(kDueMs / kTickMs / 2)) << answeredInLoop << " answers";
}

}  // namespace
