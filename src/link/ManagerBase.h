// TManagerBase: message dispatch, held-back messages and slot releases of one end of the link.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

// How long a message to a client may take before the manager gives up on it and goes on.
inline constexpr uint32_t kClientSendTimeoutMs = 5000;

// A message held back until the other side releases its slot.
struct TWaitingMessage {
  int32_t Slot;
  HWND Wnd;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

class TManagerBase {
public:
  using TWindowEvent = std::function<void(TManagerBase& Sender, HWND Wnd)>;
  // A send that did not complete: the window is gone or refused, or it did not answer in time.
  using TSendFailedEvent = std::function<void(TManagerBase& Sender, HWND Wnd, UINT Msg, DWORD Error)>;

  TManagerBase() = default;
  TManagerBase(const TManagerBase&) = delete;
  TManagerBase& operator=(const TManagerBase&) = delete;
  virtual ~TManagerBase() = default;

  TWindowEvent OnDisconnect;
  TWindowEvent OnConnect;
  TSendFailedEvent OnSendFailed;
  // Per slot: the other side has not yet released it. Only a client's end sets these.
  bool Busy[2] = {false, false};

  HWND OwnWnd() const { return ownWnd_; }
  HWND ManagerWnd() const { return managerWnd_; }
  const std::vector<TWaitingMessage>& Waiting() const { return waiting_; }
  uint32_t SendTimeout() const { return sendTimeoutMs_; }
  // True while a send is under way: the owner must not destroy this object from a message
  // handled meanwhile (post the work to itself instead).
  bool InSend() const { return sendDepth_ > 0; }
  void SetSendTimeout(uint32_t Milliseconds) { sendTimeoutMs_ = Milliseconds; }

  // Fires OnDisconnect.
  virtual void Disconnected(HWND Wnd);
  // Fires OnConnect; LParam is not used.
  virtual void Connected(HWND Wnd, LPARAM LParam);
  // Holds the message back when Slot (0 or 1) is busy and returns its position in Waiting;
  // otherwise sends it at once and returns the window's 32-bit answer (0 when it failed). Slot -1
  // is never held back. Only existing windows are sent to, and never longer than SendTimeout.
  virtual int32_t SendMsg(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, int32_t Slot);
  virtual bool IsSlotFree(int32_t Slot) const;
  virtual int32_t QueueMessage(int32_t Slot, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  // VeskD_UM_DataReleased for Slot, from OwnWnd, to Wnd.
  virtual void SendDataReleased(HWND Wnd, int32_t Slot);
  // Dispatches the link's messages; true when Msg was one of them.
  virtual bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam);

  // Sends (and drops from Waiting) the oldest held-back message for Slot, if there is one.
  void SendWaiting(int32_t Slot);

protected:
  void SetWindows(HWND Own, HWND Manager) {
    ownWnd_ = Own;
    managerWnd_ = Manager;
  }

private:
  std::vector<TWaitingMessage> waiting_;
  HWND ownWnd_ = nullptr;
  HWND managerWnd_ = nullptr;
  uint32_t sendTimeoutMs_ = kClientSendTimeoutMs;
  int32_t sendDepth_ = 0;
};
