// Binding of the engine library: loading VeskDownload.dll, resolving addinstance, and the calls
// through the engine object's method table with their buffers kept in bounds.
#pragma once

#include <windows.h>

#include <string>

#include "base/UniqueHandle.h"
#include "engine/EngineObject.h"

struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Close(HMODULE module) { FreeLibrary(module); }
};
using UniqueModule = UniqueHandle<HMODULE, ModuleTraits>;

// Binding state: empty until LoadEngine succeeds.
extern UniqueModule EngineLibrary;
extern TAddInstanceProc AddInstanceProc;

// Loads the library at path (a full file name) and resolves addinstance. False, with nothing
// loaded, when the library cannot be loaded or lacks the export.
bool LoadEngine(const std::string& path);
// Frees the library; does nothing when none is loaded.
void UnloadEngine();

// A new engine object from addinstance; nullptr when no library is loaded.
TDownloadEngine* CreateEngine(void* owner);

inline void EngineRelease(TDownloadEngine* engine) { engine->Methods->Release(engine); }
inline void EngineCommand(TDownloadEngine* engine, int32_t code, intptr_t a, intptr_t b, intptr_t c) {
  engine->Methods->Command(engine, code, a, b, c);
}
inline int32_t EngineStart(TDownloadEngine* engine, const std::string& url, const std::string& destination) {
  return engine->Methods->Start(engine, url.c_str(), destination.c_str());
}
inline int32_t EngineInstall(TDownloadEngine* engine, const std::string& target, const std::string& file) {
  return engine->Methods->Install(engine, target.c_str(), file.c_str());
}
inline void EngineStop(TDownloadEngine* engine, int32_t transferId) {
  EngineCommand(engine, kEngineStop, 0, transferId, 0);
}

// Commands 9 and 10: the account text from a zero-filled buffer of 4097 bytes, up to its first
// zero byte (all 4097 bytes when the engine left none).
std::string EngineGetUserName(TDownloadEngine* engine);
std::string EngineGetPassword(TDownloadEngine* engine);
// Command 14: why the latest install failed, read as the account texts are; empty from an engine
// that does not know the command.
std::string EngineGetInstallError(TDownloadEngine* engine);
// Command 11: the host copied, untrimmed, into a 4097-byte buffer (at most 4096 characters).
void EngineSetProxy(TDownloadEngine* engine, const std::string& host, int32_t port);
// The engine's proxy host text (empty when the engine holds none).
std::string EngineProxyHost(const TDownloadEngine* engine);
// Writes the text into the engine's InstallPath buffer: at most 4095 characters and a zero.
void EngineSetInstallPath(TDownloadEngine* engine, const std::string& path);
