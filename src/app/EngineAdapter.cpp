// The engine library and its objects behind the logic's engine interfaces.
#include "app/EngineAdapter.h"

#include "ui/Form.h"

TEngineObject::TEngineObject(TDownloadEngine* engine, ITransferEvents& events, TApplication& app)
    : engine_(engine), events_(events), app_(app) {
  // Owner and Callback let the engine reach this object: the static Callback casts the owner
  // pointer back to it.
  engine_->Owner = this;
  engine_->Callback = &TEngineObject::Callback;
}

// The object owns the engine handle. Copying is deleted, so the handle is released once.
TEngineObject::~TEngineObject() { EngineRelease(engine_); }

void VESK_STDCALL TEngineObject::Callback(int32_t id, void* owner, int32_t event, int32_t value) {
  auto* self = static_cast<TEngineObject*>(owner);
  // A callback that comes with no owner is ignored.
  if (!self) return;
  try {
    // A std::exception is reported with its message and anything else with a fixed text. Either
    // way the callback returns normally.
    self->events_.EngineEvent(id, event, value);
  } catch (const std::exception& e) {
    self->app_.HandleException(e.what());
  } catch (...) {
    self->app_.HandleException("Unknown error in an engine event");
  }
}

int32_t TEngineObject::Start(const std::string& url, const std::string& destination) {
  return EngineStart(engine_, url, destination);
}

void TEngineObject::Stop(int32_t transferId) { EngineStop(engine_, transferId); }

int32_t TEngineObject::Install(const std::string& veskPath, const std::string& target, const std::string& file) {
  // The install path is set on the engine before each install, because it comes with every call.
  EngineSetInstallPath(engine_, veskPath);
  return EngineInstall(engine_, target, file);
}

std::string TEngineObject::InstallError() { return EngineGetInstallError(engine_); }

std::string TEngineObject::UserName() { return EngineGetUserName(engine_); }

std::string TEngineObject::Password() { return EngineGetPassword(engine_); }

std::string TEngineObject::ProxyHost() { return EngineProxyHost(engine_); }

int32_t TEngineObject::ProxyPort() { return engine_->ProxyPort; }

void TEngineObject::SetProxy(const std::string& host, int32_t port) { EngineSetProxy(engine_, host, port); }

std::unique_ptr<ITransferEngine> TEngineLibraryAdapter::CreateEngine(ITransferEvents& events) {
  // The engine is made for the main window: it gets the window's handle as its owner.
  TForm* mainForm = app_.MainForm();
  // Without a main form, the engine gets a null owner handle.
  TDownloadEngine* engine = ::CreateEngine(mainForm ? mainForm->Handle() : nullptr);
  // If the library makes no engine, the caller receives a null pointer and must handle it.
  if (!engine) return nullptr;
  return std::make_unique<TEngineObject>(engine, events, app_);
}
