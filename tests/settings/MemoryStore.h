// TMemoryStore: an in-memory settings store that behaves as the registry does, for tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

// Names of keys and values match without regard to ASCII case and keep their written case; a key
// deleted while open refuses writes and reads as empty; keys opened with OpenKey or OpenSubKey
// refuse writes. Every write is recorded in Log as "path|name" (keys created as "path|+",
// deleted as "path|-", values deleted as "path|-name").
class TMemoryStore final : public TSettingsStore {
public:
  struct TValue {
    std::string Name;
    uint32_t Type = 0;
    std::vector<uint8_t> Data;
  };
  struct TNode {
    bool Deleted = false;
    std::map<std::string, std::pair<std::string, std::shared_ptr<TNode>>> SubKeys;  // by upper-cased name
    std::map<std::string, TValue> Values;                                            // by upper-cased name
  };

  std::unique_ptr<TSettingsKey> OpenKey(TRegRoot root, const std::string& path, TReadResult& result) override;
  std::unique_ptr<TSettingsKey> CreateKey(TRegRoot root, const std::string& path) override;

  // Called before every write with the key's full path and the value name ("+" for a key that is
  // created or opened for writing); returning true makes the write fail.
  std::function<bool(const std::string& path, const std::string& name)> RefuseWrite;
  std::vector<std::string> Log;

  // Makes the subkey Name of the key Path the key Target itself, as a hard link would: a cheap way
  // to fill a store with many equal keys. Both keys must exist.
  void LinkSubKey(TRegRoot root, const std::string& path, const std::string& name, const std::string& target);

private:
  friend class TMemoryKey;
  void CheckWrite(const std::string& path, const std::string& name);
  std::shared_ptr<TNode> Find(TRegRoot root, const std::string& path);
  std::map<std::uintptr_t, std::shared_ptr<TNode>> roots_;
};
