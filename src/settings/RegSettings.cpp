// TRegSettings: path resolution, loading and saving of every kind through the store.
#include "settings/RegSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "settings/RecordListSetting.h"
#include "util/Paths.h"

namespace {

// The record or item index that Name stands for: a decimal number without sign or leading zero.
bool IndexName(const std::string& name, uint64_t& index) {
  // At most 10 digits, which stays well inside uint64_t. A leading zero is refused, so "07" is not
  // taken for item 7 and survives the cleanup in WriteList.
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
  index = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

void WriteText(TSettingsKey& key, const std::string& name, const std::string& text) {
  WriteTextValue(key, name, text);
}

void WriteDword(TSettingsKey& key, const std::string& name, uint32_t value) { WriteDwordValue(key, name, value); }

// The single value widened to a little-endian IEEE double.
void WriteFloat(TSettingsKey& key, const std::string& name, float value) {
  // Widening to double is exact. The bytes are taken least significant first, so the stored layout
  // does not depend on the host's byte order.
  const double wide = value;
  uint64_t bits = 0;
  std::memcpy(&bits, &wide, sizeof bits);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  key.WriteValue(name, kRegBinary, bytes, sizeof bytes);
}

// Writes value Name of a setting of a scalar kind (1 to 4), read with Index and Field.
void WriteScalar(TSettingsKey& key, const std::string& name, const TSetting& s, int32_t kind, int32_t index,
                 const std::string& field) {
  switch (kind) {
    case kKindString: WriteText(key, name, s.GetString(index, field)); break;
    // A negative integer is stored as its two's-complement DWORD, -1 as 0xFFFFFFFF, and ReadScalar
    // casts it back to -1.
    case kKindInt: WriteDword(key, name, static_cast<uint32_t>(s.GetInt(index, field))); break;
    case kKindBool: WriteDword(key, name, s.GetBool(index, field) ? 1u : 0u); break;
    case kKindFloat: WriteFloat(key, name, s.GetFloat(index, field)); break;
    default: break;
  }
}

// An 8-byte REG_BINARY double that fits single precision.
TValueRead ReadFloatValue(TSettingsKey& key, const std::string& name, float& value) {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  switch (key.ReadValue(name, type, data)) {
    case TReadResult::Missing: return TValueRead::Missing;
    case TReadResult::Failed: return TValueRead::Failed;
    case TReadResult::Found: break;
  }
  // Only an 8-byte REG_BINARY counts; a DWORD or a 4-byte binary is reported as another type.
  if (type != kRegBinary || data.size() != 8) return TValueRead::OtherType;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(data[static_cast<std::size_t>(i)]) << (8 * i);
  double wide = 0;
  std::memcpy(&wide, &bits, sizeof wide);
  // NaN and finite values beyond single precision are not a float this store wrote.
  if (std::isnan(wide)) return TValueRead::OtherType;
  // Infinities pass, since they convert to float unchanged.
  if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max()) return TValueRead::OtherType;
  value = static_cast<float>(wide);
  return TValueRead::Read;
}

// Reads value Name into item Index of Target, a setting of a scalar kind (1 to 4). A number that is
// missing, unreadable or of another type or size takes the default of field Field of Defaults; so
// does a text of another type or one that cannot be read, while a missing text reads as
// MissingText. False when the value is there but could not be read.
bool ReadScalar(TSettingsKey& key, const std::string& name, TSetting& target, int32_t kind, int32_t index,
                const TSetting& defaults, const std::string& field, const std::string& missingText) {
  // Starting at Read makes a kind outside 1 to 4 count as loaded.
  TValueRead read = TValueRead::Read;
  switch (kind) {
    case kKindString: {
      std::string text;
      read = ReadText(key, name, text);
      // In a list or a record, a missing text is empty, while Load passes the setting's own
      // default.
      if (read == TValueRead::Missing) text = missingText;
      if (read == TValueRead::OtherType || read == TValueRead::Failed) text = defaults.GetDefaultString(field);
      target.SetString(index, {}, text);
      break;
    }
    case kKindInt:
    case kKindBool: {
      uint32_t v = 0;
      read = ReadDword(key, name, v);
      // A missing number, unlike a missing text, falls back to the default of Field from Defaults.
      // In a record that is the field's prototype default; in a list it is the list's Default.
      if (kind == kKindInt)
        target.SetInt(index, {}, read == TValueRead::Read ? static_cast<int32_t>(v) : defaults.GetDefaultInt(field));
      else
        target.SetBool(index, {}, read == TValueRead::Read ? v != 0 : defaults.GetDefaultBool(field));
      break;
    }
    case kKindFloat: {
      float v = 0;
      read = ReadFloatValue(key, name, v);
      target.SetFloat(index, {}, read == TValueRead::Read ? v : defaults.GetDefaultFloat(field));
      break;
    }
    default: break;
  }
  // Only a failed read is reported. A missing value or one of the wrong type still counts as
  // loaded, with its fallback value.
  return read != TValueRead::Failed;
}

}  // namespace

void WriteTextValue(TSettingsKey& Key, const std::string& Name, const std::string& Text) {
  // The length includes the terminating zero. Text after an embedded zero is stored, but ReadText
  // stops at the first zero.
  Key.WriteValue(Name, kRegSz, Text.c_str(), Text.size() + 1);
}

void WriteDwordValue(TSettingsKey& Key, const std::string& Name, uint32_t Value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  // Bytes go least significant first, as a DWORD value is laid out.
  Key.WriteValue(Name, kRegDword, bytes, sizeof bytes);
}

TValueRead ReadDword(TSettingsKey& Key, const std::string& Name, uint32_t& Value) {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  switch (Key.ReadValue(Name, type, data)) {
    case TReadResult::Missing: return TValueRead::Missing;
    case TReadResult::Failed: return TValueRead::Failed;
    case TReadResult::Found: break;
  }
  if (type != kRegDword || data.size() != 4) return TValueRead::OtherType;
  Value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
          static_cast<uint32_t>(data[3]) << 24;
  return TValueRead::Read;
}

TValueRead ReadText(TSettingsKey& Key, const std::string& Name, std::string& Text) {
  // Cleared first, so every outcome but Read leaves the text empty.
  Text.clear();
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  switch (Key.ReadValue(Name, type, data)) {
    case TReadResult::Missing: return TValueRead::Missing;
    case TReadResult::Failed: return TValueRead::Failed;
    case TReadResult::Found: break;
  }
  // REG_EXPAND_SZ is accepted and returned as stored, without expanding anything.
  if (type != kRegSz && type != kRegExpandSz) return TValueRead::OtherType;
  if (data.empty()) return TValueRead::Read;
  const auto* begin = reinterpret_cast<const char*>(data.data());
  const void* zero = std::memchr(begin, 0, data.size());
  // Stops at the first zero byte; data with none is taken whole.
  Text.assign(begin, zero ? static_cast<const char*>(zero) : begin + data.size());
  return TValueRead::Read;
}

// Any outcome but Read, including a failed read, gives Default.
int32_t ReadIntegerDef(TSettingsKey& Key, const std::string& Name, int32_t Default) {
  uint32_t v = 0;
  return ReadDword(Key, Name, v) == TValueRead::Read ? static_cast<int32_t>(v) : Default;
}

bool ReadBoolDef(TSettingsKey& Key, const std::string& Name, bool Default) {
  uint32_t v = 0;
  return ReadDword(Key, Name, v) == TValueRead::Read ? v != 0 : Default;
}

float ReadFloatDef(TSettingsKey& Key, const std::string& Name, float Default) {
  float v = 0;
  return ReadFloatValue(Key, Name, v) == TValueRead::Read ? v : Default;
}

TRegSettings::TRegSettings(TRegRoot RootKey, std::string Key, TSettingsStore& Store)
    : rootKey_(RootKey), key_(std::move(Key)), store_(Store) {}

// Name takes one of three forms. "\\\\HIVE\\path" picks the root from the hive text; a name
// starting with one backslash is a path used under rootKey_ as it stands; anything else is
// appended to key_ through AddBackslash. The last backslash or colon then splits key from value:
// "Software\\A\\Window\\Left" gives KeyPath "Software\\A\\Window\\" and ValueName "Left". Every
// path returns true.
bool TRegSettings::ResolvePath(const std::string& Name, TRegRoot& Root, std::string& KeyPath,
                               std::string& ValueName) {
  Root = rootKey_;
  KeyPath = key_;
  ValueName.clear();
  // An empty name resolves to the settings key itself with an empty value name.
  if (Name.empty()) return true;
  std::string s = Name;
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    s.erase(0, 2);
    const std::size_t slash = s.find('\\');
    const std::string hive = slash == std::string::npos ? s : s.substr(0, slash);
    s = slash == std::string::npos ? std::string() : s.substr(slash + 1);
    // Only "HKLM", in any letter case, picks the local machine; any other hive text gives the
    // current user. "\\\\HKLM" alone leaves both KeyPath and ValueName empty.
    Root = AsciiUpper(hive) == "HKLM" ? kHkeyLocalMachine : kHkeyCurrentUser;
  } else if (s[0] != '\\') {
    s = key_;
    AddBackslash(s);
    s += Name;
  }
  const std::size_t split = s.find_last_of("\\:");
  if (split == std::string::npos) {
    KeyPath.clear();
    ValueName = s;
  } else {
    KeyPath = s.substr(0, split + 1);
    ValueName = s.substr(split + 1);
  }
  return true;
}

bool TRegSettings::ListPathOf(const std::string& Name, TRegRoot& Root, std::string& Path) {
  TSetting* s = FindSetting(Name);
  return s && ListPath(*s, Root, Path);
}

// Stored upper-cased, so IsApart matches without regard to letter case. An apart setting is
// neither loaded nor saved.
void TRegSettings::KeepApart(const std::string& Name) { apart_.push_back(AsciiUpper(Name)); }

bool TRegSettings::IsApart(const TSetting& setting) const {
  // Declared names differ in more than letter case.
  const std::string name = AsciiUpper(setting.Name);
  for (const std::string& apart : apart_)
    if (apart == name) return true;
  return false;
}

// A list is kept in a key of its own. The resolved key path is joined with what would be the value
// name, and that key holds Count and the numbered items or record subkeys.
bool TRegSettings::ListPath(TSetting& setting, TRegRoot& root, std::string& path) {
  std::string keyPath, valueName;
  if (!ResolvePath(setting.Name, root, keyPath, valueName)) return false;
  path = keyPath;
  AddBackslash(path);
  path += valueName;
  return true;
}

bool TRegSettings::Unread(const std::string& Name) {
  const TSetting* s = FindSetting(Name);
  return s && std::find(unread_.begin(), unread_.end(), s) != unread_.end();
}

std::vector<std::string> TRegSettings::UnreadNames() const {
  std::vector<std::string> names;
  for (const TSetting* s : unread_) names.push_back(s->Name);
  return names;
}

// Once the program sets a value itself, the stored one no longer needs to be kept, so the next
// Save writes it.
void TRegSettings::Assigned(TSetting& S) {
  unread_.erase(std::remove(unread_.begin(), unread_.end(), &S), unread_.end());
}

void TRegSettings::Load() {
  // Every value starts at its default, so whatever is missing or unreadable keeps it.
  ResetAll();
  unread_.clear();
  for (int32_t i = 0; i < Items().Count(); ++i) {
    TSetting& s = *static_cast<TSetting*>(Items().Objects(i));
    if (IsApart(s)) continue;
    const int32_t kind = s.Kind();
    // The list kinds, from the string list through the record list, are read from a key of their
    // own.
    if (kind >= kKindStringList && kind <= kKindRecordList) {
      if (!ReadList(&s)) unread_.push_back(&s);
      continue;
    }
    TRegRoot root{};
    std::string keyPath, valueName;
    if (!ResolvePath(s.Name, root, keyPath, valueName)) continue;
    TReadResult opened = TReadResult::Missing;
    std::unique_ptr<TSettingsKey> key = store_.OpenKey(root, keyPath, opened);
    // A key that could not be opened marks the setting unread, so Save leaves it alone. A key that
    // is simply missing leaves the default and lets Save write it.
    if (opened == TReadResult::Failed) unread_.push_back(&s);
    if (!key) continue;
    // A single text that is missing keeps its default, as every value that does not load does.
    if (!ReadScalar(*key, valueName, s, kind, 0, s, {}, s.GetDefaultString({}))) unread_.push_back(&s);
  }
}

bool TRegSettings::ReadList(TSetting* Setting) {
  if (!Setting) return true;
  TSetting& s = *Setting;
  Log("TRegSettings.ReadList - " + s.Name, 1);
  s.Reset();
  TRegRoot root{};
  std::string path;
  if (!ListPath(s, root, path)) {
    Log("Aborted", -1);
    return true;
  }
  Log("path=" + path, 0);
  TReadResult opened = TReadResult::Missing;
  bool whole = true;
  if (std::unique_ptr<TSettingsKey> key = store_.OpenKey(root, path, opened)) {
    uint32_t stored = 0;
    const TValueRead counted = ReadDword(*key, "Count", stored);
    whole = counted != TValueRead::Failed;
    // A count that is missing or of another type reads as 0. A stored 0xFFFFFFFF casts to -1,
    // which SetCount takes as 0.
    const int32_t count = counted == TValueRead::Read ? static_cast<int32_t>(stored) : 0;
    Log("count=" + std::to_string(count), 0);
    s.SetCount(count);  // clamped to 0..65536
    const int32_t n = s.GetCount();
    for (int32_t i = 0; i < n; ++i) {
      // Every item is read even after a failure, and the && keeps whole false once it is false.
      // ReadRecord is evaluated first, so it is never skipped.
      if (s.Kind() == kKindRecordList)
        whole = ReadRecord(static_cast<TRecordListSetting&>(s), *key, i) && whole;
      else
        whole = ReadScalar(*key, std::to_string(i), s, s.Kind() - (kKindStringList - kKindString), i, s, {}, {}) &&
                whole;
    }
  }
  Log("Finished", -1);
  // False when anything failed, including opening the list's key, so Load marks the list unread
  // and Save keeps the stored one.
  return whole && opened != TReadResult::Failed;
}

bool TRegSettings::ReadRecord(TRecordListSetting& Setting, TSettingsKey& ListKey, int32_t Index) {
  TReadResult opened = TReadResult::Missing;
  std::unique_ptr<TSettingsKey> key = ListKey.OpenSubKey(std::to_string(Index), opened);
  // A failed open reports failure; a missing record key does not.
  if (!key) return opened != TReadResult::Failed;  // the record keeps the defaults it was made with
  bool whole = true;
  for (int32_t e = 0; e < Setting.Fields.Count(); ++e) {
    const std::string& name = Setting.Fields.Strings(e);
    TSetting* f = Setting.GetField(Index, name);
    if (!f) continue;
    f->Reset();
    // Defaults are taken from the record list by field name, which leads to that field's
    // prototype.
    whole = ReadScalar(*key, name, *f, f->Kind(), 0, Setting, name, {}) && whole;
  }
  return whole;
}

void TRegSettings::Save() {
  for (int32_t i = 0; i < Items().Count(); ++i) {
    TSetting& s = *static_cast<TSetting*>(Items().Objects(i));
    // What could not be read is kept as stored.
    if (IsApart(s) || std::find(unread_.begin(), unread_.end(), &s) != unread_.end()) continue;
    const int32_t kind = s.Kind();
    if (kind >= kKindStringList && kind <= kKindRecordList) {
      WriteList(&s);
      continue;
    }
    TRegRoot root{};
    std::string keyPath, valueName;
    if (!ResolvePath(s.Name, root, keyPath, valueName)) continue;
    std::unique_ptr<TSettingsKey> key = store_.CreateKey(root, keyPath);
    WriteScalar(*key, valueName, s, kind, 0, {});
  }
}

void TRegSettings::WriteList(TSetting* Setting) {
  if (!Setting) return;
  TSetting& s = *Setting;
  TRegRoot root{};
  std::string path;
  if (!ListPath(s, root, path)) return;
  std::unique_ptr<TSettingsKey> key = store_.CreateKey(root, path);
  const int32_t count = s.GetCount();
  const bool records = s.Kind() == kKindRecordList;
  for (int32_t i = 0; i < count; ++i) {
    if (records)
      WriteRecord(static_cast<TRecordListSetting&>(s), *key, i);
    else
      WriteScalar(*key, std::to_string(i), s, s.Kind() - (kKindStringList - kKindString), i, {});
  }
  // The count goes last: until it is written, the stored count still describes stored items.
  WriteDword(*key, "Count", static_cast<uint32_t>(count));

  // Remove numbered items or records left above the count by earlier saves. Every index below the
  // count was just written, so the key's own totals tell whether anything else is there.
  const uint32_t expected = static_cast<uint32_t>(count) + (records ? 0u : 1u);
  // A plain list holds Count beside its numbered values, hence the one extra value. A record list
  // keeps Count as a value and its records as subkeys, so only subkeys are counted. For example, a
  // list cut from 5 to 3 items has 6 values against 4 expected, and names "3" and "4" are removed.
  const uint32_t present = records ? key->SubKeyCount() : key->ValueCount();
  if (present <= expected) return;
  const std::vector<std::string> names = records ? key->SubKeyNames() : key->ValueNames();
  for (const std::string& name : names) {
    uint64_t index = 0;
    // Names that are not index names, such as Count, are kept, and so are indexes below the count.
    if (!IndexName(name, index) || index < static_cast<uint64_t>(count)) continue;
    if (records)
      key->DeleteSubKey(name);
    else
      key->DeleteValue(name);
  }
}

void TRegSettings::WriteRecord(TRecordListSetting& Setting, TSettingsKey& ListKey, int32_t Index) {
  const std::string name = std::to_string(Index);
  // The record is replaced whole, so values of fields no longer declared do not survive.
  ListKey.DeleteSubKey(name);
  std::unique_ptr<TSettingsKey> key = ListKey.CreateSubKey(name);
  // Only fields declared now are written, in Fields order, each from the record's own field
  // setting.
  for (int32_t e = 0; e < Setting.Fields.Count(); ++e) {
    const std::string& field = Setting.Fields.Strings(e);
    if (const TSetting* f = Setting.GetField(Index, field)) WriteScalar(*key, field, *f, f->Kind(), 0, {});
  }
}
