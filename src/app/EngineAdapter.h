// The engine library and its objects behind the logic's engine interfaces.
#pragma once

#include "app/TransferEngine.h"
#include "engine/EngineLibrary.h"
#include "ui/Application.h"

// One engine object: its events come back on the interface thread through the callback, which
// lets no exception out into the engine.
class TEngineObject : public ITransferEngine {
public:
  TEngineObject(TDownloadEngine* engine, ITransferEvents& events, TApplication& app);
  ~TEngineObject() override;
  TEngineObject(const TEngineObject&) = delete;
  TEngineObject& operator=(const TEngineObject&) = delete;

  int32_t Start(const std::string& url, const std::string& destination) override;
  void Stop(int32_t transferId) override;
  int32_t Install(const std::string& veskPath, const std::string& target, const std::string& file) override;
  std::string InstallError() override;
  std::string UserName() override;
  std::string Password() override;
  std::string ProxyHost() override;
  int32_t ProxyPort() override;
  void SetProxy(const std::string& host, int32_t port) override;

private:
  static void VESK_STDCALL Callback(int32_t id, void* owner, int32_t event, int32_t value);

  TDownloadEngine* engine_;
  ITransferEvents& events_;
  TApplication& app_;
};

// Engine objects are made for the application's main form, whose window handle addinstance
// receives as the owner.
class TEngineLibraryAdapter : public IEngineLibrary {
public:
  explicit TEngineLibraryAdapter(TApplication& app) : app_(app) {}
  bool Load(const std::string& path) override { return LoadEngine(path); }
  void Unload() override { UnloadEngine(); }
  std::unique_ptr<ITransferEngine> CreateEngine(ITransferEvents& events) override;

private:
  TApplication& app_;
};
