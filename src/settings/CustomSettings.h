// TCustomSettings: the store of declared settings, found by name in a sorted name table.
#pragma once

#include <cstdint>
#include <string>

#include "settings/Setting.h"
#include "settings/SettingNames.h"
#include "util/AbcString.h"

// Receives the store's log lines; Level 1 opens a group, 0 is a line in it, -1 closes it.
class TSettingsLogger {
public:
  virtual ~TSettingsLogger() = default;
  virtual void AddLine(const std::string& Text, int32_t A, int32_t Level, int32_t B) = 0;
};

// Settings are declared once by name with a kind and default, then read and written by name.
// A declaration sets the default only: values stay the empty value of their kind until ResetAll or
// Load. A name never declared reads as False, 0 or empty text and is never written. Nothing here
// raises an error; only Save of a persisting store does, when a write fails.
class TCustomSettings {
public:
  TCustomSettings();
  virtual ~TCustomSettings();
  TCustomSettings(const TCustomSettings&) = delete;
  TCustomSettings& operator=(const TCustomSettings&) = delete;

  // The name table: entry text the name as inserted, object the owned TSetting.
  const TAbcStringlist& Items() const { return items_; }
  bool IgnoreCase() const { return ignoreCase_; }
  // The logger is not owned; none by default.
  TSettingsLogger* Logger() const { return logger_; }
  void SetLogger(TSettingsLogger* logger) { logger_ = logger; }

  // How AddSetting matches names with letter case ignored; the system's comparison by default.
  void SetNameComparison(TSameName sameName) { sameName_ = sameName; }

  // The setting of that name and kind, new or declared before (matched without regard to case);
  // null when the name is taken by another kind, the kind is not 1 to 9 or the name is empty.
  virtual TSetting* AddSetting(const std::string& Name, int32_t Kind);
  // The prototype of that field and kind (1 to 4) of the record list ListName, new or declared
  // before; null when there is no such record list or the field has another kind.
  virtual TSetting* AddRecordField(const std::string& ListName, const std::string& FieldName, int32_t Kind);
  // The setting of that name (letter case counting unless SetIgnoreCase(true) came first), or null.
  virtual TSetting* FindSetting(const std::string& Name);
  // Switches the name matching of every table; entries already stored keep their text.
  virtual void SetIgnoreCase(bool Value);
  virtual void Load() {}
  virtual void Save() {}
  virtual void ResetAll();

  // Frees every setting; afterwards nothing is found.
  void FreeSettings();

  // Declarations: True when a setting or field of that kind exists after the call.
  bool AddBool(const std::string& Name, bool Default);
  bool AddInt(const std::string& Name, int32_t Default);
  bool AddRecordList(const std::string& Name);
  bool AddRecordString(const std::string& ListName, const std::string& FieldName, const std::string& Default);
  bool AddRecordInt(const std::string& ListName, const std::string& FieldName, int32_t Default);

  // Access by name; record accessors take the field name, then the record index.
  bool GetBool(const std::string& Name) { return GetBoolItem(Name, {}, 0); }
  bool GetBoolItem(const std::string& Name, const std::string& Field, int32_t Index);
  int32_t GetInt(const std::string& Name) { return GetIntItem(Name, {}, 0); }
  int32_t GetIntItem(const std::string& Name, const std::string& Field, int32_t Index);
  std::string GetStringItem(const std::string& Name, const std::string& Field, int32_t Index);
  int32_t GetCount(const std::string& Name);
  void SetBool(const std::string& Name, bool Value) { SetBoolItem(Name, {}, 0, Value); }
  void SetBoolItem(const std::string& Name, const std::string& Field, int32_t Index, bool Value);
  void SetInt(const std::string& Name, int32_t Value) { SetIntItem(Name, {}, 0, Value); }
  void SetIntItem(const std::string& Name, const std::string& Field, int32_t Index, int32_t Value);
  void SetStringItem(const std::string& Name, const std::string& Field, int32_t Index, const std::string& Value);
  void SetCount(const std::string& Name, int32_t Count);
  void ClearList(const std::string& Name);

  void Log(const std::string& Text, int32_t Level);

protected:
  // A setter gave the setting S a value (any record or field of it).
  virtual void Assigned(TSetting& S) { (void)S; }

private:
  TAbcStringlist items_;
  bool ignoreCase_ = false;
  TSettingsLogger* logger_ = nullptr;
  TSetting* lastFound_ = nullptr;  // one-entry cache of FindSetting
  TSameName sameName_ = &SystemSameName;
};
