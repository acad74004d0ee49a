// TRecordListSetting: a list of records of named scalar fields, made from field prototypes.
#pragma once

#include <memory>
#include <vector>

#include "settings/Setting.h"
#include "util/AbcString.h"

// Frees the field settings attached to a record, then the record.
struct TRecordDeleter {
  void operator()(TAbcStringlist* record) const;
};
using TRecordPtr = std::unique_ptr<TAbcStringlist, TRecordDeleter>;

class TRecordListSetting final : public TSetting {
public:
  TRecordListSetting() : TSetting(kKindRecordList) {}
  ~TRecordListSetting() override;

  // The field prototypes: entry text the field name, object a scalar setting (kinds 1 to 4) whose
  // default is the field's default. Owned here; the store adds them (TCustomSettings::AddRecordField).
  // Created ignoring case, as every new sorted list; the store sets its own flag at once.
  TAbcStringlist Fields;
  // The records in index order: each a sorted list of the field names with that record's own field
  // settings (own default and name empty). At most kMaxListCount.
  std::vector<TRecordPtr> Records;

  // Record Index's own setting of Field, or null.
  TSetting* GetField(int32_t Index, const std::string& Field) const;

  int32_t GetCount() const override { return static_cast<int32_t>(Records.size()); }
  void SetCount(int32_t Count) override;
  void Delete(int32_t Index) override;

  // A missing record or field reads as the empty value (not the field's default) and ignores writes.
  std::string GetString(int32_t Index, const std::string& Field) const override;
  void SetString(int32_t Index, const std::string& Field, const std::string& Value) override;
  int32_t GetInt(int32_t Index, const std::string& Field) const override;
  void SetInt(int32_t Index, const std::string& Field, int32_t Value) override;
  bool GetBool(int32_t Index, const std::string& Field) const override;
  void SetBool(int32_t Index, const std::string& Field, bool Value) override;
  float GetFloat(int32_t Index, const std::string& Field) const override;
  void SetFloat(int32_t Index, const std::string& Field, float Value) override;

  // The defaults of the named field's prototype; a new default reaches only records made later.
  bool GetDefaultBool(const std::string& Field) const override;
  void SetDefaultBool(const std::string& Field, bool Value) override;
  int32_t GetDefaultInt(const std::string& Field) const override;
  void SetDefaultInt(const std::string& Field, int32_t Value) override;
  std::string GetDefaultString(const std::string& Field) const override;
  void SetDefaultString(const std::string& Field, const std::string& Value) override;
  float GetDefaultFloat(const std::string& Field) const override;
  void SetDefaultFloat(const std::string& Field, float Value) override;

private:
  TSetting* Prototype(const std::string& field) const;
  TRecordPtr NewRecord() const;
};
