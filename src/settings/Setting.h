// TSetting: one named, typed value of the settings store, and the four scalar kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Kind codes of the settings.
constexpr int32_t kKindString = 1;
constexpr int32_t kKindInt = 2;
constexpr int32_t kKindBool = 3;
constexpr int32_t kKindFloat = 4;
constexpr int32_t kKindStringList = 5;
constexpr int32_t kKindIntList = 6;
constexpr int32_t kKindBoolList = 7;
constexpr int32_t kKindFloatList = 8;
constexpr int32_t kKindRecordList = 9;

// Largest number of items of a list and of records of a record list.
constexpr int32_t kMaxListCount = 65536;

// Every value operation takes an item index (used by lists) and a record field name (used by record
// lists); a kind ignores what it does not use, and an operation of another value type answers with
// the empty value or does nothing. No operation raises an error.
class TSetting {
public:
  virtual ~TSetting() = default;
  TSetting(const TSetting&) = delete;
  TSetting& operator=(const TSetting&) = delete;

  // The name as declared; empty for the prototypes and record fields of a record list.
  std::string Name;
  int32_t Kind() const { return kind_; }

  virtual int32_t GetCount() const { return 1; }
  virtual void SetCount(int32_t /*Count*/) {}
  // A scalar takes its default; a list or record list is emptied (its defaults stay).
  void Reset();
  virtual std::string GetString(int32_t /*Index*/, const std::string& /*Field*/) const { return {}; }
  virtual void SetString(int32_t /*Index*/, const std::string& /*Field*/, const std::string& /*Value*/) {}
  virtual int32_t GetInt(int32_t /*Index*/, const std::string& /*Field*/) const { return 0; }
  virtual void SetInt(int32_t /*Index*/, const std::string& /*Field*/, int32_t /*Value*/) {}
  virtual bool GetBool(int32_t /*Index*/, const std::string& /*Field*/) const { return false; }
  virtual void SetBool(int32_t /*Index*/, const std::string& /*Field*/, bool /*Value*/) {}
  virtual float GetFloat(int32_t /*Index*/, const std::string& /*Field*/) const { return 0.0f; }
  virtual void SetFloat(int32_t /*Index*/, const std::string& /*Field*/, float /*Value*/) {}
  virtual bool GetDefaultBool(const std::string& /*Field*/) const { return false; }
  virtual void SetDefaultBool(const std::string& /*Field*/, bool /*Value*/) {}
  virtual int32_t GetDefaultInt(const std::string& /*Field*/) const { return 0; }
  virtual void SetDefaultInt(const std::string& /*Field*/, int32_t /*Value*/) {}
  virtual std::string GetDefaultString(const std::string& /*Field*/) const { return {}; }
  virtual void SetDefaultString(const std::string& /*Field*/, const std::string& /*Value*/) {}
  virtual float GetDefaultFloat(const std::string& /*Field*/) const { return 0.0f; }
  virtual void SetDefaultFloat(const std::string& /*Field*/, float /*Value*/) {}
  virtual void Delete(int32_t /*Index*/) {}
  void Clear() { SetCount(0); }

protected:
  explicit TSetting(int32_t kind) : kind_(kind) {}

private:
  const int32_t kind_;
};


class TStringSetting final : public TSetting {
public:
  TStringSetting() : TSetting(kKindString) {}
  std::string Value;
  std::string Default;

  std::string GetString(int32_t, const std::string&) const override { return Value; }
  void SetString(int32_t, const std::string&, const std::string& value) override { Value = value; }
  std::string GetDefaultString(const std::string&) const override { return Default; }
  void SetDefaultString(const std::string&, const std::string& value) override { Default = value; }
};

class TIntSetting final : public TSetting {
public:
  TIntSetting() : TSetting(kKindInt) {}
  int32_t Value = 0;
  int32_t Default = 0;

  int32_t GetInt(int32_t, const std::string&) const override { return Value; }
  void SetInt(int32_t, const std::string&, int32_t value) override { Value = value; }
  int32_t GetDefaultInt(const std::string&) const override { return Default; }
  void SetDefaultInt(const std::string&, int32_t value) override { Default = value; }
};

class TBoolSetting final : public TSetting {
public:
  TBoolSetting() : TSetting(kKindBool) {}
  bool Value = false;
  bool Default = false;

  bool GetBool(int32_t, const std::string&) const override { return Value; }
  void SetBool(int32_t, const std::string&, bool value) override { Value = value; }
  bool GetDefaultBool(const std::string&) const override { return Default; }
  void SetDefaultBool(const std::string&, bool value) override { Default = value; }
};

// Single precision wherever the value is held or passed.
class TFloatSetting final : public TSetting {
public:
  TFloatSetting() : TSetting(kKindFloat) {}
  float Value = 0.0f;
  float Default = 0.0f;

  float GetFloat(int32_t, const std::string&) const override { return Value; }
  void SetFloat(int32_t, const std::string&, float value) override { Value = value; }
  float GetDefaultFloat(const std::string&) const override { return Default; }
  void SetDefaultFloat(const std::string&, float value) override { Default = value; }
};

// A new setting of kind 1 to 9 (value and default empty, no name), or null for any other kind.
std::unique_ptr<TSetting> NewSetting(int32_t kind);
