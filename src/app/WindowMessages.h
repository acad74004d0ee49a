// What the logic asks of its own window: posted work for the message loop, quitting, closing,
// the stamp timer.
#pragma once

#include <cstdint>

// Private messages of the main window.
inline constexpr uint32_t kMsgDownloadEnded = 0x0400 + 1;  // WParam 0 error, 1 finished, 2 cancelled
inline constexpr uint32_t kMsgResume = 0x0400 + 2;
inline constexpr uint32_t kMsgInstall = 0x0400 + 3;
inline constexpr uint32_t kMsgRestoreBounds = 0x0400 + 4;
inline constexpr uint32_t kMsgUpdateInfoReady = 0x0400 + 5;
// A message box the user must see, shown from the message loop: WParam a kNotice... value.
inline constexpr uint32_t kMsgNotice = 0x0400 + 6;
inline constexpr uintptr_t kNoticeQueueUnreadable = 0;
inline constexpr uintptr_t kNoticeQueueFull = 1;
// The stored list has been read on the queue store's worker and can be shown.
inline constexpr uint32_t kMsgQueueLoaded = 0x0400 + 7;

class IWindowMessages {
public:
  virtual ~IWindowMessages() = default;
  // Posts a private message to the window; it is handled later from the message loop.
  virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Posts the quit message: the message loop ends without the close query.
  virtual void PostQuit() = 0;
  // Posts a close request: the window closes by the close box's road from the message loop.
  virtual void PostClose() = 0;
  // Whether the program is ending: a quit message was posted or seen by a modal loop.
  virtual bool Quitting() const = 0;
  // The 250 ms timer that rewrites the liveness stamp.
  virtual void SetStampTimer(bool on) = 0;
};
