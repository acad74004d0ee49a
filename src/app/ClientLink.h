// The client link as the main window uses it: the link object, its requests and its broadcasts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/DownloadSlot.h"

// Receives the requests that connected clients send, before the client hears the release.
class IClientRequests {
public:
  virtual ~IClientRequests() = default;
  virtual void ClientRequest(const TDownloadRequest& request) = 0;
};

// The link object. Destroying it tells every connected client goodbye. Its sends are
// synchronous: messages to the main window are handled while they wait.
class IClientLink {
public:
  virtual ~IClientLink() = default;
  // Writes the liveness stamp: the current tick and the main window.
  virtual void WriteStamp() = 0;
  // Connects a client window as if it had asked to connect.
  virtual void AddClient(uint32_t window) = 0;
  virtual void BroadcastDownloadFinished() = 0;
  virtual void BroadcastCloseForUpdate() = 0;
  virtual void BroadcastProxy(const std::string& host, int32_t port) = 0;
};

class IClientLinkFactory {
public:
  virtual ~IClientLinkFactory() = default;
  virtual std::unique_ptr<IClientLink> CreateLink(IClientRequests& requests) = 0;
  // Writes the closed stamp; needs no link object.
  virtual void WriteClosedStamp() = 0;
};
