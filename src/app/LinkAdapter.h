// The client link object behind the logic's link interfaces, and the routing of its messages.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/ClientLink.h"
#include "link/DownloadManager.h"

// What the main window hands the link: the three client messages, while a link object exists.
class ILinkMessages {
public:
  virtual ~ILinkMessages() = default;
  // True when msg is one of the link's client messages (handled or not).
  virtual bool IsLinkMessage(UINT msg) const = 0;
  virtual void HandleLinkMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class TLinkFactory;

class TLinkAdapter : public IClientLink {
public:
  TLinkAdapter(HWND window, IClientRequests& requests, TLinkFactory& factory);
  // Leaves the routing first, so that messages arriving while the clients are told goodbye
  // find no link.
  ~TLinkAdapter() override;

  void WriteStamp() override { manager_->WriteStamp(false); }
  void AddClient(uint32_t window) override;
  void BroadcastDownloadFinished() override { manager_->BroadcastDownloadFinished(); }
  void BroadcastCloseForUpdate() override { manager_->BroadcastCloseForUpdate(); }
  void BroadcastProxy(const std::string& host, int32_t port) override { manager_->BroadcastProxy(host, port); }
  TDownloadManager& Manager() { return *manager_; }

private:
  TLinkFactory& factory_;
  std::unique_ptr<TDownloadManager> manager_;
};

class TLinkFactory : public IClientLinkFactory, public ILinkMessages {
public:
  // window gives the main window's handle when the link is made; the stamp goes to its usual
  // place unless another is given (tests).
  explicit TLinkFactory(std::function<HWND()> window, TStampPlace stamp = {})
      : window_(std::move(window)), stamp_(std::move(stamp)) {}
  std::unique_ptr<IClientLink> CreateLink(IClientRequests& requests) override;
  void WriteClosedStamp() override;
  bool IsLinkMessage(UINT msg) const override;
  void HandleLinkMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  friend class TLinkAdapter;
  std::function<HWND()> window_;
  TStampPlace stamp_;
  TLinkAdapter* current_ = nullptr;
};
