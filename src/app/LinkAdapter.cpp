// The client link object behind the logic's link interfaces.
#include "app/LinkAdapter.h"

#include "link/LinkMessages.h"
#include "link/LivenessStamp.h"

TLinkAdapter::TLinkAdapter(HWND window, IClientRequests& requests, TLinkFactory& factory)
    : factory_(factory), manager_(std::make_unique<TDownloadManager>(window, factory.stamp_)) {
  // The lambda keeps a reference to requests, so requests must outlive the manager.
  manager_->OnRequest = [&requests](TDownloadManager&, HWND, const TDownloadRequest& request) {
    requests.ClientRequest(request);
  };
  // The newest adapter becomes the one that link messages are routed to.
  factory_.current_ = this;
}

TLinkAdapter::~TLinkAdapter() {
  // Only while it is still current: an older adapter freed later must not unroute a newer one.
  if (factory_.current_ == this) factory_.current_ = nullptr;
  manager_.reset();
}

void TLinkAdapter::AddClient(uint32_t window) {
  // Window handles are 32-bit values, sign-extended on 64-bit Windows.
  manager_->AddClient(reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(window))));
}

std::unique_ptr<IClientLink> TLinkFactory::CreateLink(IClientRequests& requests) {
  return std::make_unique<TLinkAdapter>(window_(), requests, *this);
}

void TLinkFactory::WriteClosedStamp() { WriteLivenessStamp(true, nullptr, stamp_); }

bool TLinkFactory::IsLinkMessage(UINT msg) const {
  // Zero never counts, even if one of the message constants is zero.
  return msg != 0 && (msg == VeskD_CM_StartDownload || msg == VeskD_CM_Connect || msg == VeskD_CM_Disconnect);
}

void TLinkFactory::HandleLinkMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // With no link, messages are dropped, although IsLinkMessage still claims them.
  if (current_) current_->Manager().HandleMessage(msg, wParam, lParam);
}
