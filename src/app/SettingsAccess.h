// The settings the main window reads and writes by name.
#pragma once

#include <cstdint>
#include <string>

class ISettingsAccess {
public:
  virtual ~ISettingsAccess() = default;
  virtual bool GetBool(const std::string& name) = 0;
  virtual void SetBool(const std::string& name, bool value) = 0;
  virtual int32_t GetInt(const std::string& name) = 0;
  virtual void SetInt(const std::string& name, int32_t value) = 0;
};
