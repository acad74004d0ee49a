// TSetting's reset and the creation of a setting by its kind code.
#include "settings/Setting.h"

#include "settings/ListSettings.h"
#include "settings/RecordListSetting.h"

// Scalars copy their own default in with index 0 and an empty field; list kinds skip the switch.
// Clear then calls SetCount(0), which empties a list and does nothing for a scalar.
void TSetting::Reset() {
  switch (kind_) {
    case kKindString: SetString(0, {}, GetDefaultString({})); break;
    case kKindInt: SetInt(0, {}, GetDefaultInt({})); break;
    case kKindBool: SetBool(0, {}, GetDefaultBool({})); break;
    case kKindFloat: SetFloat(0, {}, GetDefaultFloat({})); break;
    default: break;
  }
  Clear();
}

// An unknown code such as 0 or 10 gives null, so a caller must check before use.
std::unique_ptr<TSetting> NewSetting(int32_t kind) {
  switch (kind) {
    case kKindString: return std::make_unique<TStringSetting>();
    case kKindInt: return std::make_unique<TIntSetting>();
    case kKindBool: return std::make_unique<TBoolSetting>();
    case kKindFloat: return std::make_unique<TFloatSetting>();
    case kKindStringList: return std::make_unique<TStringListSetting>();
    case kKindIntList: return std::make_unique<TIntListSetting>();
    case kKindBoolList: return std::make_unique<TBoolListSetting>();
    case kKindFloatList: return std::make_unique<TFloatListSetting>();
    case kKindRecordList: return std::make_unique<TRecordListSetting>();
    default: return nullptr;
  }
}
