// TMySettings: the program's own settings with their defaults, and the global Settings.
#pragma once

#include <string>

#include "settings/RegSettings.h"

// Where the program keeps its settings, under HKEY_CURRENT_USER.
inline constexpr const char* kProgramSettingsKey = "Software\\Tarvenic\\Vesk Download Manager";

// Declares every value the program keeps between runs: the saved queue "Downloads" (fields URL,
// Destination, Info, SubPath, Flags, Status, Error, VeskPath), "Auto close", "Add completed",
// "Window\State", "Window\Left", "Window\Top", "Window\Width", "Window\Height" and
// "Last update check". Loads nothing: until the first Load every value reads empty.
class TMySettings : public TRegSettings {
public:
  // The program's key under HKEY_CURRENT_USER.
  explicit TMySettings(TSettingsStore& Store);
  // Another place, for tests and benchmarks.
  TMySettings(TSettingsStore& Store, TRegRoot RootKey, std::string Key);
};

// The program's one settings object; null before SettingsStartUp and after SettingsShutDown.
extern TMySettings* Settings;

// Creates Settings over the store, with its defaults declared and nothing loaded. The store must
// outlive SettingsShutDown. Raises std::logic_error when Settings already exists.
void SettingsStartUp(TSettingsStore& Store);
#ifdef _WIN32
// Creates Settings over the current user's registry.
void SettingsStartUp();
#endif
// Frees Settings (and the registry store SettingsStartUp() made) and sets it to null.
void SettingsShutDown();
