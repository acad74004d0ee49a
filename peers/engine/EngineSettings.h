// The engine's persistent settings: proxy and account under its own registry key, the password
// protected with DPAPI.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kEngineSettingsKey[] = "Software\\Tarvenic\\Vesk Download Engine";

struct TEngineSettings {
  std::string ProxyHost;
  int32_t ProxyPort = 0;
  std::string UserName;
  std::string Password;
};

// Missing or unreadable values load as empty (port 0).
TEngineSettings LoadEngineSettings();
// Each returns false, after reporting the reason to the debugger output, when the write failed.
bool SaveEngineProxy(const std::string& host, int32_t port);
bool SaveEngineUserName(const std::string& userName);
bool SaveEnginePassword(const std::string& password);
