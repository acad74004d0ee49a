// Records of TRecordListSetting: building them from the prototypes, addressing their fields.
#include "settings/RecordListSetting.h"

// Each record owns the field settings attached to its entries. These are separate objects from the
// prototypes in Fields, so freeing them leaves the prototypes intact.
void TRecordDeleter::operator()(TAbcStringlist* record) const {
  for (int32_t i = 0; i < record->Count(); ++i) delete static_cast<TSetting*>(record->Objects(i));
  delete record;
}

// Clearing Records runs TRecordDeleter on every record, which frees that record's own fields. The
// prototypes in Fields are then freed by the loop.
TRecordListSetting::~TRecordListSetting() {
  Records.clear();
  for (int32_t i = 0; i < Fields.Count(); ++i) delete static_cast<TSetting*>(Fields.Objects(i));
}

TSetting* TRecordListSetting::GetField(int32_t Index, const std::string& Field) const {
  // An out-of-range index, including a negative one, gives null. Every accessor below turns that
  // into the empty value or an ignored write.
  if (Index < 0 || Index >= GetCount()) return nullptr;
  const TAbcStringlist& record = *Records[static_cast<std::size_t>(Index)];
  // The lookup follows the record's own IgnoreCase, copied from Fields when the record was made.
  const int32_t i = record.FindSorted(Field);
  return i < 0 ? nullptr : static_cast<TSetting*>(record.Objects(i));
}

TSetting* TRecordListSetting::Prototype(const std::string& field) const {
  const int32_t i = Fields.FindSorted(field);
  return i < 0 ? nullptr : static_cast<TSetting*>(Fields.Objects(i));
}

TRecordPtr TRecordListSetting::NewRecord() const {
  TRecordPtr record(new TAbcStringlist);
  // Copied so that field names in the record match the same way as in Fields.
  record->IgnoreCase = Fields.IgnoreCase;
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    const TSetting& proto = *static_cast<const TSetting*>(Fields.Objects(i));
    std::unique_ptr<TSetting> field;
    // Each field is a new scalar setting whose value is the prototype's current default, so a
    // later SetDefault changes no record already made. A prototype of any other kind is skipped,
    // and the record has no such field.
    switch (proto.Kind()) {
      case kKindString:
        field = std::make_unique<TStringSetting>();
        field->SetString(0, {}, proto.GetDefaultString({}));
        break;
      case kKindInt:
        field = std::make_unique<TIntSetting>();
        field->SetInt(0, {}, proto.GetDefaultInt({}));
        break;
      case kKindBool:
        field = std::make_unique<TBoolSetting>();
        field->SetBool(0, {}, proto.GetDefaultBool({}));
        break;
      case kKindFloat:
        field = std::make_unique<TFloatSetting>();
        field->SetFloat(0, {}, proto.GetDefaultFloat({}));
        break;
      default:
        continue;
    }
    // If the insert fails, the field is freed with the unique_ptr and the record lacks that field.
    if (record->InsertSortedObject(Fields.Strings(i), field.get()) >= 0) field.release();
  }
  return record;
}

void TRecordListSetting::SetCount(int32_t Count) {
  if (Count < 0) Count = 0;
  if (Count > kMaxListCount) Count = kMaxListCount;
  const auto count = static_cast<std::size_t>(Count);
  // Shrinking drops records from the end, and the deleter frees their fields. For example, 5
  // records and SetCount(2) keep records 0 and 1.
  if (count < Records.size()) {
    Records.resize(count);
    // At zero, the vector's storage is given back as well.
    if (count == 0) Records.shrink_to_fit();
    return;
  }
  // Growing keeps every existing record and appends records built from the prototypes as they are
  // now.
  Records.reserve(count);
  while (Records.size() < count) Records.push_back(NewRecord());
}

void TRecordListSetting::Delete(int32_t Index) {
  // Later records move down one index; an out-of-range index does nothing.
  if (Index >= 0 && Index < GetCount()) Records.erase(Records.begin() + Index);
}

// A record's field is a scalar setting, so its value sits at item 0 with no field name.
std::string TRecordListSetting::GetString(int32_t Index, const std::string& Field) const {
  const TSetting* f = GetField(Index, Field);
  return f ? f->GetString(0, {}) : std::string();
}
void TRecordListSetting::SetString(int32_t Index, const std::string& Field, const std::string& Value) {
  if (TSetting* f = GetField(Index, Field)) f->SetString(0, {}, Value);
}
int32_t TRecordListSetting::GetInt(int32_t Index, const std::string& Field) const {
  const TSetting* f = GetField(Index, Field);
  return f ? f->GetInt(0, {}) : 0;
}
void TRecordListSetting::SetInt(int32_t Index, const std::string& Field, int32_t Value) {
  if (TSetting* f = GetField(Index, Field)) f->SetInt(0, {}, Value);
}
bool TRecordListSetting::GetBool(int32_t Index, const std::string& Field) const {
  const TSetting* f = GetField(Index, Field);
  return f ? f->GetBool(0, {}) : false;
}
void TRecordListSetting::SetBool(int32_t Index, const std::string& Field, bool Value) {
  if (TSetting* f = GetField(Index, Field)) f->SetBool(0, {}, Value);
}
float TRecordListSetting::GetFloat(int32_t Index, const std::string& Field) const {
  const TSetting* f = GetField(Index, Field);
  return f ? f->GetFloat(0, {}) : 0.0f;
}
void TRecordListSetting::SetFloat(int32_t Index, const std::string& Field, float Value) {
  if (TSetting* f = GetField(Index, Field)) f->SetFloat(0, {}, Value);
}

// Defaults live on the prototypes, not on the records' own fields, whose defaults stay empty.
bool TRecordListSetting::GetDefaultBool(const std::string& Field) const {
  const TSetting* p = Prototype(Field);
  return p ? p->GetDefaultBool({}) : false;
}
void TRecordListSetting::SetDefaultBool(const std::string& Field, bool Value) {
  if (TSetting* p = Prototype(Field)) p->SetDefaultBool({}, Value);
}
int32_t TRecordListSetting::GetDefaultInt(const std::string& Field) const {
  const TSetting* p = Prototype(Field);
  return p ? p->GetDefaultInt({}) : 0;
}
void TRecordListSetting::SetDefaultInt(const std::string& Field, int32_t Value) {
  if (TSetting* p = Prototype(Field)) p->SetDefaultInt({}, Value);
}
std::string TRecordListSetting::GetDefaultString(const std::string& Field) const {
  const TSetting* p = Prototype(Field);
  return p ? p->GetDefaultString({}) : std::string();
}
void TRecordListSetting::SetDefaultString(const std::string& Field, const std::string& Value) {
  if (TSetting* p = Prototype(Field)) p->SetDefaultString({}, Value);
}
float TRecordListSetting::GetDefaultFloat(const std::string& Field) const {
  const TSetting* p = Prototype(Field);
  return p ? p->GetDefaultFloat({}) : 0.0f;
}
void TRecordListSetting::SetDefaultFloat(const std::string& Field, float Value) {
  if (TSetting* p = Prototype(Field)) p->SetDefaultFloat({}, Value);
}
