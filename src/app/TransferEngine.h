// The download engine as the main window uses it: one engine object, its events, its library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Receives an engine object's events on the interface thread. Id is the transfer or install
// the event belongs to (0 when the engine names none).
class ITransferEvents {
public:
  virtual ~ITransferEvents() = default;
  virtual void EngineEvent(int32_t id, int32_t event, int32_t value) = 0;
};

// One engine object. Releasing it (destroying this) stops its work; no event follows.
class ITransferEngine {
public:
  virtual ~ITransferEngine() = default;
  // Starts a transfer; its id, 0 when the engine refuses it.
  virtual int32_t Start(const std::string& url, const std::string& destination) = 0;
  // Stops a transfer; its end is reported later as a failed end.
  virtual void Stop(int32_t transferId) = 0;
  // Writes the host folder the package installs against, then starts the install: an id above 0
  // when accepted, below -1 when refused at once.
  virtual int32_t Install(const std::string& veskPath, const std::string& target, const std::string& file) = 0;
  // Why the latest install was refused or ended with an error; empty when the engine does not say.
  virtual std::string InstallError() = 0;
  virtual std::string UserName() = 0;
  virtual std::string Password() = 0;
  virtual std::string ProxyHost() = 0;
  virtual int32_t ProxyPort() = 0;
  // Hands the engine a proxy host (at most 4096 characters) and port; it keeps them from now on.
  virtual void SetProxy(const std::string& host, int32_t port) = 0;
};

// The engine library: loaded once from the program folder, freed at the end.
class IEngineLibrary {
public:
  virtual ~IEngineLibrary() = default;
  virtual bool Load(const std::string& path) = 0;
  virtual void Unload() = 0;
  // A new engine object whose events go to events; nullptr when none can be made.
  virtual std::unique_ptr<ITransferEngine> CreateEngine(ITransferEvents& events) = 0;
};

// Engine events.
inline constexpr int32_t kTransferReset = 1;
inline constexpr int32_t kTransferProgress = 2;
inline constexpr int32_t kTransferEnd = 3;
inline constexpr int32_t kTransferTotal = 4;
inline constexpr int32_t kInstallReset = 5;
inline constexpr int32_t kInstallProgress = 6;
inline constexpr int32_t kInstallEnd = 7;
inline constexpr int32_t kInstallTotal = 8;
