// TManagerBase: message dispatch, held-back messages and slot releases.
#include "link/ManagerBase.h"

#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

void TManagerBase::Disconnected(HWND Wnd) {
  if (OnDisconnect) OnDisconnect(*this, Wnd);
}

void TManagerBase::Connected(HWND Wnd, LPARAM) {
  if (OnConnect) OnConnect(*this, Wnd);
}

int32_t TManagerBase::SendMsg(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, int32_t Slot) {
  if (Slot >= 0 && !IsSlotFree(Slot)) return QueueMessage(Slot, Wnd, Msg, WParam, LParam);
  if (!IsClientWindow(Wnd)) {
    if (OnSendFailed) OnSendFailed(*this, Wnd, Msg, ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Sent messages to this thread (connects, disconnects, requests) are still handled while it
  // waits, so the link can be entered again from inside this call. A hung or slow window only
  // costs the timeout.
  DWORD_PTR answer = 0;
  ++sendDepth_;
  LRESULT sent = SendMessageTimeoutA(Wnd, Msg, WParam, LParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, sendTimeoutMs_, &answer);
  --sendDepth_;
  if (!sent) {
    DWORD error = GetLastError();
    if (OnSendFailed) OnSendFailed(*this, Wnd, Msg, error == ERROR_SUCCESS ? ERROR_TIMEOUT : error);
    return 0;
  }
  return static_cast<int32_t>(answer);
}

bool TManagerBase::IsSlotFree(int32_t Slot) const {
  if (Slot < 0 || Slot > 1) return true;
  return !Busy[Slot];
}

int32_t TManagerBase::QueueMessage(int32_t Slot, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  waiting_.push_back({Slot, Wnd, Msg, WParam, LParam});
  return static_cast<int32_t>(waiting_.size()) - 1;
}

void TManagerBase::SendDataReleased(HWND Wnd, int32_t Slot) {
  SendMsg(Wnd, VeskD_UM_DataReleased, reinterpret_cast<WPARAM>(ownWnd_), Slot, -1);
}

bool TManagerBase::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == 0) return false;  // messages not registered yet
  if (Msg == VeskD_CM_StartDownload) return true;
  if (Msg == VeskD_CM_Connect || Msg == VeskD_MC_Connected) {
    Connected(WindowFromParam(WParam), LParam);
    return true;
  }
  if (Msg == VeskD_CM_Disconnect || Msg == VeskD_MC_Disconnect) {
    Disconnected(WindowFromParam(WParam));
    return true;
  }
  if (Msg == VeskD_UM_DataReleased) {
    if (LParam == 0 || LParam == 1) {
      Busy[LParam] = false;
      SendWaiting(static_cast<int32_t>(LParam));
    }
    return true;
  }
  return false;
}

void TManagerBase::SendWaiting(int32_t Slot) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->Slot != Slot) continue;
    // Out of the list before the send: the send can enter the link again.
    TWaitingMessage message = *it;
    waiting_.erase(it);
    SendMsg(message.Wnd, message.Msg, message.WParam, message.LParam, message.Slot);
    return;
  }
}
