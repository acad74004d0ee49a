// TDownloadManager: the manager's end of the client link: clients, their blocks, requests, broadcasts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/DownloadSlot.h"
#include "link/LivenessStamp.h"
#include "link/ManagerBase.h"
#include "link/SharedMemory.h"

// One connected client and its block.
struct TClient {
  explicit TClient(HWND wnd, uint32_t number) : Wnd(wnd), Number(number) {}
  HWND Wnd = nullptr;
  uint32_t Number = 0;  // the client number it was given; never reused
  TSharedMemory SharedMemory;
};

// The owner (the main window) creates it with its window handle and receives requests through
// OnRequest; its window procedure hands every message to HandleMessage (which takes only the
// three client messages and raises what a connect or OnRequest raises) before its own handling:
//
//   Link = std::make_unique<TDownloadManager>(hwnd);
//   Link->OnRequest = [this](TDownloadManager&, HWND, const TDownloadRequest& r) { AddDownload(r); };
//   ... in the window procedure, inside its try block:  if (Link) Link->HandleMessage(msg, wParam, lParam);
//
// Keep it in a std::unique_ptr: reset() clears the pointer before the destructor tells the
// clients goodbye, so messages that arrive during those sends stay out. Do not destroy it from a
// message handled while InSend() is true.
class TDownloadManager : public TManagerBase {
public:
  // A request read out of a connected client's slot 1. Runs before the client hears that it may
  // reuse the slot; it may raise, and the release is still sent.
  using TRequestEvent = std::function<void(TDownloadManager& Sender, HWND Client, const TDownloadRequest& Request)>;

  // Writes the liveness stamp at once; the owner rewrites it every 250 ms (WriteStamp).
  explicit TDownloadManager(HWND Wnd, TStampPlace Stamp = {});
  // Tells every client VeskD_MC_Disconnect, in connection order, and releases its block.
  ~TDownloadManager() override;

  TRequestEvent OnRequest;

  // A new client's block is a new mapping; a number whose block name is taken or whose block
  // cannot be made is passed over, up to this many numbers per connect.
  static constexpr uint32_t kBlockNumberTries = 64;

  // VeskD_CM_StartDownload (request from a connected client to OnRequest, then the release to
  // the LParam window), VeskD_CM_Connect and VeskD_CM_Disconnect. A connect for which none of
  // kBlockNumberTries numbers gives a block raises the last Exception ("CreateFileMapping failed
  // ..." or "MapViewOfFile failed ..."); those numbers stay used.
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  void Connected(HWND Wnd, LPARAM LParam) override;
  void Disconnected(HWND Wnd) override;

  // Connects Wnd as if it had sent VeskD_CM_Connect (the "-HANDLE" window at start). False
  // when Wnd is no window; raises Exception when its block cannot be made.
  bool AddClient(HWND Wnd);
  // Writes the current tick and the manager window, or with Clear the closed stamp.
  bool WriteStamp(bool Clear);

  int32_t IndexOfClient(HWND Wnd) const;
  // Slot 0 or 1 of the block of the client whose window is Wnd; nullptr when there is none.
  TDownloadSlot* GetSlotData(HWND Wnd, int32_t Slot) const;
  int32_t ClientCount() const { return static_cast<int32_t>(clients_.size()); }
  const TClient& Client(int32_t Index) const { return *clients_.at(Index); }
  uint32_t NextId() const { return nextId_; }

  // Each broadcast visits the clients listed when it began that are still listed at their turn.
  void BroadcastProxy(const std::string& Host, int32_t Port);
  void BroadcastDownloadFinished();
  void BroadcastCloseForUpdate();

private:
  // A client with the next number whose block could be made.
  std::unique_ptr<TClient> MakeClient(HWND Wnd);
  // Releases the request slot to the window the request named, unless that is the manager's own.
  void ReleaseRequestSlot(HWND releaseTo);
  TClient* FindClientByNumber(uint32_t Number) const;
  void ForEachListedClient(const std::function<void(TClient&)>& Visit);

  std::vector<std::unique_ptr<TClient>> clients_;
  uint32_t nextId_ = 1;
  TStampPlace stamp_;
};
