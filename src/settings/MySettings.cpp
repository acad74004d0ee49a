// The program's settings declarations and the start-up and shut-down of the global Settings.
#include "settings/MySettings.h"

#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include "settings/RegistryStore.h"
#endif

TMySettings* Settings = nullptr;

namespace {

// Held apart from Settings so that SettingsShutDown can free it after Settings, which keeps a
// reference to it.
std::unique_ptr<TSettingsStore> ownedStore;  // the registry store of SettingsStartUp()

}  // namespace

TMySettings::TMySettings(TSettingsStore& Store) : TMySettings(Store, kHkeyCurrentUser, kProgramSettingsKey) {}

TMySettings::TMySettings(TSettingsStore& Store, TRegRoot RootKey, std::string Key)
    : TRegSettings(RootKey, std::move(Key), Store) {
  // The record list is declared first because each AddRecordString or AddRecordInt looks the list
  // up by name and declares nothing without it.
  AddRecordList("Downloads");
  AddRecordString("Downloads", "URL", "");
  AddRecordString("Downloads", "Destination", "");
  AddRecordString("Downloads", "Info", "");
  AddRecordString("Downloads", "SubPath", "");
  AddRecordInt("Downloads", "Flags", 0);
  AddRecordInt("Downloads", "Status", 0);
  AddRecordString("Downloads", "Error", "");
  AddRecordString("Downloads", "VeskPath", "");
  // 1 when the URL was stored without the password it had.
  AddRecordInt("Downloads", "AccountRemoved", 0);
  AddBool("Auto close", false);
  AddBool("Add completed", true);
  // A name with backslashes resolves under the program's key: "Window\\Left" becomes value Left of
  // subkey Window.
  AddInt("Window\\State", 0);
  AddInt("Window\\Left", 100);
  AddInt("Window\\Top", 100);
  AddInt("Window\\Width", 340);
  AddInt("Window\\Height", 375);
  AddInt("Last update check", 0);
}

void SettingsStartUp(TSettingsStore& Store) {
  if (Settings) throw std::logic_error("SettingsStartUp: the settings already exist");
  Settings = new TMySettings(Store);
}

#ifdef _WIN32
void SettingsStartUp() {
  if (Settings) throw std::logic_error("SettingsStartUp: the settings already exist");
  // The store is created before Settings, whose constructor takes it by reference. The check above
  // runs first, so an existing store is never replaced.
  ownedStore = std::make_unique<TRegistryStore>();
  SettingsStartUp(*ownedStore);
}
#endif

void SettingsShutDown() {
  // Settings goes first, while the store it refers to still exists.
  delete Settings;
  Settings = nullptr;
  ownedStore.reset();
}
