// TCustomSettings: declarations, the name table with its one-entry cache, and access by name.
#include "settings/CustomSettings.h"

#include <memory>

#include "settings/RecordListSetting.h"

namespace {

// Every object this file puts in a name table is a TSetting, so the cast back from the list's
// object pointer holds for items_ and for a record list's Fields.
TSetting* SettingAt(const TAbcStringlist& list, int32_t index) {
  return static_cast<TSetting*>(list.Objects(index));
}

}  // namespace

TCustomSettings::TCustomSettings() { items_.IgnoreCase = false; }

TCustomSettings::~TCustomSettings() { FreeSettings(); }

// The table owns its settings: each is deleted before Clear drops the entries. The cache is
// emptied so that FindSetting cannot hand back a freed setting.
void TCustomSettings::FreeSettings() {
  for (int32_t i = 0; i < items_.Count(); ++i) delete SettingAt(items_, i);
  items_.Clear();
  lastFound_ = nullptr;
}

// For example, after AddBool("Auto close", …), AddSetting("auto close", kKindBool) returns that
// same setting, while AddSetting("auto close", kKindInt) returns null.
TSetting* TCustomSettings::AddSetting(const std::string& Name, int32_t Kind) {
  // Linear and case-blind, so that two names differing only in case cannot both be declared.
  for (int32_t i = 0; i < items_.Count(); ++i) {
    if (!sameName_(items_.Strings(i), Name)) continue;
    TSetting* existing = SettingAt(items_, i);
    return existing->Kind() == Kind ? existing : nullptr;
  }
  // An empty name could never be found in the table: nothing is declared.
  if (Name.empty()) return nullptr;
  std::unique_ptr<TSetting> setting = NewSetting(Kind);
  // A null from NewSetting ends the declaration with nothing stored.
  if (!setting) return nullptr;
  setting->Name = Name;
  // The unique_ptr keeps ownership until the table has accepted the entry. If the insert fails,
  // the new setting is freed on return; after success the table's object is its only owner.
  if (items_.InsertSortedObject(Name, setting.get()) < 0) return nullptr;
  return setting.release();
}

TSetting* TCustomSettings::AddRecordField(const std::string& ListName, const std::string& FieldName,
                                          int32_t Kind) {
  // The list must already be declared as a record list, so AddRecordList has to come before any of
  // its fields.
  TSetting* list = FindSetting(ListName);
  if (!list || list->Kind() != kKindRecordList) return nullptr;
  TAbcStringlist& fields = static_cast<TRecordListSetting*>(list)->Fields;
  const int32_t i = fields.FindSorted(FieldName);
  if (i >= 0) {
    TSetting* existing = SettingAt(fields, i);
    return existing->Kind() == Kind ? existing : nullptr;
  }
  // Only scalar kinds can be fields, because NewRecord builds each record's field from the
  // prototype's single default of one of these kinds.
  if (Kind < kKindString || Kind > kKindFloat) return nullptr;
  std::unique_ptr<TSetting> prototype = NewSetting(Kind);
  // The prototype keeps an empty Name; the field name lives only in the Fields entry.
  if (fields.InsertSortedObject(FieldName, prototype.get()) < 0) return nullptr;
  return prototype.release();
}

TSetting* TCustomSettings::FindSetting(const std::string& Name) {
  // The cache compares names exactly, so a hit needs the same spelling. A name that differs only
  // in case falls through to FindSorted, which applies the table's current IgnoreCase.
  if (lastFound_ && lastFound_->Name == Name) return lastFound_;
  const int32_t i = items_.FindSorted(Name);
  if (i < 0) return nullptr;
  lastFound_ = SettingAt(items_, i);
  return lastFound_;
}

// Field lookups go through Fields and each record's own sorted list, so these get the flag too.
// Otherwise a record list would match field names differently from top-level names.
void TCustomSettings::SetIgnoreCase(bool Value) {
  if (Value == ignoreCase_) return;
  ignoreCase_ = Value;
  items_.IgnoreCase = Value;
  for (int32_t i = 0; i < items_.Count(); ++i) {
    TSetting* setting = SettingAt(items_, i);
    if (setting->Kind() != kKindRecordList) continue;
    auto* list = static_cast<TRecordListSetting*>(setting);
    for (auto& record : list->Records) record->IgnoreCase = Value;
    list->Fields.IgnoreCase = Value;
  }
}

// Load calls this first, so every value starts from its declared default instead of the empty
// value a declaration leaves.
void TCustomSettings::ResetAll() {
  for (int32_t i = 0; i < items_.Count(); ++i) SettingAt(items_, i)->Reset();
}

bool TCustomSettings::AddBool(const std::string& Name, bool Default) {
  TSetting* s = AddSetting(Name, kKindBool);
  if (s) s->SetDefaultBool({}, Default);
  return s != nullptr;
}

bool TCustomSettings::AddInt(const std::string& Name, int32_t Default) {
  TSetting* s = AddSetting(Name, kKindInt);
  if (s) s->SetDefaultInt({}, Default);
  return s != nullptr;
}

bool TCustomSettings::AddRecordList(const std::string& Name) {
  TSetting* s = AddSetting(Name, kKindRecordList);
  if (s) static_cast<TRecordListSetting*>(s)->Fields.IgnoreCase = ignoreCase_;
  return s != nullptr;
}

bool TCustomSettings::AddRecordString(const std::string& ListName, const std::string& FieldName,
                                      const std::string& Default) {
  TSetting* p = AddRecordField(ListName, FieldName, kKindString);
  if (p) p->SetDefaultString({}, Default);
  return p != nullptr;
}

bool TCustomSettings::AddRecordInt(const std::string& ListName, const std::string& FieldName, int32_t Default) {
  TSetting* p = AddRecordField(ListName, FieldName, kKindInt);
  if (p) p->SetDefaultInt({}, Default);
  return p != nullptr;
}

// A name that is not declared gives the empty value of the kind. A declared one defers to the
// setting, which uses Field and Index as its kind needs them.
bool TCustomSettings::GetBoolItem(const std::string& Name, const std::string& Field, int32_t Index) {
  const TSetting* s = FindSetting(Name);
  return s ? s->GetBool(Index, Field) : false;
}

int32_t TCustomSettings::GetIntItem(const std::string& Name, const std::string& Field, int32_t Index) {
  const TSetting* s = FindSetting(Name);
  return s ? s->GetInt(Index, Field) : 0;
}

std::string TCustomSettings::GetStringItem(const std::string& Name, const std::string& Field, int32_t Index) {
  const TSetting* s = FindSetting(Name);
  return s ? s->GetString(Index, Field) : std::string();
}

int32_t TCustomSettings::GetCount(const std::string& Name) {
  const TSetting* s = FindSetting(Name);
  return s ? s->GetCount() : 0;
}

// Assigned runs only when the name was found, and only after the write. TRegSettings uses it to
// take the setting off its list of values that did not load, so the next Save writes it.
void TCustomSettings::SetBoolItem(const std::string& Name, const std::string& Field, int32_t Index, bool Value) {
  if (TSetting* s = FindSetting(Name)) {
    s->SetBool(Index, Field, Value);
    Assigned(*s);
  }
}

void TCustomSettings::SetIntItem(const std::string& Name, const std::string& Field, int32_t Index,
                                 int32_t Value) {
  if (TSetting* s = FindSetting(Name)) {
    s->SetInt(Index, Field, Value);
    Assigned(*s);
  }
}

void TCustomSettings::SetStringItem(const std::string& Name, const std::string& Field, int32_t Index,
                                    const std::string& Value) {
  if (TSetting* s = FindSetting(Name)) {
    s->SetString(Index, Field, Value);
    Assigned(*s);
  }
}

void TCustomSettings::SetCount(const std::string& Name, int32_t Count) {
  if (TSetting* s = FindSetting(Name)) {
    s->SetCount(Count);
    Assigned(*s);
  }
}

void TCustomSettings::ClearList(const std::string& Name) {
  if (TSetting* s = FindSetting(Name)) {
    s->Clear();
    Assigned(*s);
  }
}

void TCustomSettings::Log(const std::string& Text, int32_t Level) {
  // The two extra arguments of AddLine are passed as 0 here.
  if (logger_) logger_->AddLine(Text, 0, Level, 0);
}
