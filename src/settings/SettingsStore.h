// TSettingsStore: the key/value store under the registry back end of the settings (plain C++).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"

// A registry root key: the bits of the system's HKEY in a pointer-sized value. The predefined
// roots are negative 32-bit numbers that the system sign-extends to 64 bits on x86_64, so a root
// must never be held in 32 bits there.
enum class TRegRoot : std::uintptr_t {};

constexpr TRegRoot PredefinedRoot(int32_t value) {
  return static_cast<TRegRoot>(static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value)));
}
constexpr TRegRoot kHkeyCurrentUser = PredefinedRoot(static_cast<int32_t>(0x80000001u));
constexpr TRegRoot kHkeyLocalMachine = PredefinedRoot(static_cast<int32_t>(0x80000002u));

// Value types as the registry numbers them.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

// A write that the store refused; raised out of TCustomSettings::Save.
class ESettingsError : public Exception {
public:
  using Exception::Exception;
};

constexpr uint32_t kUnknownCount = 0xFFFFFFFFu;

// The answer of a read: only Missing means that nothing is stored there.
enum class TReadResult {
  Found,    // the value is read, or the key is open
  Missing,  // no value or key of that name
  Failed,   // it may be there, but could not be read or opened (access refused, hive not loaded...)
};

// One open key; closed when the object is destroyed. Names of values and subkeys are matched
// without regard to letter case, as the registry does, and keep the case they were written with.
class TSettingsKey {
public:
  virtual ~TSettingsKey() = default;

  virtual TReadResult ReadValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data) = 0;
  // Each write raises ESettingsError when the store refuses it.
  virtual void WriteValue(const std::string& name, uint32_t type, const void* data, std::size_t size) = 0;
  // A missing value or subkey is no error; a refused delete raises ESettingsError.
  virtual void DeleteValue(const std::string& name) = 0;
  // A subkey opened for reading; null when Result is Missing or Failed.
  virtual std::unique_ptr<TSettingsKey> OpenSubKey(const std::string& name, TReadResult& result) = 0;
  // A subkey opened for writing, created when missing; raises ESettingsError when refused.
  virtual std::unique_ptr<TSettingsKey> CreateSubKey(const std::string& name) = 0;
  // Removes a subkey with everything under it.
  virtual void DeleteSubKey(const std::string& name) = 0;

  // Number of subkeys or values, or kUnknownCount when it cannot be read (callers then enumerate).
  virtual uint32_t SubKeyCount() = 0;
  virtual uint32_t ValueCount() = 0;
  virtual std::vector<std::string> SubKeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
  // The subkeys' names; Failed when the enumeration ended on an error (Names then holds those read).
  virtual TReadResult ReadSubKeyNames(std::vector<std::string>& names) {
    names = SubKeyNames();
    return TReadResult::Found;
  }
};

// Key paths are backslash-separated from the root; one leading and any trailing backslashes are
// ignored ("\Software\X\" is "Software\X"), and the empty path is the root itself.
class TSettingsStore {
public:
  virtual ~TSettingsStore() = default;

  // The key opened for reading; null when Result is Missing or Failed.
  virtual std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) = 0;
  // The key opened for writing, created with the keys above it when missing; raises
  // ESettingsError when refused.
  virtual std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) = 0;
  // True when other processes see the same keys (the system's registry), false for a store that
  // lives in this process alone.
  virtual bool SharedWithOtherProcesses() const { return false; }
};

// The path as the system takes it: without one leading and without trailing backslashes.
std::string NormalizeKeyPath(const std::string& path);
// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or the root's number, for messages.
std::string RootName(TRegRoot root);
