// Raw access to any settings store for tests, and the stores the shared tests run against.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/CustomSettings.h"
#include "settings/SettingsStore.h"

struct TRawValue {
  bool Found = false;
  uint32_t Type = 0;
  std::vector<uint8_t> Data;
};

void PutRaw(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name, uint32_t type,
            const std::vector<uint8_t>& data);
void PutDword(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name, uint32_t v);
void PutText(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name,
             const std::string& text);
TRawValue GetRaw(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name);
bool KeyExists(TSettingsStore& store, TRegRoot root, const std::string& path);
// Sorted names of the subkeys and of the values of a key (empty when it does not exist).
std::vector<std::string> SubKeysOf(TSettingsStore& store, TRegRoot root, const std::string& path);
std::vector<std::string> ValuesOf(TSettingsStore& store, TRegRoot root, const std::string& path);

std::vector<uint8_t> Bytes(const std::string& text);
std::vector<uint8_t> DwordBytes(uint32_t v);
std::vector<uint8_t> DoubleBytes(double v);

// A store with a key of its own under HKEY_CURRENT_USER: in memory, or on Windows the real
// registry under a unique key that the destructor deletes.
class TBackend {
public:
  virtual ~TBackend() = default;
  virtual TSettingsStore& Store() = 0;
  TRegRoot Root = kHkeyCurrentUser;
  std::string Key;
};

std::vector<std::string> BackendNames();
std::unique_ptr<TBackend> MakeBackend(const std::string& name);

// Keeps each log line as "<level> <text>", with "!" behind it when A or B is not 0.
class TRecordingLogger : public TSettingsLogger {
public:
  void AddLine(const std::string& text, int32_t a, int32_t level, int32_t b) override {
    lines.push_back(std::to_string(level) + " " + text + (a || b ? "!" : ""));
  }
  std::vector<std::string> lines;
};
