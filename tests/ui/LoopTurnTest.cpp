// The turns of the message loops: a tick slower than its interval holds back neither the posted
// messages nor a quit, in the main loop and in a modal one; a quit that ProcessMessages meets is
// left for the loop that owns it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "UiTestSupport.h"
#include "ui/Form.h"

namespace {

constexpr UINT kPostedMessage = WM_USER + 41;

// Counts the messages the poster sent it.
class TCountingForm : public TForm {
public:
  explicit TCountingForm(TApplication& app) : TForm(app) {}
  ~TCountingForm() override { DestroyHandle(); }
  std::atomic<int> handled{0};

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kPostedMessage) {
      ++handled;
      return 0;
    }
    return TForm::HandleMessage(msg, wParam, lParam);
  }
};

// Another thread that posts a message to the window every few milliseconds until it is stopped.
class TPoster {
public:
  TPoster(HWND target, DWORD everyMs)
      : thread_([this, target, everyMs] {
          while (!stop_) {
            if (PostMessageA(target, kPostedMessage, 0, 0)) ++posted;
            Sleep(everyMs);
          }
        }) {}
  ~TPoster() { Stop(); }
  TPoster(const TPoster&) = delete;
  TPoster& operator=(const TPoster&) = delete;
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> posted{0};

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class TLoopKind { Run, Modal };

TEST(LoopTurn, ASlowTickHoldsBackNeitherPostedMessagesNorAQuit) {
  // A tick of 80 ms every 50 ms: every turn finds the timer overdue. A thread posts every 5 ms,
  // and a tick posts the quit after a second.
  constexpr UINT kInterval = 50;
  constexpr DWORD kTickMs = 80;
  constexpr DWORD kPostEveryMs = 5;
  constexpr DWORD kQuitAfterMs = 1000;
  // A loop that never ends is ended here, and the test fails.
  constexpr DWORD kGiveUpMs = 20000;
  const struct {
    TLoopKind kind;
    const char* what;
  } cases[] = {{TLoopKind::Run, "the main loop"}, {TLoopKind::Modal, "a modal form's loop"}};
  for (const auto& c : cases) {
    // An application of its own: Run marks it as ending for good.
    TApplication app;
    app.Initialize();
    TCountingForm form(app);
    form.CreateHandle("posted to", 100, 100);
    TForm dialog(app);
    dialog.CreateHandle("modal", 100, 100, WS_POPUP | WS_CAPTION, 0, form.Handle());

    TPoster poster(form.Handle(), kPostEveryMs);
    const DWORD start = GetTickCount();
    bool quitPosted = false, gaveUp = false;
    int ticksAfterQuit = 0;
    TTimer timer;
    StartTimer(timer, form, kInterval, [&] {
      if (quitPosted) ++ticksAfterQuit;
      const DWORD now = GetTickCount() - start;
      if (now >= kGiveUpMs && !gaveUp) {
        // The queue drains once nothing posts or ticks, and the quit comes.
        gaveUp = true;
        poster.Stop();
        timer.SetEnabled(false);
        if (c.kind == TLoopKind::Modal) dialog.SetModalResult(3);
        return;
      }
      Sleep(kTickMs);
      if (now >= kQuitAfterMs && !quitPosted) {
        PostQuitMessage(4);
        quitPosted = true;
      }
    });

    int result = 0;
    if (c.kind == TLoopKind::Run) {
      result = app.Run();
    } else {
      result = dialog.ShowModal(2);
    }
    const int posted = poster.posted, handled = form.handled;
    const DWORD took = GetTickCount() - start;
    poster.Stop();
    timer.SetEnabled(false);
    int code = 0;
    const bool quitLeft = TakeQuitMessage(&code);
    // What the poster left in the queue goes, so that it does not burden the tests after this.
    PumpWhile(app, [&] { return (HIWORD(GetQueueStatus(QS_ALLPOSTMESSAGE)) & QS_ALLPOSTMESSAGE) != 0; }, 5000);

    EXPECT_FALSE(gaveUp) << c.what << " had not ended after " << kGiveUpMs << " ms";
    EXPECT_TRUE(quitPosted) << c.what;
    if (c.kind == TLoopKind::Run) {
      EXPECT_EQ(result, 4) << c.what << ": the quit's exit code";
      EXPECT_FALSE(quitLeft) << c.what << " left the quit message behind";
    } else {
      // The modal loop ends with its cancel result and leaves the quit for the outer loop.
      EXPECT_EQ(result, 2) << c.what;
      EXPECT_TRUE(quitLeft) << c.what;
      EXPECT_EQ(code, 4) << c.what;
    }
    // Within one tick of the quit: at most the tick already running when the quit came.
    EXPECT_LE(ticksAfterQuit, 1) << c.what << " ended " << took << " ms after its start";
    // Each turn handled what the ticks had held back.
    EXPECT_GE(handled * 10, posted * 9) << c.what << ": " << handled << " of " << posted
                                        << " posted messages handled";
  }
}

TEST(LoopTurn, AQuitThatProcessMessagesMeetsInATickEndsTheMainLoop) {
  TApplication app;
  app.Initialize();
  TCountingForm form(app);
  form.CreateHandle("ticks", 100, 100);
  constexpr DWORD kGiveUpMs = 10000;
  const DWORD start = GetTickCount();
  int ticks = 0;
  bool processReturned = false, terminatedThen = false;
  TTimer timer;
  StartTimer(timer, form, 20, [&] {
    if (++ticks == 1) {
      PostQuitMessage(7);
      PostMessageA(form.Handle(), kPostedMessage, 0, 0);
      // It handles the message, meets the quit, and leaves it for Run.
      app.ProcessMessages();
      processReturned = true;
      terminatedThen = app.Terminated();
    } else if (GetTickCount() - start >= kGiveUpMs) {
      // The quit was lost: end the loop here, and the test fails.
      timer.SetEnabled(false);
      PostQuitMessage(99);
    }
  });
  const int result = app.Run();
  timer.SetEnabled(false);
  EXPECT_TRUE(processReturned);
  EXPECT_TRUE(terminatedThen);
  EXPECT_EQ(form.handled, 1);
  EXPECT_EQ(result, 7) << "the main loop ended after " << ticks << " ticks";
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(TakeQuitMessage(nullptr)) << "Run left the quit message behind";
}

}  // namespace
