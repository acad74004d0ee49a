// The four list kinds of the settings store: strings, integers, Booleans and floats.
#pragma once

#include <vector>

#include "settings/Setting.h"

// Items of one type and the default that new items take and that reads out of range return.
// Only SetCount adds items (at most kMaxListCount); the value operations ignore Field.
template <typename Item, int32_t KindCode>
class TListSettingOf : public TSetting {
public:
  std::vector<Item> Values;
  Item Default{};

  int32_t GetCount() const override { return static_cast<int32_t>(Values.size()); }

  void SetCount(int32_t count) override {
    if (count < 0) count = 0;
    if (count > kMaxListCount) count = kMaxListCount;
    // New items take the default of this moment; existing items keep their values.
    Values.resize(static_cast<std::size_t>(count), Default);
  }

  void Delete(int32_t index) override {
    if (InRange(index)) Values.erase(Values.begin() + index);
  }

protected:
  TListSettingOf() : TSetting(KindCode) {}

  bool InRange(int32_t index) const { return index >= 0 && index < GetCount(); }
  Item ItemAt(int32_t index) const { return InRange(index) ? Values[static_cast<std::size_t>(index)] : Default; }
  // A write past the end does not lengthen the list.
  void PutItem(int32_t index, const Item& value) {
    if (InRange(index)) Values[static_cast<std::size_t>(index)] = value;
  }
};

// Unsorted: equal and empty texts stand as separate items in index order.
class TStringListSetting final : public TListSettingOf<std::string, kKindStringList> {
public:
  std::string GetString(int32_t index, const std::string&) const override { return ItemAt(index); }
  void SetString(int32_t index, const std::string&, const std::string& value) override { PutItem(index, value); }
  std::string GetDefaultString(const std::string&) const override { return Default; }
  void SetDefaultString(const std::string&, const std::string& value) override { Default = value; }
};

class TIntListSetting final : public TListSettingOf<int32_t, kKindIntList> {
public:
  int32_t GetInt(int32_t index, const std::string&) const override { return ItemAt(index); }
  void SetInt(int32_t index, const std::string&, int32_t value) override { PutItem(index, value); }
  int32_t GetDefaultInt(const std::string&) const override { return Default; }
  void SetDefaultInt(const std::string&, int32_t value) override { Default = value; }
};

// One byte per item.
class TBoolListSetting final : public TListSettingOf<uint8_t, kKindBoolList> {
public:
  bool GetBool(int32_t index, const std::string&) const override { return ItemAt(index) != 0; }
  void SetBool(int32_t index, const std::string&, bool value) override { PutItem(index, value ? 1 : 0); }
  bool GetDefaultBool(const std::string&) const override { return Default != 0; }
  void SetDefaultBool(const std::string&, bool value) override { Default = value ? 1 : 0; }
};

class TFloatListSetting final : public TListSettingOf<float, kKindFloatList> {
public:
  float GetFloat(int32_t index, const std::string&) const override { return ItemAt(index); }
  void SetFloat(int32_t index, const std::string&, float value) override { PutItem(index, value); }
  float GetDefaultFloat(const std::string&) const override { return Default; }
  void SetDefaultFloat(const std::string&, float value) override { Default = value; }
};
