// Binding of the engine library: load, resolve, unload, and the bounded buffer calls.
#include "engine/EngineLibrary.h"

#include <algorithm>
#include <cstring>
#include <vector>

UniqueModule EngineLibrary;
TAddInstanceProc AddInstanceProc = nullptr;

bool LoadEngine(const std::string& path) {
  // Runs first, so a failed load also leaves any previously loaded engine unloaded.
  UnloadEngine();
  UniqueModule library(LoadLibraryA(path.c_str()));
  if (!library) return false;
  // Goes through void* to turn the resolved export into the stdcall function type.
  auto proc = reinterpret_cast<TAddInstanceProc>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), kAddInstanceName)));
  if (!proc) return false;  // the library is freed by its owner here
  // The global state is set only after both loading and resolving have succeeded.
  EngineLibrary = std::move(library);
  AddInstanceProc = proc;
  return true;
}

void UnloadEngine() {
  // Cleared before the module is freed, so the pointer never points into an unloaded library.
  AddInstanceProc = nullptr;
  EngineLibrary.Reset();
}

TDownloadEngine* CreateEngine(void* owner) {
  return AddInstanceProc ? AddInstanceProc(owner) : nullptr;
}

namespace {

std::string BufferText(TDownloadEngine* engine, int32_t code) {
  // The buffer is zero-filled and one byte longer than kEngineTextMax. strnlen then stops at the
  // buffer's end. An engine writing "bob" gives 3 characters; one that fills every byte gives all
  // 4097.
  std::vector<char> buffer(kEngineTextBufferSize, 0);
  EngineCommand(engine, code, 0, 0, reinterpret_cast<intptr_t>(buffer.data()));
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

std::string EngineGetUserName(TDownloadEngine* engine) { return BufferText(engine, kEngineGetUserName); }
std::string EngineGetPassword(TDownloadEngine* engine) { return BufferText(engine, kEngineGetPassword); }
std::string EngineGetInstallError(TDownloadEngine* engine) { return BufferText(engine, kEngineGetInstallError); }

void EngineSetProxy(TDownloadEngine* engine, const std::string& host, int32_t port) {
  std::vector<char> buffer(kEngineTextBufferSize, 0);
  // At most 4096 characters are copied, so the last byte stays zero. A 5000-character host sends
  // its first 4096 characters. A zero inside the host ends the text there.
  std::memcpy(buffer.data(), host.data(), std::min(host.size(), kEngineTextMax));
  EngineCommand(engine, kEngineSetProxy, 0, port, reinterpret_cast<intptr_t>(buffer.data()));
}

std::string EngineProxyHost(const TDownloadEngine* engine) {
  if (!engine->ProxyHost) return {};
  // The read is bounded by kEngineTextBufferSize, even when the engine's text lacks its zero.
  return std::string(engine->ProxyHost, strnlen(engine->ProxyHost, kEngineTextBufferSize));
}

void EngineSetInstallPath(TDownloadEngine* engine, const std::string& path) {
  if (!engine->InstallPath) return;
  // Capped at 4095, so the zero lands at index 4095 or earlier inside the 4096-byte buffer. A
  // 5000-character path keeps its first 4095 characters.
  size_t n = std::min(path.size(), kEngineInstallPathSize - 1);
  std::memcpy(engine->InstallPath, path.data(), n);
  engine->InstallPath[n] = '\0';
}
