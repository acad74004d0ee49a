// TDownloadManager: connecting clients, reading their requests and broadcasting to them.
#include "link/DownloadManager.h"

#include <cstring>

#include "base/Exception.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

TDownloadManager::TDownloadManager(HWND Wnd, TStampPlace Stamp) : stamp_(std::move(Stamp)) {
  SetWindows(Wnd, Wnd);
  // Fresh from the start, so a second start of the program right now finds this one. When the
  // write fails the owner's next periodic write tries again.
  WriteStamp(false);
}

TDownloadManager::~TDownloadManager() {
  // Each client leaves the list before it is told, so a re-entered call never finds it.
  while (!clients_.empty()) {
    std::unique_ptr<TClient> client = std::move(clients_.front());
    clients_.erase(clients_.begin());
    SendMsg(client->Wnd, VeskD_MC_Disconnect, reinterpret_cast<WPARAM>(ManagerWnd()), 0, -1);
  }
}

bool TDownloadManager::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != 0 && Msg == VeskD_CM_StartDownload) {
    HWND client = WindowFromParam(WParam);
    HWND releaseTo = WindowFromParam(static_cast<uintptr_t>(LParam));
    if (const TDownloadSlot* shared = GetSlotData(client, kRequestSlot)) {
      // The request is taken out of the shared bytes once; OnRequest may run a nested message
      // loop in which the client disconnects and its block goes away.
      TDownloadSlot copy;
      std::memcpy(&copy, shared, sizeof copy);
      TDownloadRequest request = ReadRequest(copy);
      if (OnRequest) {
        try {
          OnRequest(*this, client, request);
        } catch (...) {
          ReleaseRequestSlot(releaseTo);
          throw;
        }
      }
    }
    ReleaseRequestSlot(releaseTo);
    return TManagerBase::HandleMessage(Msg, WParam, LParam);
  }
  if (Msg != 0 && (Msg == VeskD_CM_Connect || Msg == VeskD_CM_Disconnect))
    return TManagerBase::HandleMessage(Msg, WParam, LParam);
  // The manager's window hands in only the client messages; nothing else is the link's here.
  return false;
}

void TDownloadManager::ReleaseRequestSlot(HWND releaseTo) {
  // The release goes to a client's window: the manager never releases to itself.
  const uint32_t target = WindowValue(releaseTo);
  if (target == WindowValue(ManagerWnd()) || target == WindowValue(OwnWnd())) return;
  SendDataReleased(releaseTo, kRequestSlot);
}

void TDownloadManager::Connected(HWND Wnd, LPARAM LParam) {
  if (IndexOfClient(Wnd) < 0) {
    // A junk or broadcast handle, or the manager's own window, gets no block, no number and no event.
    if (!IsClientWindow(Wnd) || WindowValue(Wnd) == WindowValue(ManagerWnd())) return;
    std::unique_ptr<TClient> client = MakeClient(Wnd);  // raises; nothing is listed then
    const uint32_t number = client->Number;
    clients_.push_back(std::move(client));
    // Listed and numbered before the reply: requests sent while the client handles it are served,
    // and a connect from another client meanwhile gets the next number.
    SendMsg(Wnd, VeskD_MC_Connected, reinterpret_cast<WPARAM>(ManagerWnd()), static_cast<LPARAM>(number), -1);
  }
  TManagerBase::Connected(Wnd, LParam);
}

std::unique_ptr<TClient> TDownloadManager::MakeClient(HWND Wnd) {
  // Block names can be guessed, and any process of the user can take one first (with an object
  // of another kind, a mapping too small, or one it alone may open). A block is therefore always
  // a new mapping, and a number whose name is taken or whose block fails is passed over; each
  // number tried is used up, so the next connect goes on from there.
  for (uint32_t tried = 1;; ++tried) {
    const uint32_t number = nextId_++;
    auto client = std::make_unique<TClient>(Wnd, number);
    client->SharedMemory.SetSize(kBlockSize);
    try {
      client->SharedMemory.CreateNew(BlockName(number));
      return client;
    } catch (const Exception&) {
      if (tried == kBlockNumberTries) throw;
    }
  }
}

void TDownloadManager::Disconnected(HWND Wnd) {
  int32_t index = IndexOfClient(Wnd);
  if (index >= 0) clients_.erase(clients_.begin() + index);
  TManagerBase::Disconnected(Wnd);
}

bool TDownloadManager::AddClient(HWND Wnd) {
  Connected(Wnd, 0);
  return IndexOfClient(Wnd) >= 0;
}

bool TDownloadManager::WriteStamp(bool Clear) {
  return WriteLivenessStamp(Clear, ManagerWnd(), stamp_);
}

int32_t TDownloadManager::IndexOfClient(HWND Wnd) const {
  const uint32_t value = WindowValue(Wnd);
  for (size_t i = 0; i < clients_.size(); ++i)
    if (WindowValue(clients_[i]->Wnd) == value) return static_cast<int32_t>(i);
  return -1;
}

TDownloadSlot* TDownloadManager::GetSlotData(HWND Wnd, int32_t Slot) const {
  if (Slot != 0 && Slot != 1) return nullptr;
  int32_t index = IndexOfClient(Wnd);
  if (index < 0) return nullptr;
  auto* block = static_cast<TDownloadBlock*>(clients_[index]->SharedMemory.View());
  return block ? &block->Slots[Slot] : nullptr;
}

TClient* TDownloadManager::FindClientByNumber(uint32_t Number) const {
  for (const auto& client : clients_)
    if (client->Number == Number) return client.get();
  return nullptr;
}

void TDownloadManager::ForEachListedClient(const std::function<void(TClient&)>& Visit) {
  // Numbers, not pointers: a client that leaves during a send is freed, and a new one could get
  // its address; numbers are never reused.
  std::vector<uint32_t> numbers;
  numbers.reserve(clients_.size());
  for (const auto& client : clients_) numbers.push_back(client->Number);
  for (uint32_t number : numbers)
    if (TClient* client = FindClientByNumber(number)) Visit(*client);
}

void TDownloadManager::BroadcastProxy(const std::string& Host, int32_t Port) {
  ForEachListedClient([&](TClient& client) {
    TDownloadSlot* slot = GetSlotData(client.Wnd, kNoticeSlot);
    if (!slot) return;
    WriteProxyNotice(*slot, Host, Port);
    // Nothing of the client is used after its send.
    SendMsg(client.Wnd, VeskD_MC_SetProxy, reinterpret_cast<WPARAM>(ManagerWnd()), 0, kNoticeSlot);
  });
}

void TDownloadManager::BroadcastDownloadFinished() {
  ForEachListedClient([&](TClient& client) {
    SendMsg(client.Wnd, VeskD_MC_DownloadFinished, reinterpret_cast<WPARAM>(ManagerWnd()), 0, -1);
  });
}

void TDownloadManager::BroadcastCloseForUpdate() {
  ForEachListedClient([&](TClient& client) { SendMsg(client.Wnd, VeskD_MC_CloseForUpdate, 0, 0, -1); });
}
