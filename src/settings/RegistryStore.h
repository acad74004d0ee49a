// TRegistryStore: the settings store over the Windows registry (Windows builds only).
#pragma once

#include "settings/SettingsStore.h"

// Keys are opened with the ANSI registry calls; texts are in the system's ANSI code page.
// Refused writes raise ESettingsError naming the key, the value and the system error code.
class TRegistryStore final : public TSettingsStore {
public:
  std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) override;
  std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) override;
  bool SharedWithOtherProcesses() const override { return true; }
};
