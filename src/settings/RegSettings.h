// TRegSettings: settings persisted as registry values and keys, through a TSettingsStore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/CustomSettings.h"
#include "settings/SettingsStore.h"

class TRecordListSetting;

// Layout below the root and key: a setting "A\B" is the value B of the subkey A. Texts are REG_SZ,
// integers and Booleans REG_DWORD (1 or 0), floats 8-byte REG_BINARY doubles. A list is a key with
// "Count" and the values "0", "1", ...; a record list a key with "Count" and one subkey per record.
//
// Loading never fails on stored data: a missing key or value, a value of another type or size, a
// text without terminating zero or a bad "Count" (clamped to 0..65536) loads as the default. A key
// or value that is there but cannot be read loads as the default too, and its setting is then not
// written by Save until a later Load reads it: what is stored is kept.
// Saving writes a list's items or records first and its "Count" last, then removes the numbered
// items or records at or above the count, so an interrupted save never shows a count of records
// that were not written. A write the store refuses raises ESettingsError out of Save; the values
// written before stay written, the rest are not written.
class TRegSettings : public TCustomSettings {
public:
  // The store must outlive these settings.
  TRegSettings(TRegRoot RootKey, std::string Key, TSettingsStore& Store);

  TRegRoot RootKey() const { return rootKey_; }
  const std::string& Key() const { return key_; }
  TSettingsStore& Store() const { return store_; }

  void Load() override;
  void Save() override;
  void ResetAll() override { TCustomSettings::ResetAll(); }

  // Where the setting Name is stored. "\\HKLM\Path\Value" names a value under HKEY_LOCAL_MACHINE
  // ("\\" with any other hive text: HKEY_CURRENT_USER), "\Path\Value" a value below the root,
  // anything else a value below the store's key; a colon splits like a backslash. False leaves the
  // setting out of loading and saving (never here; a derived class may).
  virtual bool ResolvePath(const std::string& Name, TRegRoot& Root, std::string& KeyPath, std::string& ValueName);

  // Read or write one list or record list (kinds 5 to 9); nothing happens for null. ReadList is false
  // when a key or value of the list could not be read.
  bool ReadList(TSetting* Setting);
  void WriteList(TSetting* Setting);
  // Read or write record Index of a record list whose key is open as ListKey. ReadRecord is false
  // when the record's key or one of its values could not be read.
  bool ReadRecord(TRecordListSetting& Setting, TSettingsKey& ListKey, int32_t Index);
  void WriteRecord(TRecordListSetting& Setting, TSettingsKey& ListKey, int32_t Index);
  // Whether the last Load could not read the setting Name: Save leaves it as stored until a setter
  // gives it a value in this run (the user's choice), which Save then writes.
  bool Unread(const std::string& Name);
  // The names of the settings the last Load could not read and no setter has set since.
  std::vector<std::string> UnreadNames() const;

  // Where the list or record list Name is stored: its root and the path of its key. False when
  // the name is not declared or not stored.
  bool ListPathOf(const std::string& Name, TRegRoot& Root, std::string& Path);
  // Load and Save leave the setting Name alone from now on: another writer keeps it (the program
  // writes its queue on a worker thread). Its declaration stays.
  void KeepApart(const std::string& Name);

protected:
  void Assigned(TSetting& S) override;

private:
  bool ListPath(TSetting& setting, TRegRoot& root, std::string& path);
  bool IsApart(const TSetting& setting) const;

  TRegRoot rootKey_;
  std::string key_;
  TSettingsStore& store_;
  std::vector<std::string> apart_;  // upper-cased names
  std::vector<const TSetting*> unread_;  // settings the last Load could not read
};

// The value Name read from an open key: only a REG_DWORD of 4 bytes (any non-zero value is True),
// or for floats only an 8-byte REG_BINARY double that fits single precision; anything else,
// including a missing or unreadable value, gives Default.
bool ReadBoolDef(TSettingsKey& Key, const std::string& Name, bool Default);
int32_t ReadIntegerDef(TSettingsKey& Key, const std::string& Name, int32_t Default);
float ReadFloatDef(TSettingsKey& Key, const std::string& Name, float Default);

// What a read of a value of one type found. Only Missing means that nothing is stored.
enum class TValueRead {
  Read,       // the value, of the type asked for
  Missing,    // no value of that name
  OtherType,  // a value of another type or size
  Failed,     // a value that could not be read
};
// A REG_DWORD of 4 bytes read from an open key; Value is set only when Read.
TValueRead ReadDword(TSettingsKey& Key, const std::string& Name, uint32_t& Value);
// A REG_SZ or REG_EXPAND_SZ value as stored, up to its first zero byte or its end when it has none,
// nothing expanded; Text is empty unless Read.
TValueRead ReadText(TSettingsKey& Key, const std::string& Name, std::string& Text);
// Texts are written as REG_SZ with their terminating zero, numbers as little-endian REG_DWORD.
void WriteTextValue(TSettingsKey& Key, const std::string& Name, const std::string& Text);
void WriteDwordValue(TSettingsKey& Key, const std::string& Name, uint32_t Value);
