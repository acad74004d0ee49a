// The fixture of the tests of the real engine library: the engine loaded from the build, the
// loopback service's ports, a private folder, and every callback recorded.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FileTree.h"
#include "TestSupport.h"
#include "engine/EngineLibrary.h"
#include "engine/ServiceFormats.h"

struct TRecord {
  DWORD Thread;
  bool InCall;
  int32_t P;
  void* Owner;
  int32_t Event, Value;
};
inline std::vector<TRecord> Records;
inline bool InCall = false;
inline int OwnerTag = 0;
// How long each callback takes, as a program that draws its window does.
inline DWORD CallbackDelayMs = 0;
// Runs inside each callback after it was recorded, as a program's handler would.
inline std::function<void(int32_t event, int32_t value)> DuringCallback;

inline void VESK_STDCALL Recorder(int32_t p, void* owner, int32_t event, int32_t value) {
  Records.push_back({GetCurrentThreadId(), InCall, p, owner, event, value});
  if (CallbackDelayMs) Sleep(CallbackDelayMs);
  if (DuringCallback) DuringCallback(event, value);
}

// The loopback service started by the test fixture: its state file's JSON text.
inline std::string ServiceState() {
  const char* state = std::getenv("VESK_SERVICE_STATE");
  std::string json;
  if (!state || !ReadWholeFile(HostPath(state), json)) return {};
  return json;
}

inline int StateNumber(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\": ");
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size() + 4);
}

inline void Pump(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < timeoutMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

inline bool HasEvent(int32_t event) {
  for (const TRecord& r : Records)
    if (r.Event == event) return true;
  return false;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Checks every recorded event: creating thread, not inside an engine call, owner, id, and the
// order reset, total, progress (not decreasing), exactly one end, last.
inline void CheckEvents(int32_t id, int32_t reset, int32_t total, int32_t progress, int32_t end) {
  bool seenTotal = false, seenEnd = false;
  int32_t lastProgress = -1;
  for (size_t i = 0; i < Records.size(); ++i) {
    const TRecord& r = Records[i];
    SCOPED_TRACE("event " + std::to_string(i) + ": " + std::to_string(r.Event) + "=" + std::to_string(r.Value));
    EXPECT_EQ(r.Thread, GetCurrentThreadId());
    EXPECT_FALSE(r.InCall);
    EXPECT_EQ(r.Owner, &OwnerTag);
    EXPECT_EQ(r.P, id);
    EXPECT_FALSE(seenEnd) << "event after the end";
    if (r.Event == reset) {
      EXPECT_FALSE(seenTotal);
      EXPECT_EQ(lastProgress, -1);
    } else if (r.Event == total) {
      EXPECT_FALSE(seenTotal);
      seenTotal = true;
    } else if (r.Event == progress) {
      EXPECT_TRUE(seenTotal) << "progress before the total";
      EXPECT_GE(r.Value, lastProgress);
      lastProgress = r.Value;
    } else if (r.Event == end) {
      seenEnd = true;
    } else {
      ADD_FAILURE() << "unexpected event";
    }
  }
  EXPECT_TRUE(seenEnd);
}

// The service's listeners: plain HTTP, and HTTPS with the certificate that is trusted (its test
// CA is in the prefix's Root store), a self-signed one, and one that names another host.
enum class TServer { Plain, Tls, TlsUntrusted, TlsWrongName };

// How the service's request log names the requests that arrived at a listener.
inline std::string Via(TServer server) {
  switch (server) {
    case TServer::Tls: return "tls";
    case TServer::TlsUntrusted: return "tls-untrusted";
    case TServer::TlsWrongName: return "tls-wrong-name";
    case TServer::Plain: break;
  }
  return "direct";
}

class EngineDll : public testing::Test {
protected:
  void SetUp() override {
    state_ = ServiceState();
    port_ = StateNumber(state_, "port");
    proxyPort_ = StateNumber(state_, "proxy_port");
    tlsPort_ = StateNumber(state_, "tls_port");
    tlsUntrustedPort_ = StateNumber(state_, "tls_untrusted_port");
    tlsWrongNamePort_ = StateNumber(state_, "tls_wrong_name_port");
    ASSERT_TRUE(port_ > 0 && proxyPort_ > 0) << "loopback service not running (VESK_SERVICE_STATE)";
    ASSERT_TRUE(tlsPort_ > 0 && tlsUntrustedPort_ > 0 && tlsWrongNamePort_ > 0) << "service without HTTPS listeners";
    ASSERT_TRUE(LoadEngine(HostPath(VESK_ENGINE_DLL)));
    engine_ = NewEngine();
    ASSERT_NE(engine_, nullptr);
    EngineSetProxy(engine_, "", 0);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "vesk_engine_test_" + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(GetTickCount());
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    folder_ += "\\";
    Records.clear();
  }

  void TearDown() override {
    DuringCallback = nullptr;
    CallbackDelayMs = 0;
    if (engine_) EngineRelease(engine_);
    UnloadEngine();
    if (!folder_.empty()) RemoveTree(folder_);
  }

  TDownloadEngine* NewEngine() {
    TDownloadEngine* engine = CreateEngine(&OwnerTag);
    if (engine) {
      engine->Owner = &OwnerTag;
      engine->Callback = &Recorder;
    }
    return engine;
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  int Port(TServer server) const {
    switch (server) {
      case TServer::Tls: return tlsPort_;
      case TServer::TlsUntrusted: return tlsUntrustedPort_;
      case TServer::TlsWrongName: return tlsWrongNamePort_;
      case TServer::Plain: break;
    }
    return port_;
  }
  std::string Url(TServer server, const std::string& path, const std::string& host = "127.0.0.1") const {
    return (server == TServer::Plain ? "http://" : "https://") + host + ":" + std::to_string(Port(server)) + path;
  }

  int32_t Start(const std::string& url, const std::string& destination) {
    InCall = true;
    int32_t id = EngineStart(engine_, url, destination);
    InCall = false;
    return id;
  }

  void Command(int32_t code, intptr_t a, intptr_t b, intptr_t c) {
    InCall = true;
    EngineCommand(engine_, code, a, b, c);
    InCall = false;
  }

  int32_t Install(const std::string& target, const std::string& file) {
    InCall = true;
    int32_t r = EngineInstall(engine_, target, file);
    InCall = false;
    return r;
  }

  // Installs file below target and waits for the end: its value; Install's result when it was
  // refused at once (below -1); -1 when no end came within timeoutMs.
  int32_t InstallToEnd(const std::string& target, const std::string& file, DWORD timeoutMs = 60000) {
    Records.clear();
    const int32_t id = Install(target, file);
    if (id <= 0) return id < -1 ? id : -1;
    Pump([] { return HasEvent(kEventInstallEnd); }, timeoutMs);
    Pump([] { return false; }, 100);
    CheckEvents(id, kEventInstallReset, kEventInstallTotal, kEventInstallProgress, kEventInstallEnd);
    return Records.empty() ? -1 : Records.back().Value;
  }

  // Downloads a URL to completion and returns its end value (-1 when none came); startedId, when
  // given, receives the id that Start returned.
  int32_t Fetch(const std::string& url, const std::string& destination, int32_t* startedId = nullptr) {
    Records.clear();
    int32_t id = Start(url, destination);
    if (startedId) *startedId = id;
    if (id <= 0) return -1;
    Pump([] { return HasEvent(3); }, 20000);
    for (const TRecord& r : Records)
      if (r.Event == 3) return r.Value;
    return -1;
  }

  std::string RequestLog() {
    std::string log;
    EXPECT_EQ(Fetch(Url("/requestlog"), folder_ + "requestlog.txt"), 1);
    EXPECT_TRUE(ReadWholeFile(folder_ + "requestlog.txt", log));
    Records.clear();
    return log;
  }

  std::string state_;
  int port_ = 0, proxyPort_ = 0, tlsPort_ = 0, tlsUntrustedPort_ = 0, tlsWrongNamePort_ = 0;
  TDownloadEngine* engine_ = nullptr;
  std::string folder_;
};
